// Figures of the page (not a test): its size, the time from loading to the
// menu, and what the canvas shows of the animation over 10 s.
//   NODE_PATH=build/npm/node_modules node bench/page.cjs build/web
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { sert, lanceChromium, attendsConsole } = require('../tests/web/navigateur.cjs');

const dossier = process.argv[2] ?? path.join(__dirname, '..', 'build', 'web');

const MENU = () =>
  Array.from(document.querySelectorAll('#console .xterm-rows > div'), (r) => r.textContent)
    .join('\n')
    .includes('Choix ->') && performance.now();

(async () => {
  let total = 0;
  for (const f of fs.readdirSync(dossier)) {
    const taille = fs.statSync(path.join(dossier, f)).size;
    total += taille;
    console.log(`page: ${f} ${taille} bytes`);
  }
  console.log(`page: total ${total} bytes (${(total / 1024 / 1024).toFixed(2)} MiB)`);

  const serveur = await sert(dossier);
  const navigateur = await lanceChromium();
  try {
    // A new context each time: nothing cached.
    const temps = [];
    for (let i = 0; i < 7; ++i) {
      const contexte = await navigateur.newContext();
      const page = await contexte.newPage();
      await page.goto(serveur.url, { waitUntil: 'commit' });
      const menu = await page.waitForFunction(MENU, null, { polling: 'raf' });
      temps.push(await menu.jsonValue()); // ms from the start of the navigation
      await contexte.close();
    }
    temps.sort((a, b) => a - b);
    console.log(`load to menu: median ${temps[3].toFixed(0)} ms, ` +
                `min ${temps[0].toFixed(0)} ms, max ${temps[6].toFixed(0)} ms (7 loads)`);

    const contexte = await navigateur.newContext({ viewport: { width: 1280, height: 960 } });
    const page = await contexte.newPage();
    await page.goto(serveur.url);
    await attendsConsole(page, 'Choix ->');
    await page.keyboard.type('4');
    await page.keyboard.press('Enter');
    await attendsConsole(page, 'Appuyez sur <retour>');
    await page.keyboard.press('x');
    await page.waitForFunction(() => window.toupie.imagesAffichees > 10);
    const r = await page.evaluate(
      () =>
        new Promise((fin) => {
          const t0 = performance.now(), n0 = window.toupie.images;
          let dernier = window.toupie.imagesAffichees, changements = 0, pasMax = 0, trames = 0;
          const trame = () => {
            ++trames;
            const n = window.toupie.imagesAffichees;
            if (n !== dernier) {
              ++changements;
              pasMax = Math.max(pasMax, n - dernier);
              dernier = n;
            }
            const t = performance.now() - t0;
            if (t < 10000) requestAnimationFrame(trame);
            else fin({ t, changements, pasMax, trames, retraces: window.toupie.images - n0 });
          };
          requestAnimationFrame(trame);
        })
    );
    const s = r.t / 1000;
    console.log(`canvas: ${(r.changements / s).toFixed(1)} pictures a second over ${s.toFixed(1)} s, ` +
                `largest angle step ${r.pasMax} degrees; browser frames ${(r.trames / s).toFixed(1)} a second; ` +
                `retraces ${(r.retraces / s).toFixed(2)} a second`);
    await contexte.close();
  } finally {
    await navigateur.close();
    await serveur.ferme();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
