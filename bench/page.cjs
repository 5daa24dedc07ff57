// Figures of the page (not a test): its size, the time from loading to the
// menu, what the canvas shows of the animation over 10 s, the processor time
// of all of chromium's processes while it runs beside an empty page's, and
// the time a pasted megabyte takes.
//   NODE_PATH=build/npm/node_modules node bench/page.cjs build/web
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { sert, lanceChromium, attendsConsole, colle } = require('../tests/page/navigateur.cjs');

const dossier = process.argv[2] ?? path.join(__dirname, '..', 'build', 'web');
const TOPS = 100; // clock ticks a second in /proc/<pid>/stat (USER_HZ)

// The processor time (s) of every process below this one: chromium's own,
// its renderers, its GPU and utility processes.
function tempsChromium() {
  const parents = new Map();
  let total = 0;
  const temps = new Map();
  for (const p of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(p)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
      const champs = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(p), Number(champs[1]));
      temps.set(Number(p), Number(champs[11]) + Number(champs[12])); // utime + stime
    } catch {} // gone meanwhile
  }
  for (const [pid, t] of temps) {
    let q = parents.get(pid);
    while (q !== undefined && q > 1 && q !== process.pid) q = parents.get(q);
    if (q === process.pid) total += t;
  }
  return total / TOPS;
}

// The share of one core chromium takes over `ms`.
async function charge(ms) {
  const t0 = tempsChromium(), debut = performance.now();
  await new Promise((fin) => setTimeout(fin, ms));
  return (tempsChromium() - t0) / ((performance.now() - debut) / 1000);
}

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

    // The processor, the same viewport, the same run: the page animating,
    // then an empty page animating nothing (a frame callback that draws
    // nothing, so that the browser makes its frames).
    const anime = await charge(10000);
    await contexte.close();
    const vide = await navigateur.newContext({ viewport: { width: 1280, height: 960 } });
    await (await vide.newPage()).setContent('<!doctype html><body style="background:#000"><script>' +
      'const trame = () => requestAnimationFrame(trame); trame();</script>');
    await new Promise((fin) => setTimeout(fin, 1000));
    const rien = await charge(10000);
    await vide.close();
    console.log(`processor at 1280x960, all chromium's processes: animating ${(anime * 100).toFixed(1)}% ` +
                `of a core, an empty page ${(rien * 100).toFixed(1)}%, ${(anime / rien).toFixed(2)} times`);

    // A megabyte pasted at the menu: one line, then lines of 1023 characters;
    // the time until the program has read it all and answered the next
    // line, and the longest the page went without a frame meanwhile.
    for (const [quoi, texte] of [
      ['one line of 1 MiB and Enter', 'x'.repeat(1 << 20) + '\n'],
      ['1024 lines of 1 KiB', ('y'.repeat(1023) + '\n').repeat(1024)],
    ]) {
      const c = await navigateur.newContext({ viewport: { width: 1280, height: 960 } });
      const p = await c.newPage();
      await p.goto(serveur.url);
      await attendsConsole(p, 'Choix ->');
      await p.evaluate(() => {
        window.trouMax = 0;
        let avant = performance.now();
        const trame = (t) => {
          window.trouMax = Math.max(window.trouMax, t - avant);
          avant = t;
          requestAnimationFrame(trame);
        };
        requestAnimationFrame(trame);
      });
      const debut = await p.evaluate(() => performance.now());
      await colle(p, texte + '5\n');
      const fin = await p.waitForFunction(
        () => document.querySelector('#console .xterm-rows').textContent.includes('sphere.asc') &&
          performance.now(), null, { polling: 'raf' });
      const duree = (await fin.jsonValue()) - debut;
      console.log(`paste of ${quoi}: read and answered in ${duree.toFixed(0)} ms, ` +
                  `longest time without a browser frame ${(await p.evaluate(() => window.trouMax)).toFixed(0)} ms`);
      await c.close();
    }
  } finally {
    await navigateur.close();
    await serveur.ferme();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
