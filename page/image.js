// The picture: shown on `affichage` at 4:3, as the window shows it, by the
// scaling rule of echelle.js, painted by peintre.js in a worker where the
// browser can move the canvas there, else in the page.
import { LARGEUR, HAUTEUR } from './echelle.js';
import { peintre as peintreIci } from './peintre.js';

let affichage = null; // the picture as shown
let ecran = null; // the room it is shown in
let essai = null; // the figures tests read (images, imagesAffichees)
let peintre = null; // peintre.js's calls, here or in the worker
const libres = []; // buffers for pictures, given back by the painter
const questions = new Map(); // the tests' questions waiting for the worker's answer
let posees = 0;

// The painter in its worker: each call a message; the pictures' buffers
// are moved there and back, not copied.
function peintreAilleurs() {
  const fil = new Worker(new URL('./peintre-fil.js', import.meta.url), { type: 'module' });
  const canvas = affichage.transferControlToOffscreen();
  fil.postMessage({ quoi: 'canvas', canvas }, [canvas]);
  fil.onmessage = ({ data }) => {
    if (data.quoi === 'peinte') {
      if (data.numero !== null) essai.imagesAffichees = data.numero;
      libres.push(...data.rendus);
    } else if (data.quoi === 'reponse') {
      questions.get(data.id)(data.reponse);
      questions.delete(data.id);
    }
  };
  const appel = (quoi) => (...args) => fil.postMessage({ quoi, args });
  const question = (appel) => new Promise((fin) => {
    questions.set(++posees, fin);
    fil.postMessage({ quoi: 'question', appel, id: posees });
  });
  return {
    image(tampon, numero) {
      fil.postMessage({ quoi: 'image', tampon, numero }, [tampon]);
    },
    taille: appel('taille'),
    ouvre: appel('ouvre'),
    ferme: appel('ferme'),
    lis: () => question('lis'),
    compte: () => question('compte'),
  };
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
  peintre.taille(largeur, hauteur);
}

export const image = {
  dispose,
  ouvre() {
    essai.images = 0;
    essai.imagesAffichees = 0;
    affichage.hidden = false;
    peintre.ouvre();
    dispose();
  },
  montre(rgba) {
    essai.images += 1;
    const tampon = libres.pop() ?? new ArrayBuffer(LARGEUR * HAUTEUR * 4);
    new Uint8Array(tampon).set(rgba);
    const rendu = peintre.image(tampon, essai.images); // nothing back from the worker yet
    if (rendu) libres.push(rendu);
  },
  ferme() {
    if (affichage.hidden) return;
    affichage.hidden = true;
    peintre.ferme();
  },
  relie(elements, e) {
    ({ affichage, ecran } = elements);
    essai = e;
    if ('transferControlToOffscreen' in affichage && typeof Worker === 'function') {
      peintre = peintreAilleurs();
    } else {
      peintre = peintreIci;
      peintre.relie(affichage, (numero) => (essai.imagesAffichees = numero));
    }
    // For tests: the picture on the canvas and the canvas's pixels; for
    // figures: the pictures shown.
    essai.lis = async () => peintre.lis();
    essai.compte = async () => peintre.compte();
  },
};
