// Standard input: a terminal's line discipline. In line mode, typed
// characters echo, Backspace erases, Enter delivers the line; in raw mode
// each key is delivered at once, without echo. Enter gives '\n' in both.
// As the kernel's, a line holds at most 4095 bytes and its end: what is
// typed past that is dropped.
import { file, ajoute, retire, taille, vide } from './file.js';

const LIGNE_MAX = 4095;
const RESPIRATION = 8; // ms of the program's work between two hands back to the browser

const efface = (largeur) => '\b \b'.repeat(largeur);

let sortie = null;
let termine = null;

const livre = file(); // bytes delivered, waiting for a read
// The line being typed: its bytes, and for each character its bytes and
// the columns its echo took.
const saisie = { octets: new Uint8Array(LIGNE_MAX + 1), n: 0,
  tailles: new Uint8Array(LIGNE_MAX + 1), largeurs: new Uint8Array(LIGNE_MAX + 1), caracteres: 0 };
let finEntree = false; // Ctrl-D on an empty line: the next read gets the end
let brut = false;
let lecteur = null; // the read waiting for bytes
let ligneLue = false; // in line mode a read ends with its line's '\n'
let reprise = 0; // when the program last took the page from the browser
let reveilPrevu = false;
const encodeur = new TextEncoder();

// Bytes or the end of the input for the next read.
const aLire = () => taille(livre) > 0 || finEntree;

function reveille() {
  if (lecteur === null || !aLire() || sortie.enRetard()) return;
  const l = lecteur;
  lecteur = null;
  reprise = performance.now();
  try {
    l();
  } catch (e) {
    if (!(e instanceof Object && e.name === 'ExitStatus')) throw e;
    termine(e.status); // exit() in the program, as emscripten 3.1.69 reports it
  }
}

// A read put off only for the browser's sake is taken up at its next task.
function reveilPlusTard() {
  if (reveilPrevu) return;
  reveilPrevu = true;
  setTimeout(() => {
    reveilPrevu = false;
    reveille();
  }, 0);
}

function videLigne() {
  saisie.n = 0;
  saisie.caracteres = 0;
}

function livreLigne() {
  ajoute(livre, saisie.octets.subarray(0, saisie.n));
  videLigne();
}

// A character onto the line, unless it is full (the line's end always fits).
// A lone surrogate becomes U+FFFD, as in raw mode. ASCII, most of what is
// typed or pasted, is put as it is: the encoder costs a microsecond a call.
function metsDansLigne(point, largeur) {
  const place = point === 0x0a ? LIGNE_MAX + 1 : LIGNE_MAX;
  if (saisie.n >= place) return false;
  let longueur = 1;
  if (point < 0x80) {
    saisie.octets[saisie.n] = point;
  } else {
    const { read, written } = encodeur.encodeInto(String.fromCodePoint(point),
      saisie.octets.subarray(saisie.n, place)); // nothing written when it does not fit
    if (read === 0) return false;
    longueur = written;
  }
  saisie.n += longueur;
  saisie.tailles[saisie.caracteres] = longueur;
  saisie.largeurs[saisie.caracteres++] = largeur;
  return true;
}

// One typed character in line mode; its echo pushed onto `echo`.
function edite(point, echo) {
  if (point === 0x0a) {
    metsDansLigne(point, 0);
    echo.push('\n');
    livreLigne();
  } else if (point === 0x7f || point === 0x08) {
    if (saisie.caracteres > 0) {
      --saisie.caracteres;
      saisie.n -= saisie.tailles[saisie.caracteres];
      echo.push(efface(saisie.largeurs[saisie.caracteres]));
    }
  } else if (point === 0x15) { // Ctrl-U: the whole line
    for (let c = 0; c < saisie.caracteres; ++c) echo.push(efface(saisie.largeurs[c]));
    videLigne();
  } else if (point === 0x04) { // Ctrl-D: what is typed, or the end of the input
    if (saisie.caracteres === 0) finEntree = true;
    else livreLigne();
  } else if (point < 0x20 && point !== 0x09) {
    if (metsDansLigne(point, 2)) echo.push('^' + String.fromCharCode(point + 64)); // shown as ^X
  } else if (metsDansLigne(point, 1)) {
    echo.push(String.fromCodePoint(point));
  }
}

// What the keyboard gives, as a terminal's input.
function tape(donnees) {
  if (brut) {
    ajoute(livre, encodeur.encode(donnees.replace(/\r/g, '\n')));
  } else {
    const echo = []; // the echo of it all, written once
    for (let i = 0; i < donnees.length;) {
      const point = donnees.codePointAt(i);
      i += point > 0xffff ? 2 : 1;
      edite(point === 0x0d ? 0x0a : point, echo);
    }
    sortie.echo(echo.join(''));
  }
  reprise = performance.now();
  reveille();
}

// What the program's reads reach (platform/web/flux.js and entree.js).
export const ligne = {
  tape,
  reveille,
  aLire,
  debutLecture() {
    ligneLue = false;
  },
  octet() {
    if (ligneLue) return undefined;
    if (taille(livre) > 0) {
      const o = retire(livre);
      ligneLue = !brut && o === 0x0a;
      return o;
    }
    if (finEntree) {
      finEntree = false;
      return null;
    }
    return undefined;
  },
  // Whether a read may go on now: there are bytes, the terminal keeps up
  // with the output, and the program has not had the page too long.
  lisible() {
    return aLire() && !sortie.enRetard() && performance.now() - reprise < RESPIRATION;
  },
  attendsEntree(suite) {
    lecteur = suite;
    if (aLire()) reveilPlusTard();
  },
  brut(oui) {
    if (oui && !brut) livreLigne(); // what was typed becomes readable at once
    brut = oui;
  },
  modeLigne() {
    brut = false;
  },
  // A new start: nothing typed, nothing waiting.
  remiseAZero() {
    vide(livre);
    videLigne();
    finEntree = false;
    brut = false;
    lecteur = null;
  },
  arrete() {
    lecteur = null;
  },
  repart() {
    reprise = performance.now();
  },
  // `s`: the console (echo, enRetard); `t(statut)`: the program exited
  // inside a read taken up again.
  relie(s, t) {
    sortie = s;
    termine = t;
  },
};
