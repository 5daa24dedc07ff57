// The page around toupie built for the browser: the console (a terminal
// emulator) in text mode, the picture's canvas at mode 13h, and the keyboard.
// The program itself is the same as in a terminal; this is its platform.
import { Terminal } from './xterm.mjs';
import creeToupie from './toupie.js';

const LARGEUR = 320;
const HAUTEUR = 200;

const console_ = document.getElementById('console');
const affichage = document.getElementById('affichage');
const image = document.getElementById('image');
const etat = document.getElementById('etat');
const fin = document.getElementById('fin');
const message = document.getElementById('message');

const terminal = new Terminal({
  cols: 80,
  rows: 25,
  convertEol: true, // the terminal's own "\n" to "\r\n", as a tty's output does
  cursorBlink: true,
  scrollback: 0,
  fontFamily: 'monospace',
  fontSize: 18,
  theme: { background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa' },
});
terminal.open(console_);

// What tests and figures read (window.toupie): the state of the program,
// its exit status, and the pictures shown.
const essai = {
  etat: 'chargement', // 'marche', then 'fini' ('echec': it could not load or run)
  statut: null, // the exit status, 0 to 255, as a process gives it
  images: 0, // pictures the program showed since mode 13h (one a retrace)
  imagesAffichees: 0, // which of them the canvas holds now (its number)
};
window.toupie = essai;

// ---- Standard output and error: one ordered stream of bytes to the terminal.

let enAttente = [];
let ecriturePrevue = false;

function versTerminal(octets) {
  for (const o of octets) enAttente.push(o);
  if (!ecriturePrevue) {
    ecriturePrevue = true;
    queueMicrotask(() => {
      ecriturePrevue = false;
      const bloc = Uint8Array.from(enAttente);
      enAttente = [];
      terminal.write(bloc);
    });
  }
}

const encodeur = new TextEncoder();
const echo = (texte) => versTerminal(encodeur.encode(texte));

// ---- Standard input: a terminal's line discipline. In line mode, typed
// characters echo, Backspace erases, Enter delivers the line; in raw mode
// each key is delivered at once, without echo. Enter gives '\n' in both.

let livre = []; // bytes delivered, waiting for a read
let ligne = []; // the line being typed: [{octets, largeur}]
let finEntree = false; // Ctrl-D on an empty line: the next read gets the end
let brut = false;
let lecteur = null; // the read waiting for bytes
let ligneLue = false; // in line mode a read ends with its line's '\n'

function reveille() {
  if (lecteur !== null && (livre.length > 0 || finEntree)) {
    const l = lecteur;
    lecteur = null;
    try {
      l();
    } catch (e) {
      if (!(e instanceof Object && e.name === 'ExitStatus')) throw e;
      termine(e.status); // exit() in the program, as emscripten 3.1.69 reports it
    }
  }
}

function livreLigne() {
  for (const c of ligne) livre.push(...c.octets);
  ligne = [];
}

function tape(donnees) {
  if (essai.etat !== 'marche' || fini) return;
  for (const ch of donnees) {
    const c = ch === '\r' ? '\n' : ch;
    const octets = encodeur.encode(c);
    if (brut) {
      livre.push(...octets);
    } else if (c === '\n') {
      ligne.push({ octets, largeur: 0 });
      echo('\n');
      livreLigne();
    } else if (c === '\x7f' || c === '\b') {
      const dernier = ligne.pop();
      if (dernier) echo('\b \b'.repeat(dernier.largeur));
    } else if (c === '\x15') { // Ctrl-U: the whole line
      for (const d of ligne) echo('\b \b'.repeat(d.largeur));
      ligne = [];
    } else if (c === '\x04') { // Ctrl-D: what is typed, or the end of the input
      if (ligne.length === 0) finEntree = true;
      else livreLigne();
    } else if (c < ' ' && c !== '\t') {
      ligne.push({ octets, largeur: 2 }); // shown as ^X
      echo('^' + String.fromCharCode(c.charCodeAt(0) + 64));
    } else {
      ligne.push({ octets, largeur: 1 });
      echo(c);
    }
  }
  reveille();
}

terminal.onData(tape);

// At mode 13h the console is hidden: keys are taken from the document.
const touchesSpeciales = {
  Enter: '\r', Backspace: '\x7f', Tab: '\t', Escape: '\x1b',
  ArrowUp: '\x1b[A', ArrowDown: '\x1b[B', ArrowRight: '\x1b[C', ArrowLeft: '\x1b[D',
  Home: '\x1b[H', End: '\x1b[F', Delete: '\x1b[3~', PageUp: '\x1b[5~', PageDown: '\x1b[6~',
};

document.addEventListener('keydown', (e) => {
  if (affichage.hidden || essai.etat !== 'marche') return;
  let donnees = touchesSpeciales[e.key];
  if (donnees === undefined && e.key.length === 1 && !e.altKey && !e.metaKey) {
    donnees = e.key;
    if (e.ctrlKey && /[a-z@\[\\\]^_]/i.test(e.key)) {
      donnees = String.fromCharCode(e.key.toUpperCase().charCodeAt(0) & 0x1f);
    }
  }
  if (donnees === undefined) return; // Shift alone and the like
  e.preventDefault();
  tape(donnees);
});

// ---- The picture: 320x200 pixels of its own on `image`, shown on
// `affichage` at 4:3, enlarged n times with the nearest pixel, then smoothly
// to its size, as the window does.

const contexteImage = image.getContext('2d');
const donneesImage = contexteImage.createImageData(LARGEUR, HAUTEUR);
const agrandie = document.createElement('canvas');
const contexteAgrandie = agrandie.getContext('2d');
const contexteAffichage = affichage.getContext('2d');
let nouvelle = false;
let aRepeindre = false;

function dispose() {
  const boite = document.getElementById('ecran').getBoundingClientRect();
  // The console's 80x25 characters as large as the screen takes them.
  const taille = Math.floor(Math.min((boite.width - 16) / 48, (boite.height - 16) / 30));
  const police = Math.max(8, Math.min(24, taille));
  if (terminal.options.fontSize !== police) terminal.options.fontSize = police;
  let l = boite.width;
  let h = (l * 3) / 4;
  if (h > boite.height) {
    h = boite.height;
    l = (h * 4) / 3;
  }
  affichage.style.width = `${l}px`;
  affichage.style.height = `${h}px`;
  const r = window.devicePixelRatio || 1;
  affichage.width = Math.max(1, Math.round(l * r));
  affichage.height = Math.max(1, Math.round(h * r));
  const n = Math.max(1, Math.ceil(affichage.width / LARGEUR));
  agrandie.width = LARGEUR * n;
  agrandie.height = HAUTEUR * n;
  aRepeindre = true;
}

function peint() {
  contexteAgrandie.imageSmoothingEnabled = false;
  contexteAgrandie.drawImage(image, 0, 0, agrandie.width, agrandie.height);
  contexteAffichage.imageSmoothingEnabled = true;
  contexteAffichage.imageSmoothingQuality = 'low'; // bilinear
  contexteAffichage.drawImage(agrandie, 0, 0, affichage.width, affichage.height);
}

// The newest picture at each of the browser's frames.
function trame() {
  if (nouvelle) {
    contexteImage.putImageData(donneesImage, 0, 0);
    essai.imagesAffichees = essai.images;
    nouvelle = false;
    aRepeindre = true;
  }
  if (aRepeindre && !affichage.hidden) {
    peint();
    aRepeindre = false;
  }
  requestAnimationFrame(trame);
}
requestAnimationFrame(trame);
new ResizeObserver(dispose).observe(document.getElementById('ecran'));
window.addEventListener('resize', dispose);

// ---- The program.

// The console is only made invisible: hidden from the layout, the terminal
// would stop painting its rows.
function montreConsole() {
  affichage.hidden = true;
  console_.classList.remove('cache');
  terminal.focus();
}

// What the program reaches (platform/web/*.cpp and *.js).
const pont = {
  ecrit(fd, octet) {
    versTerminal([octet]);
  },
  debutLecture() {
    ligneLue = false;
  },
  octet() {
    if (ligneLue) return undefined;
    if (livre.length > 0) {
      const o = livre.shift();
      ligneLue = !brut && o === 0x0a;
      return o;
    }
    if (finEntree) {
      finEntree = false;
      return null;
    }
    return undefined;
  },
  entreePrete: () => livre.length > 0 || finEntree,
  attendsEntree(suite) {
    lecteur = suite;
  },
  modeTexte() {
    brut = false;
    echo('\x1b[0m\x1b[H\x1b[2J');
    montreConsole();
  },
  ecranGraphique() {}, // the canvas takes the console's place (canvasOuvre)
  brut(oui) {
    if (oui && !brut) livreLigne(); // what was typed becomes readable at once
    brut = oui;
  },
  toucheEnAttente: () => livre.length > 0 || finEntree,
  canvasOuvre() {
    essai.images = 0;
    essai.imagesAffichees = 0;
    contexteImage.clearRect(0, 0, LARGEUR, HAUTEUR);
    console_.classList.add('cache');
    affichage.hidden = false;
    terminal.blur();
    dispose();
  },
  canvasImage(rgba) {
    donneesImage.data.set(rgba);
    essai.images += 1;
    nouvelle = true;
  },
  canvasFerme() {
    montreConsole();
  },
};

let fini = false; // the program has ended; the page says so once the console shows it

function termine(statut) {
  if (fini) return; // told by quit, then by the ExitStatus it throws
  fini = true;
  lecteur = null;
  // Once the terminal has taken all that the program wrote.
  const bloc = Uint8Array.from(enAttente);
  enAttente = [];
  terminal.write(bloc, () => requestAnimationFrame(() => {
    essai.statut = statut & 0xff;
    essai.etat = 'fini';
    montreConsole();
    etat.textContent = '';
    message.textContent = `Le programme est terminé (statut ${essai.statut}).`;
    fin.hidden = false;
  }));
}

async function demarre() {
  essai.etat = 'chargement';
  fini = false;
  essai.statut = null;
  livre = [];
  ligne = [];
  finEntree = false;
  brut = false;
  lecteur = null;
  fin.hidden = true;
  terminal.reset();
  montreConsole();
  // The end of the program: emscripten 3.1.6 (Debian 12) calls quit; later
  // ones (Debian 13) throw the ExitStatus that the catches below take.
  const module = await creeToupie({
    toupie: pont,
    quit(statut, exception) {
      termine(statut);
      throw exception;
    },
  });
  // Files put in place of the models before the start (for the tests).
  for (const [nom, contenu] of Object.entries(window.toupieEssai?.fichiers ?? {})) {
    module.FS.writeFile(nom, contenu);
  }
  essai.etat = 'marche';
  etat.textContent = '';
  try {
    const retour = await module.ccall('main', 'number', ['number', 'number'], [0, 0], {
      async: true,
    });
    module._exit(retour); // atexit, stdio flushed, then quit
  } catch (e) {
    if (!(e instanceof Object && e.name === 'ExitStatus')) throw e;
    termine(e.status);
  }
}

// A page that cannot load the program, or a program stopped by a fault of
// its own, says so.
function echec(e) {
  essai.etat = 'echec';
  fin.hidden = true;
  etat.textContent = `Le programme n'a pas pu aller au bout : ${e?.message ?? e}`;
  console.error(e);
}

const lance = () => demarre().catch(echec);
document.getElementById('relance').addEventListener('click', lance);
lance();
