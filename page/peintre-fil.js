// The painter in a worker of its own, the screen's canvas transferred to it:
// the page's main thread then makes no frame of its own while the picture
// turns. Each message names one of the painter's calls (peintre.js).
import { creePeintre } from './peintre.js';

let peintre = null;

onmessage = ({ data }) => {
  switch (data.quoi) {
    case 'canvas':
      peintre = creePeintre(data.canvas, (numero) => postMessage({ quoi: 'peinte', numero }));
      break;
    case 'image':
      peintre.image(new Uint8Array(data.tampon), data.numero);
      postMessage({ quoi: 'rendu', tampon: data.tampon }, [data.tampon]); // for the next picture
      break;
    case 'lis':
      postMessage({ quoi: 'lu', id: data.id, lu: peintre.lis() });
      break;
    default:
      peintre[data.quoi](...(data.args ?? []));
  }
};
