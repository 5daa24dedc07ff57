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
const { sert, lanceChromium, texteConsole, attendsConsole, colle } = require('./navigateur.cjs');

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

// A page in a new context. `fichiers`: files put in place of the models;
// `reponses`: what the server answers for some of the page's own files
// (null: 404, or the bytes to send); `appareil`: the context's options
// (viewport, touch, device scale); `avant`: a script run before the page's.
async function nouvellePage(fichiers, { reponses = {}, appareil = {}, avant = null } = {}) {
  const contexte = await navigateur.newContext({ viewport: { width: 1024, height: 768 }, ...appareil });
  const page = await contexte.newPage();
  const erreurs = [];
  page.on('pageerror', (e) => erreurs.push(e.message));
  // Nothing but the page's own server is ever asked for anything.
  const ailleurs = [];
  await contexte.route('**/*', (route) => {
    const url = route.request().url();
    const nom = url.startsWith(serveur.url) ? new URL(url).pathname.slice(1) : null;
    if (nom !== null && nom in reponses) {
      const corps = reponses[nom];
      if (corps === null) return route.fulfill({ status: 404, body: '' });
      return route.fulfill({ status: 200, contentType: 'application/octet-stream', body: corps });
    }
    if (nom !== null || url.startsWith('data:')) return route.continue();
    ailleurs.push(url);
    return route.abort();
  });
  if (fichiers) await page.addInitScript((f) => (window.toupieEssai = { fichiers: f }), fichiers);
  if (avant) await page.addInitScript(avant);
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

// The 320x200 pixels of the picture on the canvas as RGB, with its number
// (1 for the first one shown at mode 13h), read in one go from the page's
// painter, wherever it runs.
async function lisCanvas(page) {
  const { numero, base64 } = await page.evaluate(async () => {
    const { numero, source: d } = await window.toupie.lis();
    let s = '';
    for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
    return { numero, base64: btoa(s) };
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

// The cursor's look, sampled every 50 ms over `ms`: the distinct pairs of
// its background and its character's colour, and whether any animation ran.
function curseur(page, ms) {
  return page.evaluate((duree) => new Promise((fin) => {
    const vus = new Set();
    let animations = 0;
    const t0 = performance.now();
    const regarde = () => {
      const c = document.querySelector('#console .xterm-rows .xterm-cursor');
      if (c) {
        const s = getComputedStyle(c);
        vus.add(`${s.backgroundColor} ${s.color}`);
      }
      animations = Math.max(animations, document.getAnimations().length);
      if (performance.now() - t0 < duree) setTimeout(regarde, 50);
      else fin({ vus: [...vus].sort(), animations });
    };
    regarde();
  }), ms);
}

const ALLUME = 'rgb(170, 170, 170) rgb(0, 0, 0)'; // the block, its character black
const ETEINT = 'rgba(0, 0, 0, 0) rgb(170, 170, 170)'; // the character in the cursor's colour

test('menu, counts, the spinning teapot as toupie-snap draws it at 70 Hz, sign-off', async () => {
  const { page, erreurs, ailleurs, ferme } = await nouvellePage();
  try {
    await attendsConsole(page, (t) => t.startsWith(MENU));
    assert.equal(await page.locator('#affichage').isHidden(), true);

    // The cursor blinks, on and off, without an animation that would cost
    // the browser every one of its frames; typed on, it is shown at once.
    assert.deepEqual(await curseur(page, 2500), { vus: [ETEINT, ALLUME].sort(), animations: 0 });
    await page.waitForFunction(() => document.getElementById('console').classList.contains('curseur-eteint'));
    // Its look when the echo is drawn, watched before the key is typed.
    await page.evaluate(() => {
      window.curseurApres = new Promise((fin) => {
        const lignes = document.querySelector('#console .xterm-rows');
        new MutationObserver((m, o) => {
          if (!lignes.textContent.includes('Choix ->7')) return;
          o.disconnect();
          const s = getComputedStyle(lignes.querySelector('.xterm-cursor'));
          fin(`${s.backgroundColor} ${s.color}`);
        }).observe(lignes, { childList: true, subtree: true, characterData: true });
      });
    });
    await page.keyboard.type('7');
    assert.equal(await page.evaluate(() => window.curseurApres), ALLUME);
    await page.keyboard.press('Backspace');
    await attendsConsole(page, (t) => t.trimEnd().endsWith('Choix ->'));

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

// Where the console's rows, the help line and the state line are, read from
// the page: every row wholly inside the viewport, its text not cut by the
// console's edge, nothing over it, no sideways scrolling, the characters'
// size in CSS pixels.
async function verifieConsole(page, quand) {
  const m = await page.evaluate(() => {
    const boite = (e) => e.getBoundingClientRect();
    const lignes = Array.from(document.querySelectorAll('#console .xterm-rows > div'));
    const cellule = boite(document.querySelector('#console .xterm-screen')).width / 80;
    const touches = document.getElementById('touches');
    return {
      largeur: innerWidth,
      hauteur: innerHeight,
      defilement: document.scrollingElement.scrollWidth,
      police: parseFloat(getComputedStyle(document.querySelector('#console .xterm-rows')).fontSize),
      bord: boite(document.getElementById('console')).toJSON(),
      aide: boite(document.getElementById('aide')).bottom,
      dessous: Math.min(boite(document.getElementById('pied')).top,
        touches.hidden ? Infinity : boite(touches).top),
      lignes: lignes.map((l) => {
        const b = boite(l);
        const texte = l.textContent.replace(/\u00a0/g, ' ').trimEnd();
        return { haut: b.top, bas: b.bottom, gauche: b.left, droite: b.left + texte.length * cellule, texte };
      }),
    };
  });
  const ou = `${quand} at ${m.largeur}x${m.hauteur}`;
  assert.equal(m.lignes.length, 25, ou);
  assert.ok(m.police >= 12, `${ou}: characters of ${m.police} px`);
  assert.ok(m.defilement <= m.largeur, `${ou}: the page scrolls sideways (${m.defilement} px)`);
  const droite = Math.min(m.largeur, m.bord.right) + 0.5;
  for (const [i, l] of m.lignes.entries()) {
    const cadre = `${ou}, row ${i} "${l.texte}": ${JSON.stringify(l)}, console ${JSON.stringify(m.bord)}`;
    assert.ok(l.haut >= Math.max(0, m.aide, m.bord.top) - 0.5, cadre);
    assert.ok(l.bas <= Math.min(m.hauteur, m.dessous, m.bord.bottom) + 0.5, cadre);
    assert.ok(l.gauche >= m.bord.left - 0.5 && l.gauche >= 0, cadre);
    assert.ok(l.droite <= droite, cadre);
  }
  return m.lignes.map((l) => l.texte).join('\n');
}

// The picture wholly inside the viewport, below the help line.
async function verifieImage(page, quand) {
  const m = await page.evaluate(() => ({
    largeur: innerWidth,
    hauteur: innerHeight,
    image: document.getElementById('affichage').getBoundingClientRect().toJSON(),
    aide: document.getElementById('aide').getBoundingClientRect().bottom,
  }));
  const i = m.image;
  const cadre = `${quand} at ${m.largeur}x${m.hauteur}: ${JSON.stringify(m)}`;
  assert.ok(i.width > 0 && Math.abs(i.width * 3 - i.height * 4) <= 4, cadre);
  assert.ok(i.top >= m.aide - 0.5 && i.left >= -0.5, cadre);
  assert.ok(i.bottom <= m.hauteur + 0.5 && i.right <= m.largeur + 0.5, cadre);

  // What the screen shows: the 320x200 picture enlarged n times with the
  // nearest pixel, then smoothly (bilinear) to the canvas's size, pixel for
  // pixel of the screen, as the browser's own canvases scale it; mixes at the
  // edges of the enlarged pixels may round otherwise.
  const e = await page.evaluate(async () => {
    const affichage = document.getElementById('affichage');
    const lu = await window.toupie.lis(); // the picture, and the canvas's pixels
    const image = document.createElement('canvas');
    image.width = 320;
    image.height = 200;
    image.getContext('2d').putImageData(new ImageData(lu.source, 320, 200), 0, 0);
    const n = Math.ceil(lu.largeur / 320);
    const agrandie = document.createElement('canvas');
    agrandie.width = 320 * n;
    agrandie.height = 200 * n;
    const ca = agrandie.getContext('2d');
    ca.imageSmoothingEnabled = false;
    ca.drawImage(image, 0, 0, agrandie.width, agrandie.height);
    const lisse = document.createElement('canvas');
    lisse.width = lu.largeur;
    lisse.height = lu.hauteur;
    const cl = lisse.getContext('2d', { alpha: false });
    cl.imageSmoothingQuality = 'low';
    cl.drawImage(agrandie, 0, 0, lisse.width, lisse.height);
    const attendu = cl.getImageData(0, 0, lisse.width, lisse.height).data;
    const vu = lu.ecran;
    // And exactly the page's rule computed anew from the picture: what the
    // painter computed again only where the picture changed is the same.
    const { agrandissement, agrandit } = await import('/echelle.js');
    const regle = new Uint8ClampedArray(lu.largeur * lu.hauteur * 4);
    agrandit(agrandissement(lu.largeur, lu.hauteur, regle), new Int32Array(lu.source.buffer), null);
    let autres = 0;
    for (let j = 0; j < vu.length; ++j) if (vu[j] !== regle[j]) ++autres;
    let ecarts = 0, somme = 0, valeurs = 0;
    for (let j = 0; j < vu.length; j += 4) {
      for (let k = 0; k < 3; ++k, ++valeurs) {
        const d = Math.abs(vu[j + k] - attendu[j + k]);
        somme += d;
        if (d > 2) ++ecarts;
      }
    }
    return {
      ecran: [Math.round(affichage.getBoundingClientRect().width * devicePixelRatio),
        Math.round(affichage.getBoundingClientRect().height * devicePixelRatio)],
      canvas: [lu.largeur, lu.hauteur],
      moyen: somme / valeurs,
      ecarts: ecarts / valeurs,
      images: lu.numero,
      autres,
    };
  });
  assert.deepEqual(e.ecran, e.canvas, `${quand}: the canvas is not shown pixel for pixel`);
  assert.ok(e.images > 1 && e.moyen < 0.25 && e.ecarts < 0.01, `${quand}: ${JSON.stringify(e)}`);
  assert.equal(e.autres, 0, `${quand}: bytes of the canvas that differ from the page's rule`);
}

const FIN = 'toupie\ntoupie@example.org\nhttps://example.org/toupie';

test('at laptop and phone sizes: every row inside, readable, the whole way with the keys alone or with taps alone', async () => {
  const tailles = [
    { viewport: { width: 1920, height: 1080 } },
    { viewport: { width: 1366, height: 768 } },
    { viewport: { width: 1280, height: 720 } },
    { viewport: { width: 800, height: 600 } },
    { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true },
  ];
  const { sommets, faces } = comptes('cube.asc');
  for (const appareil of tailles) {
    const tactile = appareil.hasTouch === true;
    const { page, erreurs, ailleurs, ferme } = await nouvellePage(null, { appareil });
    const ou = `${appareil.viewport.width}x${appareil.viewport.height}`;
    try {
      await attendsConsole(page, (t) => t.startsWith(MENU));
      assert.ok((await verifieConsole(page, 'the menu')).startsWith(MENU));
      assert.equal(await page.locator('#touches').isVisible(), tactile, ou);
      assert.match(await page.locator('#aide').innerText(), tactile ? /Touchez/ : /Tapez/);
      assert.notEqual(await page.title(), 'toupie');
      // The icon is the desktop entry's, from the page's own server.
      const icone = await page.evaluate(async () => {
        const r = await fetch(document.querySelector('link[rel~="icon"]').href);
        return { ok: r.ok, type: r.headers.get('content-type'), texte: await r.text() };
      });
      assert.ok(icone.ok && icone.type === 'image/svg+xml', JSON.stringify(icone));
      assert.equal(icone.texte, fs.readFileSync(path.join(RACINE, 'packaging', 'toupie.svg'), 'utf8'));

      if (tactile) {
        await page.tap('#touches [data-touche="1"]');
        await page.tap('#touches .entree');
      } else {
        // A click on the page around the console, then the keys.
        await page.mouse.click(3, appareil.viewport.height / 2);
        await page.keyboard.type('1');
        await page.keyboard.press('Enter');
      }
      await attendsConsole(page, 'Appuyez sur <retour>');
      const comptage = await verifieConsole(page, 'the counts');
      assert.ok(comptage.includes(`Nombre de sommet   :  ${sommets}\nNombre de polygone :  ${faces}`), comptage);

      if (tactile) await page.tap('#touches .entree');
      else await page.keyboard.press('Enter');
      await page.waitForFunction(() => window.toupie.imagesAffichees >= 5);
      await verifieImage(page, 'the picture');

      if (tactile) {
        await page.tap('#affichage');
      } else {
        await page.keyboard.press('q');
      }
      await page.waitForFunction(() => window.toupie.etat === 'fini');
      assert.ok((await verifieConsole(page, 'the sign-off')).startsWith(FIN));
      assert.equal(await page.locator('#fin').innerText(), 'Le programme est terminé. Relancer');
      // Once the program has ended the buttons would type into nothing.
      assert.equal(await page.locator('#touches').isVisible(), false, ou);

      if (tactile) {
        await page.tap('#relance');
      } else {
        await page.keyboard.press('Tab');
        assert.equal(await page.evaluate(() => document.activeElement.id), 'relance', ou);
        await page.keyboard.press('Enter');
      }
      await attendsConsole(page, (t) => t.startsWith(MENU));
      assert.equal(await page.locator('#touches').isVisible(), tactile, `${ou}, started again`);
      assert.deepEqual(erreurs, []);
      assert.deepEqual(ailleurs, []);
    } finally {
      await ferme();
    }
  }
});

test('where the canvas cannot be moved to a worker, the page paints it itself, the same', async () => {
  const avant = () => {
    delete HTMLCanvasElement.prototype.transferControlToOffscreen;
  };
  const { page, erreurs, ferme } = await nouvellePage(null, { avant });
  try {
    await attendsConsole(page, (t) => t.startsWith(MENU));
    await page.keyboard.type('4');
    await page.keyboard.press('Enter');
    await attendsConsole(page, 'Appuyez sur <retour>');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.toupie.imagesAffichees >= 5);
    await verifieImage(page, 'the picture painted in the page');
    const { numero, rgb } = await lisCanvas(page);
    assert.ok(rgb.equals(imageSnap('teapot.asc', (numero - 2) % 360).rgb), `picture ${numero}`);
    assert.deepEqual(erreurs, []);
  } finally {
    await ferme();
  }
});

test('a pasted megabyte: one line kept to 4095 bytes as a terminal does, many lines each read; the page answers after', async () => {
  const { page, erreurs, ferme } = await nouvellePage();
  try {
    await attendsConsole(page, (t) => t.startsWith(MENU));

    // One line of a megabyte: the first 4095 bytes are the line, the rest is
    // dropped, so the 2 at its end is never read and the read goes on.
    await colle(page, ' '.repeat((1 << 20) - 1) + '2');
    await page.keyboard.press('Enter');
    await page.keyboard.type('3');
    await page.keyboard.press('Enter');
    const comptage = await attendsConsole(page, 'Appuyez sur <retour>');
    assert.ok(comptage.includes("Nom de l'objet     :  cylindre.asc"), comptage);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.toupie.imagesAffichees >= 1);
    await page.keyboard.press('q');
    await page.waitForFunction(() => window.toupie.etat === 'fini');
    await page.locator('#relance').click();
    await attendsConsole(page, (t) => t.startsWith(MENU));

    // A megabyte of lines of 1023 characters: each is an answer, refused.
    const ligne = 'y'.repeat(1023) + '\n';
    await colle(page, ligne.repeat(1024));
    await attendsConsole(page, (t) => t.startsWith(MENU) && !t.includes('yy'));
    await page.keyboard.type('5');
    await page.keyboard.press('Enter');
    await attendsConsole(page, "Nom de l'objet     :  sphere.asc");
    assert.deepEqual(erreurs, []);
  } finally {
    await ferme();
  }
});

test('the line in bytes of UTF-8: a character past its 4095 bytes dropped whole, one erased whole', async () => {
  const { page, erreurs, ferme } = await nouvellePage();
  const menuSeul = (t) => t.startsWith(MENU) && t.trimEnd().endsWith('Choix ->');
  try {
    await attendsConsole(page, menuSeul);
    // Spaces, then a character of 2, 3 or 4 bytes and an x: what the echo
    // shows is what the line took. The x fits in the last byte only.
    const cas = [
      { espaces: 4093, c: '\u00e9', fin: ' \u00e9' }, // 4095 bytes with it: the x left out
      { espaces: 4094, c: '\u00e9', fin: ' x' }, // one byte left: the x only
      { espaces: 4092, c: '\u20ac', fin: ' \u20ac' },
      { espaces: 4093, c: '\u20ac', fin: ' x' },
      { espaces: 4091, c: '\u{1f600}', fin: ' \u{1f600}' },
      { espaces: 4092, c: '\u{1f600}', fin: ' x' },
    ];
    for (const { espaces, c, fin } of cas) {
      await colle(page, ' '.repeat(espaces) + c + 'x');
      const texte = await attendsConsole(page, (t) => t.trimEnd().endsWith(fin));
      assert.ok(!texte.trimEnd().endsWith(c + 'x'), `${espaces} spaces and ${c}`);
      await page.keyboard.press('Enter'); // not a number: the menu again
      await attendsConsole(page, menuSeul);
    }

    // Backspace takes a character's bytes with it: only the 2 is read.
    await colle(page, '\u00e9\u20ac\u{1f600}');
    for (let i = 0; i < 3; ++i) await page.keyboard.press('Backspace');
    await page.keyboard.type('2');
    await page.keyboard.press('Enter');
    await attendsConsole(page, "Nom de l'objet     :  torus.asc");
    assert.deepEqual(erreurs, []);
  } finally {
    await ferme();
  }
});

test('a file of the page missing or a models file cut short: said on the page, nothing started', async () => {
  const donnees = fs.readFileSync(path.join(PAGE, 'toupie.data'));
  const cas = [
    ...['toupie.data', 'toupie.data.sha256', 'toupie.js', 'toupie.wasm', 'xterm.mjs'].map((nom) => ({
      reponses: { [nom]: null },
      attendu: `Chargement impossible : ${nom} n'a pas été reçu (404`,
    })),
    {
      reponses: { 'toupie.data': donnees.subarray(0, donnees.length - 100) },
      attendu: `Chargement impossible : toupie.data est incomplet (${donnees.length - 100} octets sur ${donnees.length}).`,
    },
  ];
  for (const { reponses, attendu } of cas) {
    const { page, ferme } = await nouvellePage(null, { reponses });
    try {
      await page.waitForFunction(() => window.toupie.etat === 'echec');
      const etat = await page.locator('#etat').innerText();
      assert.ok(etat.startsWith(attendu), `${Object.keys(reponses)}: ${etat}`);
      assert.ok(!(await texteConsole(page)).join('\n').includes('Choix'), etat);
    } finally {
      await ferme();
    }
  }
});

test('the models file checked by its SHA-256, with the browser\'s digest or without it: another file of the same size refused', async () => {
  const donnees = fs.readFileSync(path.join(PAGE, 'toupie.data'));
  const moitie = donnees.length >> 1;
  const cas = [
    { quoi: 'the file built', corps: null },
    { quoi: 'zeros', corps: Buffer.alloc(donnees.length) },
    { quoi: 'its halves swapped', corps: Buffer.concat([donnees.subarray(moitie), donnees.subarray(0, moitie)]) },
  ];
  // Served over plain http from another machine, a page has no crypto.subtle.
  const sansSubtle = () => {
    delete Crypto.prototype.subtle;
  };
  for (const avant of [null, sansSubtle]) {
    for (const { quoi, corps } of cas) {
      const ou = `${quoi}, ${avant ? 'without' : 'with'} crypto.subtle`;
      const reponses = corps ? { 'toupie.data': corps } : {};
      const { page, erreurs, ferme } = await nouvellePage(null, { reponses, avant });
      try {
        assert.equal(await page.evaluate(() => typeof crypto.subtle), avant ? 'undefined' : 'object', ou);
        if (corps === null) {
          await attendsConsole(page, (t) => t.startsWith(MENU));
          assert.deepEqual(erreurs, [], ou);
          continue;
        }
        await page.waitForFunction(() => window.toupie.etat === 'echec');
        assert.equal(await page.locator('#etat').innerText(), "Chargement impossible : toupie.data n'est pas " +
          "celui de cette version (son empreinte SHA-256 n'est pas celle de toupie.data.sha256).", ou);
        assert.ok(!(await texteConsole(page)).join('\n').includes('Choix'), ou);
      } finally {
        await ferme();
      }
    }
  }
});
