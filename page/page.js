// The page around toupie built for the browser: the console (a terminal
// emulator) in text mode, the picture's canvas at mode 13h, and the keyboard.
// The program itself is the same as in a terminal; this is its platform.
import { Manque, binaire, empreinte, empreinteAttendue, module_, texte } from './chargement.js';
import { creeConsole } from './console.js';
import { creeDisposition } from './disposition.js';
import { image } from './image.js';
import { ligne } from './ligne.js';
import { demarre, enMarche, relieProgramme, termine } from './programme.js';
import { creeTouches } from './touches.js';

const elements = Object.fromEntries(
  ['console', 'ecran', 'affichage', 'etat', 'fin', 'message', 'touches', 'relance']
    .map((id) => [id === 'console' ? 'console_' : id, document.getElementById(id)]));

// What tests and figures read (window.toupie): the state of the program,
// its exit status, and the pictures shown; image.js adds lis() (the picture
// on the canvas and the canvas's pixels) and compte() (the pictures shown).
const essai = {
  etat: 'chargement', // 'marche', then 'fini' ('echec': it could not load or run)
  statut: null, // the exit status, 0 to 255, as a process gives it
  images: 0, // pictures the program showed since mode 13h (one a retrace)
  imagesAffichees: 0, // which of them the canvas holds now (its number)
};
window.toupie = essai;

// A page that cannot load the program, or a program stopped by a fault of
// its own, says so.
function echec(e) {
  essai.etat = 'echec';
  elements.fin.hidden = true;
  elements.touches.hidden = true; // nothing reads them
  elements.etat.textContent = e instanceof Manque
    ? `Chargement impossible : ${e.message}.`
    : `Le programme n'a pas pu aller au bout : ${e?.message ?? e}`;
  console.error(e);
}

// The page once all it needs is there.
function page({ Terminal, creeToupie, wasm, donnees, intacte }) {
  const { console_, ecran } = elements;
  const sortie = creeConsole(Terminal, console_, ligne.reveille);
  const { terminal } = sortie;
  ligne.relie(sortie, termine);
  const tape = (donnees) => {
    if (enMarche()) ligne.tape(donnees);
  };
  // Once the program has ended the console takes no key: Tab and Shift+Tab
  // leave it, for "Relancer".
  terminal.attachCustomKeyEventHandler(enMarche);
  terminal.onData(tape);
  const touches = creeTouches(elements, terminal, tape, enMarche);
  image.relie(elements, essai);
  relieProgramme({ console: sortie, touches, elements }, essai, { creeToupie, wasm, donnees, intacte });

  const disposeConsole = creeDisposition(terminal, console_, ecran);
  const dispose = () => {
    disposeConsole();
    image.dispose();
  };
  // #ecran follows the viewport both ways, so this sees every resize and zoom.
  new ResizeObserver(dispose).observe(ecran);
  // A pixel ratio changed alone (the window on another screen) resizes
  // nothing: laid out at the next frame, once the terminal has measured its
  // cell again.
  function surveilleRapport() {
    matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`).addEventListener('change', () => {
      requestAnimationFrame(dispose);
      surveilleRapport();
    }, { once: true });
  }
  surveilleRapport();
  dispose();

  const lance = () => demarre().catch(echec);
  elements.relance.addEventListener('click', lance);
  lance();
}

// All the page needs; the models' file with whether it is the one built
// beside the program (its digest, written at build time).
async function charge() {
  const [{ Terminal }, { default: creeToupie }, wasm, donnees, somme] = await Promise.all([
    module_('xterm.mjs'),
    module_('toupie.js'),
    binaire('toupie.wasm'),
    binaire('toupie.data'),
    texte('toupie.data.sha256'),
  ]);
  const attendue = empreinteAttendue(somme, 'toupie.data');
  const intacte = (await empreinte(donnees)) === attendue;
  return { Terminal, creeToupie, wasm, donnees, intacte };
}

charge().then(page, echec);
