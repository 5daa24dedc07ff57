// The picture: 320x200 pixels of its own on `image`, shown on `affichage`
// at 4:3, as the window shows it, by the scaling rule of echelle.js.
import { LARGEUR, HAUTEUR, agrandissement, agrandit } from './echelle.js';

let canvasImage = null; // the picture's own pixels
let affichage = null; // the picture as shown
let ecran = null; // the room it is shown in
let essai = null; // the figures tests read (images, imagesAffichees)
let contexteImage = null;
let donneesImage = null;
let source = null; // the picture's pixels, 32 bits each
let contexteAffichage = null;
// Only what changed since the last picture shown is computed again and
// put on the canvas (the picture's background mostly stays as it was).
const precedente = new Int32Array(LARGEUR * HAUTEUR);
let toutARefaire = true;
let nouvelle = false;
let aRepeindre = false;
let tramePrevue = false; // a frame of the browser is asked for
let grande = null; // the screen's pixels
let g = null; // their scaling tables (echelle.js)

function peint() {
  const r = agrandit(g, source, toutARefaire ? null : precedente);
  toutARefaire = false;
  if (r === null) return;
  precedente.set(source);
  contexteAffichage.putImageData(grande, 0, 0, r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1);
}

function trame() {
  tramePrevue = false;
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
}

// The newest picture at the browser's next frame. Only asked for when
// there is something to paint: an idle page leaves the browser asleep.
function demandeTrame() {
  if (tramePrevue) return;
  tramePrevue = true;
  requestAnimationFrame(trame);
}

// As large as the screen takes it at 4:3, in whole pixels of the screen,
// so that the canvas is shown as it is.
function dispose() {
  const boite = ecran.getBoundingClientRect();
  let l = boite.width;
  let h = (l * 3) / 4;
  if (h > boite.height) {
    h = boite.height;
    l = (h * 4) / 3;
  }
  const r = window.devicePixelRatio || 1;
  const largeur = Math.max(1, Math.floor(l * r));
  const hauteur = Math.max(1, Math.floor(h * r));
  affichage.style.width = `${largeur / r}px`;
  affichage.style.height = `${hauteur / r}px`;
  if (grande === null || affichage.width !== largeur || affichage.height !== hauteur) {
    affichage.width = largeur;
    affichage.height = hauteur;
    grande = contexteAffichage.createImageData(largeur, hauteur);
    g = agrandissement(largeur, hauteur, grande.data);
    toutARefaire = true;
  }
  aRepeindre = true;
  demandeTrame();
}

export const image = {
  dispose,
  ouvre() {
    essai.images = 0;
    essai.imagesAffichees = 0;
    contexteImage.clearRect(0, 0, LARGEUR, HAUTEUR);
    affichage.hidden = false;
    dispose();
  },
  montre(rgba) {
    donneesImage.data.set(rgba);
    essai.images += 1;
    nouvelle = true;
    demandeTrame();
  },
  ferme() {
    if (!affichage.hidden) affichage.hidden = true;
  },
  relie(elements, e) {
    ({ image: canvasImage, affichage, ecran } = elements);
    essai = e;
    contexteImage = canvasImage.getContext('2d');
    donneesImage = contexteImage.createImageData(LARGEUR, HAUTEUR);
    source = new Int32Array(donneesImage.data.buffer);
    contexteAffichage = affichage.getContext('2d', { alpha: false });
  },
};
