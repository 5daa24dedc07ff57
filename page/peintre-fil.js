// The painter in a worker of its own, the screen's canvas transferred to it:
// the page's main thread then makes no frame of its own while the picture
// turns. Each message names one of the painter's calls (peintre.js); the
// pictures' buffers are moved, not copied, and go back to the page with
// the message of the frame that showed the picture after them.
import { creePeintre } from './peintre.js';

const RENDUS_MAX = 4; // buffers kept at most before they go back, frames or not

let peintre = null;
let rendus = []; // buffers the painter is done with, back to the page with the next frame

function rends(numero) {
  postMessage({ quoi: 'peinte', numero, rendus }, rendus);
  rendus = [];
}

onmessage = ({ data }) => {
  switch (data.quoi) {
    case 'canvas':
      peintre = creePeintre(data.canvas, rends);
      break;
    case 'image':
      rendus.push(peintre.image(data.tampon, data.numero));
      if (rendus.length > RENDUS_MAX) rends(null); // no frame comes (a hidden tab)
      break;
    case 'lis':
      postMessage({ quoi: 'lu', id: data.id, lu: peintre.lis() });
      break;
    default:
      peintre[data.quoi](...(data.args ?? []));
  }
};
