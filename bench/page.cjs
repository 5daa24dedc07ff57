// Figures of the page (not a test): its size, the time from loading to the
// menu, the processor time of all of chromium's processes while the page
// rests at the menu and at the end and while it animates at 1280x960 and
// 1920x1080, each beside an empty page running a requestAnimationFrame loop
// in the same run, what the canvas shows of the animation over 10 s, and the
// time a pasted megabyte takes.
//   NODE_PATH=build/npm/node_modules node bench/page.cjs [build/web [part...]]
// Parts: size load rest animation canvas paste (all by default).
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { sert, lanceChromium, attendsConsole, colle } = require('../tests/page/navigateur.cjs');

const dossier = process.argv[2] ?? path.join(__dirname, '..', 'build', 'web');
const parties = new Set(process.argv.length > 3 ? process.argv.slice(3)
  : ['size', 'load', 'rest', 'animation', 'canvas', 'paste']);
const TOPS = 100; // clock ticks a second in /proc/<pid>/stat (USER_HZ)
const MESURE = 10000; // ms of each processor measure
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

// The run's conditions: the machine's load and the browser.
function conditions(navigateur) {
  const [un, cinq, quinze] = os.loadavg();
  return `load average ${un.toFixed(2)} ${cinq.toFixed(2)} ${quinze.toFixed(2)} on ${os.cpus().length} cores, ` +
    `chromium ${navigateur.version()}, software compositing (--disable-gpu), headless`;
}

function taillePage() {
  let total = 0;
  for (const f of fs.readdirSync(dossier, { recursive: true }).sort()) {
    const stat = fs.statSync(path.join(dossier, f));
    if (!stat.isFile()) continue;
    const taille = stat.size;
    total += taille;
    console.log(`page: ${f} ${taille} bytes`);
  }
  console.log(`page: total ${total} bytes (${(total / 1024 / 1024).toFixed(2)} MiB)`);
}

// A new context each time: nothing cached.
async function chargements(navigateur, url) {
  const temps = [];
  for (let i = 0; i < 7; ++i) {
    const contexte = await navigateur.newContext();
    const page = await contexte.newPage();
    await page.goto(url, { waitUntil: 'commit' });
    const menu = await page.waitForFunction(MENU, null, { polling: 'raf' });
    temps.push(await menu.jsonValue()); // ms from the start of the navigation
    await contexte.close();
  }
  temps.sort((a, b) => a - b);
  console.log(`load to menu: median ${temps[3].toFixed(0)} ms, ` +
              `min ${temps[0].toFixed(0)} ms, max ${temps[6].toFixed(0)} ms (7 loads)`);
}

// The processor taken by an empty page animating nothing (a frame callback
// that draws nothing, so that the browser makes its frames) at `viewport`.
async function pageVide(navigateur, viewport) {
  const vide = await navigateur.newContext({ viewport });
  await (await vide.newPage()).setContent('<!doctype html><body style="background:#000"><script>' +
    'const trame = () => requestAnimationFrame(trame); trame();</script>');
  await new Promise((fin) => setTimeout(fin, 1000));
  const rien = await charge(MESURE);
  await vide.close();
  return rien;
}

// toupie's page at `viewport`, at its menu.
async function pageMenu(navigateur, url, viewport) {
  const contexte = await navigateur.newContext({ viewport });
  const page = await contexte.newPage();
  await page.goto(url);
  await attendsConsole(page, 'Choix ->');
  return { contexte, page };
}

// The teapot spinning; its first pictures shown.
async function anime(page) {
  await page.keyboard.type('4');
  await page.keyboard.press('Enter');
  await attendsConsole(page, 'Appuyez sur <retour>');
  await page.keyboard.press('x');
  await page.waitForFunction(() => window.toupie.imagesAffichees > 10);
}

const fois = (a, b) => `${(a * 100).toFixed(1)}% of a core, an empty page ${(b * 100).toFixed(1)}%, ` +
  `${(a / b).toFixed(2)} times`;

// At rest: the menu waiting for its answer, then the end with its
// "Relancer", the cursor blinking in both; each page alone in the browser.
async function repos(navigateur, url) {
  const viewport = { width: 1280, height: 960 };
  let { contexte, page } = await pageMenu(navigateur, url, viewport);
  await new Promise((fin) => setTimeout(fin, 1000));
  const menu = await charge(MESURE);
  await contexte.close();
  const rienMenu = await pageVide(navigateur, viewport);
  ({ contexte, page } = await pageMenu(navigateur, url, viewport));
  await anime(page);
  await page.keyboard.press('q');
  await page.waitForFunction(() => window.toupie.etat === 'fini');
  await new Promise((fin) => setTimeout(fin, 1000));
  const fin = await charge(MESURE);
  await contexte.close();
  const rienFin = await pageVide(navigateur, viewport);
  console.log(`processor at rest at 1280x960, all chromium's processes: at the menu ${fois(menu, rienMenu)}; ` +
              `at the end ${fois(fin, rienFin)}`);
}

async function animation(navigateur, url, largeur, hauteur) {
  const viewport = { width: largeur, height: hauteur };
  const { contexte, page } = await pageMenu(navigateur, url, viewport);
  await anime(page);
  const a = await charge(MESURE);
  await contexte.close();
  const rien = await pageVide(navigateur, viewport);
  console.log(`processor animating at ${largeur}x${hauteur}, all chromium's processes: ${fois(a, rien)}`);
}

// What the canvas shows over 10 s: as its painter counts them, or where it
// cannot, as seen at each of the page's frames.
async function canvas(navigateur, url) {
  const { contexte, page } = await pageMenu(navigateur, url, { width: 1280, height: 960 });
  await anime(page);
  const r = await page.evaluate(
    () =>
      new Promise(async (fin) => {
        const compte = window.toupie.compte;
        const avant = compte ? await compte() : null;
        const t0 = performance.now(), n0 = window.toupie.images;
        let dernier = window.toupie.imagesAffichees, changements = 0, pasMax = 0, trames = 0;
        const trame = async () => {
          ++trames;
          const n = window.toupie.imagesAffichees;
          if (n !== dernier) {
            ++changements;
            pasMax = Math.max(pasMax, n - dernier);
            dernier = n;
          }
          const t = performance.now() - t0;
          if (t < 10000) {
            requestAnimationFrame(trame);
            return;
          }
          const retraces = window.toupie.images - n0;
          if (compte) {
            const apres = await compte();
            ({ pasMax } = apres);
            changements = apres.peintes - avant.peintes;
          }
          fin({ t, changements, pasMax, trames, retraces });
        };
        requestAnimationFrame(trame);
      })
  );
  await contexte.close();
  const s = r.t / 1000;
  console.log(`canvas: ${(r.changements / s).toFixed(1)} pictures a second over ${s.toFixed(1)} s, ` +
              `largest angle step ${r.pasMax} degrees; browser frames ${(r.trames / s).toFixed(1)} a second; ` +
              `retraces ${(r.retraces / s).toFixed(3)} a second`);
}

// A megabyte pasted at the menu: one line, then lines of 1023 characters;
// the time until the program has read it all and answered the next line,
// and the longest the page went without a frame meanwhile.
async function colles(navigateur, url) {
  for (const [quoi, texte] of [
    ['one line of 1 MiB and Enter', 'x'.repeat(1 << 20) + '\n'],
    ['1024 lines of 1 KiB', ('y'.repeat(1023) + '\n').repeat(1024)],
  ]) {
    const { contexte, page } = await pageMenu(navigateur, url, { width: 1280, height: 960 });
    await page.evaluate(() => {
      window.trouMax = 0;
      let avant = performance.now();
      const trame = (t) => {
        window.trouMax = Math.max(window.trouMax, t - avant);
        avant = t;
        requestAnimationFrame(trame);
      };
      requestAnimationFrame(trame);
    });
    const debut = await page.evaluate(() => performance.now());
    await colle(page, texte + '5\n');
    const fin = await page.waitForFunction(
      () => document.querySelector('#console .xterm-rows').textContent.includes('sphere.asc') &&
        performance.now(), null, { polling: 'raf' });
    const duree = (await fin.jsonValue()) - debut;
    console.log(`paste of ${quoi}: read and answered in ${duree.toFixed(0)} ms, ` +
                `longest time without a browser frame ${(await page.evaluate(() => window.trouMax)).toFixed(0)} ms`);
    await contexte.close();
  }
}

(async () => {
  if (parties.has('size')) taillePage();
  const serveur = await sert(dossier);
  const navigateur = await lanceChromium();
  try {
    console.log(`conditions at the start: ${conditions(navigateur)}`);
    if (parties.has('load')) await chargements(navigateur, serveur.url);
    if (parties.has('rest')) await repos(navigateur, serveur.url);
    if (parties.has('animation')) {
      for (const [l, h] of [[1280, 960], [1920, 1080]]) await animation(navigateur, serveur.url, l, h);
    }
    if (parties.has('canvas')) await canvas(navigateur, serveur.url);
    if (parties.has('paste')) await colles(navigateur, serveur.url);
    console.log(`conditions at the end: ${conditions(navigateur)}`);
  } finally {
    await navigateur.close();
    await serveur.ferme();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
