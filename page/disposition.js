// The console's size: its characters as large as the screen takes them
// (from the cell the terminal measures at its font), every row inside. When
// 80 columns would be smaller than the readable size, only the columns in use
// are shown (at least 40), as large as they fit.
import { COLONNES, LIGNES } from './console.js';

const POLICE_MIN = 12;
const POLICE_MAX = 24;
const COLONNES_MIN = 40;
const MARGE = 8; // the console's padding (page.css)

// Gives the layout to call when the screen's room may have changed.
export function creeDisposition(terminal, console_, ecran) {
  const ecranTerminal = console_.querySelector('.xterm-screen');
  let colonnesMontrees = COLONNES;
  let disposee = null; // the room and pixel ratio the console was last laid out for

  function cellule() {
    const b = ecranTerminal.getBoundingClientRect();
    return { largeur: b.width / COLONNES, hauteur: b.height / LIGNES };
  }

  function colonnesUtilisees() {
    const tampon = terminal.buffer.active;
    let n = tampon.cursorX + 1;
    for (let y = 0; y < LIGNES; ++y) {
      const l = tampon.getLine(tampon.viewportY + y);
      if (l) n = Math.max(n, l.translateToString(true).length);
    }
    return Math.min(COLONNES, Math.max(COLONNES_MIN, n));
  }

  // The largest font whose cell puts the columns shown and every row inside;
  // the measured cell is not exactly proportional to the font.
  function police(largeur, hauteur, depart) {
    const regle = (p) => {
      if (terminal.options.fontSize !== p) terminal.options.fontSize = p;
      return cellule();
    };
    const dehors = (c) => c.largeur * colonnesMontrees > largeur || c.hauteur * LIGNES > hauteur;
    let p = depart;
    let c = regle(p);
    while (dehors(c) && p > 1) c = regle(--p);
    while (p < POLICE_MAX) {
      const plus = regle(p + 1);
      if (dehors(plus)) return regle(p);
      c = plus;
      ++p;
    }
    return c;
  }

  function dispose() {
    const boite = ecran.getBoundingClientRect();
    const largeur = boite.width - 2 * MARGE;
    const hauteur = boite.height - 2 * MARGE;
    if (largeur <= 0 || hauteur <= 0) return;
    // The same room and the same columns to show: the font is already right.
    const rapport = window.devicePixelRatio || 1;
    if (disposee !== null && disposee.largeur === largeur && disposee.hauteur === hauteur &&
      disposee.rapport === rapport &&
      (colonnesMontrees === COLONNES || colonnesUtilisees() === colonnesMontrees)) return;
    disposee = { largeur, hauteur, rapport };
    const c = cellule();
    const parLargeur = c.largeur / terminal.options.fontSize;
    const parHauteur = c.hauteur / terminal.options.fontSize;
    const pour = (colonnes) => Math.floor(Math.min(largeur / (colonnes * parLargeur),
      hauteur / (LIGNES * parHauteur)));
    colonnesMontrees = pour(COLONNES) >= POLICE_MIN ? COLONNES : colonnesUtilisees();
    const finale = police(largeur, hauteur, Math.max(1, Math.min(POLICE_MAX, pour(colonnesMontrees))));
    console_.style.width = colonnesMontrees < COLONNES ? `${finale.largeur * colonnesMontrees}px` : '';
  }

  // On a narrow screen the columns in use change with what is written.
  terminal.onWriteParsed(() => {
    if (colonnesMontrees < COLONNES && colonnesUtilisees() !== colonnesMontrees) dispose();
  });
  return dispose;
}
