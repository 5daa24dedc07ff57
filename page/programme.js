// The program: its start, what it reaches of the page (platform/web/*.cpp
// and *.js), its end, and its start again.
import { Manque } from './chargement.js';
import { image } from './image.js';
import { ligne } from './ligne.js';

let sortie = null; // the console (console.js)
let touches = null; // the touch buttons (touches.js)
let elements = null; // the page's elements by id
let essai = null; // the state tests read (window.toupie)
let charge = null; // what was loaded: creeToupie, wasm, donnees
let fini = false; // the program has ended; the page says so once the console shows it

// The console is only made invisible: hidden from the layout, the terminal
// would stop painting its rows. On a touch screen the buttons type; the
// on-screen keyboard comes only when the console is touched.
function montreConsole() {
  image.ferme();
  const { console_ } = elements;
  if (console_.classList.contains('cache')) console_.classList.remove('cache');
  if (!touches.tactile()) sortie.terminal.focus();
}

const pont = {
  ecrit(fd, octet) {
    sortie.versTerminal([octet]);
  },
  debutLecture: ligne.debutLecture,
  octet: ligne.octet,
  entreePrete: ligne.lisible,
  attendsEntree: ligne.attendsEntree,
  modeTexte() {
    ligne.modeLigne();
    sortie.echo('\x1b[0m\x1b[H\x1b[2J');
    montreConsole();
  },
  brut: ligne.brut,
  toucheEnAttente: ligne.aLire,
  canvasOuvre() {
    elements.console_.classList.add('cache');
    image.ouvre(); // the console, hidden, keeps its layout
  },
  canvasImage: (rgba) => image.montre(rgba),
  canvasFerme: montreConsole,
};

export function termine(statut) {
  if (fini) return; // told by quit, then by the ExitStatus it throws
  fini = true;
  ligne.arrete();
  touches.actives(false);
  // Once the terminal has taken all that the program wrote.
  sortie.ecrit(() => requestAnimationFrame(() => {
    essai.statut = statut & 0xff;
    essai.etat = 'fini';
    montreConsole();
    elements.etat.textContent = '';
    elements.message.textContent = essai.statut === 0
      ? 'Le programme est terminé.'
      : `Le programme s'est arrêté sur une erreur (statut ${essai.statut}).`;
    elements.fin.hidden = false;
  }));
}

export const enMarche = () => essai.etat === 'marche' && !fini;

function cree() {
  const { creeToupie, wasm, donnees, intacte } = charge;
  return creeToupie({
    toupie: pont,
    wasmBinary: wasm,
    // The models' file, refused when it is not whole or not the one built
    // with the program.
    getPreloadedPackage(nom, attendu) {
      if (donnees.byteLength !== attendu) {
        throw new Manque(`toupie.data est incomplet (${donnees.byteLength} octets sur ${attendu})`);
      }
      if (!intacte) {
        throw new Manque("toupie.data n'est pas celui de cette version (son empreinte SHA-256 " +
          "n'est pas celle de toupie.data.sha256)");
      }
      return donnees.slice(0);
    },
    quit(statut, exception) {
      termine(statut);
      throw exception;
    },
  });
}

export async function demarre() {
  essai.etat = 'chargement';
  fini = false;
  essai.statut = null;
  ligne.remiseAZero();
  elements.fin.hidden = true;
  touches.actives(true);
  sortie.terminal.reset();
  montreConsole();
  const module = await cree();
  // Files put in place of the models before the start (for the tests).
  for (const [nom, contenu] of Object.entries(window.toupieEssai?.fichiers ?? {})) {
    module.FS.writeFile(nom, contenu);
  }
  essai.etat = 'marche';
  elements.etat.textContent = '';
  ligne.repart();
  try {
    const retour = await module.ccall('main', 'number', ['number', 'number'], [0, 0], {
      async: true,
    });
    module._exit(retour); // atexit, stdio flushed, then quit
  } catch (e) {
    if (!(e instanceof Object && e.name === 'ExitStatus')) throw e;
    termine(e.status); // later emscriptens (Debian 13) throw it without calling quit
  }
}

// `parties`: the console, the touches and the elements; `c`: creeToupie,
// wasm and donnees as loaded, and whether donnees has the digest built.
export function relieProgramme(parties, e, c) {
  ({ console: sortie, touches, elements } = parties);
  essai = e;
  charge = c;
}
