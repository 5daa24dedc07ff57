// The painter in a worker of its own, the screen's canvas transferred to it:
// the page's main thread then makes no frame of its own while the picture
// turns. Each message names one of the painter's calls (peintre.js); the
// pictures' buffers are moved, not copied, and go back to the page a few at
// a time, with the number of the picture last shown: one message for every
// few frames, not one a frame.
import { peintre } from './peintre.js';

const RENDUS_MAX = 4; // buffers kept before they go back
const DELAI = 50; // ms at most before the number of the picture shown is told

let rendus = []; // buffers the painter is done with
let montree = null; // the number of the picture shown, not yet told
let prevu = null; // the timer that tells it

function rends() {
  clearTimeout(prevu);
  prevu = null;
  postMessage({ quoi: 'peinte', numero: montree, rendus }, rendus);
  rendus = [];
  montree = null;
}

function peinte(numero) {
  montree = numero;
  if (rendus.length >= RENDUS_MAX) rends();
  else if (prevu === null) prevu = setTimeout(rends, DELAI);
}

onmessage = ({ data }) => {
  switch (data.quoi) {
    case 'canvas':
      peintre.relie(data.canvas, peinte);
      break;
    case 'image':
      rendus.push(peintre.image(data.tampon, data.numero));
      if (rendus.length > 2 * RENDUS_MAX) rends(); // no frame comes (a hidden tab)
      break;
    case 'question': // lis or compte, for tests and figures
      postMessage({ quoi: 'reponse', id: data.id, reponse: peintre[data.appel]() });
      break;
    default:
      peintre[data.quoi](...(data.args ?? []));
  }
};
