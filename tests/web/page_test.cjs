// toupie in a real browser: the page built into build/web (TOUPIE_WEB_DIR),
// driven headless; the animation compared with toupie-snap's frames
// (TOUPIE_SNAP_BIN) pixel for pixel.
'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');
const { litPng } = require('./png.cjs');
const { sert, lanceChromium, texteConsole, attendsConsole } = require('./navigateur.cjs');

const RACINE = path.resolve(__dirname, '..', '..');
const PAGE = process.env.TOUPIE_WEB_DIR ?? path.join(RACINE, 'build', 'web');
const SNAP = process.env.TOUPIE_SNAP_BIN ?? path.join(RACINE, 'build', 'run', 'toupie-snap');
const MODELES = path.join(RACINE, 'models');

let serveur, navigateur;
before(async () => {
  serveur = await sert(PAGE);
  navigateur = await lanceChromium();
});
after(async () => {
  await navigateur?.close();
  await serveur?.ferme();
});

async function nouvellePage(fichiers) {
  const contexte = await navigateur.newContext({ viewport: { width: 1024, height: 768 } });
  const page = await contexte.newPage();
  const erreurs = [];
  page.on('pageerror', (e) => erreurs.push(e.message));
  // Nothing but the page's own server is ever asked for anything.
  const ailleurs = [];
  await contexte.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(serveur.url) || url.startsWith('data:')) return route.continue();
    ailleurs.push(url);
    return route.abort();
  });
  if (fichiers) await page.addInitScript((f) => (window.toupieEssai = { fichiers: f }), fichiers);
  await page.goto(serveur.url);
  return { page, erreurs, ailleurs, ferme: () => contexte.close() };
}

// The frame toupie-snap draws of `modele` at `angle`, as RGB.
function imageSnap(modele, angle) {
  const dossier = fs.mkdtempSync(path.join(os.tmpdir(), 'toupie-web-'));
  try {
    const sortie = path.join(dossier, 'f.png');
    execFileSync(SNAP, [path.join(MODELES, modele), '--angle', String(angle), '--out', sortie]);
    return litPng(fs.readFileSync(sortie));
  } finally {
    fs.rmSync(dossier, { recursive: true, force: true });
  }
}

// The canvas's own 320x200 pixels as RGB, with the number of the picture
// they are (1 for the first one shown at mode 13h), read in one go.
async function lisCanvas(page) {
  const { numero, base64 } = await page.evaluate(() => {
    const c = document.getElementById('image');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
    return { numero: window.toupie.imagesAffichees, base64: btoa(s) };
  });
  return { numero, rgb: Buffer.from(base64, 'base64') };
}

// The counts of a model file, from its object headers.
function comptes(modele) {
  const texte = fs.readFileSync(path.join(MODELES, modele), 'latin1');
  let sommets = 0, faces = 0;
  for (const m of texte.matchAll(/Vertices:\s*(\d+)\s+Faces:\s*(\d+)/g)) {
    sommets += Number(m[1]);
    faces += Number(m[2]);
  }
  return { sommets, faces };
}

const MENU = [
  'Veuillez choisir un objet:',
  '',
  '1- Cube',
  '2- Tore',
  '3- Cylindre',
  '4- Teapot',
  '5- Sphere',
  '6- Spindle',
  '',
  'Choix ->',
].join('\n');

test('menu, counts, the spinning teapot as toupie-snap draws it at 70 Hz, sign-off', async () => {
  const { page, erreurs, ailleurs, ferme } = await nouvellePage();
  try {
    await attendsConsole(page, (t) => t.startsWith(MENU));
    assert.equal(await page.locator('#affichage').isHidden(), true);

    // A wrong answer, edited with Backspace: the menu again, on a cleared screen.
    await page.keyboard.type('78');
    await attendsConsole(page, 'Choix ->78');
    await page.keyboard.press('Backspace');
    await attendsConsole(page, (t) => t.includes('Choix ->7') && !t.includes('Choix ->78'));
    await page.keyboard.press('Enter');
    await attendsConsole(page, (t) => t.startsWith(MENU) && !t.includes('Choix ->7'));

    await page.keyboard.type('4');
    await page.keyboard.press('Enter');
    const { sommets, faces } = comptes('teapot.asc');
    const ecran = await attendsConsole(page, 'Appuyez sur <retour>');
    assert.ok(
      ecran.includes(
        [
          'Choix ->4',
          '',
          "Nom de l'objet     :  teapot.asc",
          `Nombre de sommet   :  ${sommets}`,
          `Nombre de polygone :  ${faces}`,
          '',
          '',
          'Appuyez sur <retour>',
        ].join('\n')
      ),
      ecran
    );

    await page.keyboard.press('x');
    await page.waitForFunction(() => window.toupie.imagesAffichees >= 30);
    assert.equal(await page.locator('#console').isHidden(), true);
    assert.equal(await page.locator('#affichage').isVisible(), true);

    // The copy made after a retrace shows at the next one: picture 1 is the
    // cleared screen, picture n the frame of angle n - 2.
    for (let essai = 0; essai < 3; ++essai) {
      const { numero, rgb } = await lisCanvas(page);
      const angle = (numero - 2) % 360;
      const attendue = imageSnap('teapot.asc', angle);
      assert.equal(attendue.largeur * attendue.hauteur * 3, rgb.length);
      assert.ok(rgb.equals(attendue.rgb), `the canvas differs from toupie-snap's frame at ${angle}`);
      await page.waitForTimeout(150);
    }

    // Shown at 4:3 as large as the page allows, and again when the page is resized.
    for (const [largeur, hauteur] of [[1024, 768], [700, 900], [1200, 500]]) {
      await page.setViewportSize({ width: largeur, height: hauteur });
      await page.waitForFunction(
        ([l, h]) => {
          const b = document.getElementById('affichage').getBoundingClientRect();
          const e = document.getElementById('ecran').getBoundingClientRect();
          return Math.abs(b.width * 3 - b.height * 4) <= 4 && (Math.abs(b.width - e.width) <= 1 ||
            Math.abs(b.height - e.height) <= 1) && e.width <= l && e.height <= h;
        },
        [largeur, hauteur]
      );
    }

    // One degree a retrace on the page's clock.
    const mesure = () => page.evaluate(() => [window.toupie.images, performance.now()]);
    const [n0, t0] = await mesure();
    await page.waitForTimeout(3000);
    const [n1, t1] = await mesure();
    const parSeconde = ((n1 - n0) * 1000) / (t1 - t0);
    assert.ok(Math.abs(parSeconde - 70.086) <= 3, `${parSeconde} degrees a second`);

    await page.keyboard.press('q');
    await page.waitForFunction(() => window.toupie.etat === 'fini');
    const texte = (await texteConsole(page)).join('\n');
    assert.ok(
      texte.startsWith('toupie\ntoupie@example.org\nhttps://example.org/toupie'),
      texte
    );
    assert.equal(await page.evaluate(() => window.toupie.statut), 0);
    assert.equal(await page.locator('#console').isVisible(), true);
    assert.equal(await page.locator('#fin').innerText(), 'Le programme est terminé. Relancer');

    // Started again: the menu anew.
    await page.locator('#relance').click();
    await attendsConsole(page, (t) => t.startsWith(MENU));
    assert.deepEqual(erreurs, []);
    assert.deepEqual(ailleurs, []);
  } finally {
    await ferme();
  }
});

test('a refused model: the reader\'s message in the console, the end with status 254', async () => {
  const cube = [
    'Named object: "tri"',
    'Tri-mesh, Vertices: 3     Faces: 1',
    'Vertex list:',
    'Vertex 0:  X: 0     Y: 0     Z: 0',
    'Vertex 1:  X: 10     Y: 0     Z: 0',
    'Vertex 2:  X: 0     Y: 10     Z: 0',
    'Face list:',
    'Face 0:    A:0 B:1 C:3 AB:1 BC:1 CA:1',
    '',
  ].join('\n');
  const { page, erreurs, ferme } = await nouvellePage({ 'cube.asc': cube });
  try {
    await attendsConsole(page, (t) => t.startsWith(MENU));
    await page.keyboard.type('1');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.toupie.etat === 'fini');
    const texte = (await texteConsole(page)).join('\n');
    assert.ok(
      texte.includes('Choix ->1\ncube.asc ligne 8 : indice de sommet 3 hors des 3 sommets du fichier'),
      texte
    );
    assert.ok(!texte.includes('Appuyez sur <retour>'), texte);
    assert.equal(await page.evaluate(() => window.toupie.statut), 254);
    assert.match(await page.locator('#fin').innerText(), /erreur \(statut 254\)/);
    assert.deepEqual(erreurs, []);
  } finally {
    await ferme();
  }
});
