// What the page's tests and figures share: the built page served on a free
// loopback port, and Debian's chromium driven headless.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { chromium } = require('playwright-core');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.svg': 'image/svg+xml',
};

// Serves `dossier` on 127.0.0.1 only; resolves to { url, ferme }.
function sert(dossier) {
  const racine = path.resolve(dossier);
  const serveur = http.createServer((requete, reponse) => {
    const chemin = decodeURIComponent(new URL(requete.url, 'http://h').pathname);
    const fichier = path.join(racine, chemin.endsWith('/') ? chemin + 'index.html' : chemin);
    if (!fichier.startsWith(racine + path.sep)) {
      reponse.writeHead(403).end();
      return;
    }
    fs.readFile(fichier, (erreur, contenu) => {
      if (erreur) {
        reponse.writeHead(404).end();
        return;
      }
      reponse.writeHead(200, {
        'Content-Type': TYPES[path.extname(fichier)] ?? 'application/octet-stream',
        'Cache-Control': 'no-store',
      });
      reponse.end(contenu);
    });
  });
  return new Promise((resolve, reject) => {
    serveur.once('error', reject);
    serveur.listen(0, '127.0.0.1', () => {
      const { port } = serveur.address();
      resolve({
        url: `http://127.0.0.1:${port}/`,
        ferme: () => new Promise((fin) => serveur.close(fin)),
      });
    });
  });
}

function surLeChemin(nom) {
  for (const d of (process.env.PATH ?? '').split(path.delimiter)) {
    const f = path.join(d, nom);
    try {
      fs.accessSync(f, fs.constants.X_OK);
      return f;
    } catch {}
  }
  throw new Error(`${nom} not found on PATH`);
}

// A new empty profile each time (playwright makes it); nothing reaches the
// network but the page's own server.
function lanceChromium() {
  return chromium.launch({
    executablePath: surLeChemin('chromium'),
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

// The console's text, one string a row, as the page's DOM holds it.
async function texteConsole(page) {
  return page.evaluate(() =>
    Array.from(document.querySelectorAll('#console .xterm-rows > div'), (r) =>
      r.textContent.replace(/\u00a0/g, ' ').trimEnd()
    )
  );
}

// Waits until the console's rows, joined with '\n', satisfy `condition`
// (a string it must contain, or a function of the text).
async function attendsConsole(page, condition, delai = 10000) {
  const fin = Date.now() + delai;
  for (;;) {
    const texte = (await texteConsole(page)).join('\n');
    const ok = typeof condition === 'string' ? texte.includes(condition) : condition(texte);
    if (ok) return texte;
    if (Date.now() > fin) throw new Error(`console never matched ${condition}; it shows:\n${texte}`);
    await page.waitForTimeout(20);
  }
}

// A paste into the console, as the browser gives it.
function colle(page, texte) {
  return page.evaluate((t) => {
    const donnees = new DataTransfer();
    donnees.setData('text/plain', t);
    document.querySelector('#console textarea').dispatchEvent(
      new ClipboardEvent('paste', { clipboardData: donnees, bubbles: true, cancelable: true })
    );
  }, texte);
}

module.exports = { sert, lanceChromium, texteConsole, attendsConsole, colle };
