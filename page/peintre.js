// What paints the picture on the screen's canvas: the newest picture at
// each frame of the browser, only what changed since the last one shown.
// The same in a worker (peintre-fil.js, the canvas transferred there) or,
// where a browser cannot, in the page itself: one painter a thread.
import { LARGEUR, HAUTEUR, agrandissement, agrandit } from './echelle.js';

const NOIR = 0xff000000 | 0; // R, G, B 0 and A 255, as the canvas's bytes read in 32 bits

let canvas = null; // the screen's canvas, here or moved to a worker
let contexte = null;
let peinte = null; // told the number of each picture once it is on the canvas
let tampon = new ArrayBuffer(LARGEUR * HAUTEUR * 4); // the newest picture, kept as given
let source = new Int32Array(tampon);
const precedente = new Int32Array(LARGEUR * HAUTEUR); // the one on the canvas
let toutARefaire = true;
let aPeindre = false;
let prevue = false; // a frame of the browser is asked for
let visible = false;
let grande = null; // the screen's pixels
let g = null; // their scaling tables (echelle.js)
let numero = 0; // of the newest picture
let montree = 0; // of the one on the canvas
let peintes = 0; // pictures shown
let pasMax = 0; // the largest step between two pictures shown, since asked

function trame() {
  prevue = false;
  if (!aPeindre || !visible || g === null) return;
  aPeindre = false;
  const r = agrandit(g, source, toutARefaire ? null : precedente);
  toutARefaire = false;
  if (r !== null) {
    precedente.set(source);
    // Nothing when no pixel of the screen comes from what changed.
    if (r.x0 <= r.x1 && r.y0 <= r.y1) {
      contexte.putImageData(grande, 0, 0, r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1);
    }
  }
  if (montree === numero) return;
  ++peintes;
  if (montree !== 0) pasMax = Math.max(pasMax, numero - montree);
  peinte((montree = numero));
}

// Only asked for when there is something to paint: an idle page leaves
// the browser asleep.
function demande() {
  aPeindre = true;
  if (prevue) return;
  prevue = true;
  requestAnimationFrame(trame);
}

export const peintre = {
  // The program's picture `n`, 320x200 RGBA, in a buffer that is now the
  // painter's; gives back the one it had.
  image(nouveau, n) {
    const ancien = tampon;
    tampon = nouveau;
    source = new Int32Array(tampon);
    numero = n;
    demande();
    return ancien;
  },
  // The screen's pixels the canvas covers.
  taille(largeur, hauteur) {
    if (g === null || canvas.width !== largeur || canvas.height !== hauteur) {
      canvas.width = largeur;
      canvas.height = hauteur;
      grande = contexte.createImageData(largeur, hauteur);
      g = agrandissement(largeur, hauteur, grande.data);
      toutARefaire = true;
    }
    demande();
  },
  // Mode 13h set: the screen black until the first picture.
  ouvre() {
    source.fill(NOIR);
    numero = montree = 0;
    visible = true;
    toutARefaire = true;
    demande();
  },
  ferme() {
    visible = false;
  },
  // For figures: the pictures shown, the largest step since the last call.
  compte() {
    const c = { peintes, pasMax };
    pasMax = 0;
    return c;
  },
  // For tests: the picture on the canvas (its number and its 320x200
  // pixels) and the canvas's own pixels.
  lis() {
    return {
      numero: montree,
      source: new Uint8ClampedArray(precedente.buffer.slice(0)),
      largeur: canvas.width,
      hauteur: canvas.height,
      ecran: contexte.getImageData(0, 0, canvas.width, canvas.height).data,
    };
  },
  // `c`: the canvas; `p(numero)`: told once the picture so numbered is on it.
  relie(c, p) {
    canvas = c;
    contexte = canvas.getContext('2d', { alpha: false });
    peinte = p;
  },
};
