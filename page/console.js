// The console in text mode: a terminal emulator of 80x25, and the program's
// standard output and error as one ordered stream of bytes to it.
import { faisClignoter } from './curseur.js';
import { file, ajoute, vide } from './file.js';

export const COLONNES = 80;
export const LIGNES = 25;

const EN_VOL_MAX = 256 * 1024; // past that, the program's reads wait for it, as a tty's writes would
// In pieces: the terminal hands the page back to the browser between two.
const MORCEAU = 32 * 1024;

// `apres`: called each time the terminal has shown a piece.
export function creeConsole(Terminal, element, apres) {
  const terminal = new Terminal({
    cols: COLONNES,
    rows: LIGNES,
    convertEol: true, // the terminal's own "\n" to "\r\n", as a tty's output does
    cursorBlink: false, // blinked by curseur.js
    scrollback: 0,
    fontFamily: 'monospace',
    fontSize: 16,
    theme: { background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa' },
  });
  terminal.open(element);
  faisClignoter(terminal, element);

  const enAttente = file();
  let ecriturePrevue = false;
  let enVol = 0; // bytes given to the terminal that it has not yet shown

  function ecrit(suite) {
    const bloc = vide(enAttente);
    for (let debut = 0; debut < bloc.length || debut === 0; debut += MORCEAU) {
      const morceau = bloc.subarray(debut, debut + MORCEAU);
      const dernier = debut + MORCEAU >= bloc.length;
      enVol += morceau.length;
      terminal.write(morceau, () => {
        enVol -= morceau.length;
        if (dernier && suite) suite();
        apres();
      });
    }
  }

  function versTerminal(octets) {
    ajoute(enAttente, octets);
    if (!ecriturePrevue) {
      ecriturePrevue = true;
      queueMicrotask(() => {
        ecriturePrevue = false;
        ecrit();
      });
    }
  }

  const encodeur = new TextEncoder();
  return {
    terminal,
    versTerminal,
    // What is waiting, written now; `suite` once the terminal has shown it.
    ecrit,
    echo(texte) {
      if (texte !== '') versTerminal(encodeur.encode(texte));
    },
    enRetard: () => enVol > EN_VOL_MAX,
  };
}
