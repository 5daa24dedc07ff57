// The keys that do not go through the console: the keyboard while the
// picture is shown, a touch or a click, and on a touch screen the six
// answers and Enter as buttons.

const TOUCHES_SPECIALES = {
  Enter: '\r', Backspace: '\x7f', Tab: '\t', Escape: '\x1b',
  ArrowUp: '\x1b[A', ArrowDown: '\x1b[B', ArrowRight: '\x1b[C', ArrowLeft: '\x1b[D',
  Home: '\x1b[H', End: '\x1b[F', Delete: '\x1b[3~', PageUp: '\x1b[5~', PageDown: '\x1b[6~',
};

// What a key gives the program, or undefined (Shift alone and the like).
function donneesDe(e) {
  const donnees = TOUCHES_SPECIALES[e.key];
  if (donnees !== undefined || e.key.length !== 1 || e.altKey || e.metaKey) return donnees;
  if (e.ctrlKey && /[a-z@\[\\\]^_]/i.test(e.key)) {
    return String.fromCharCode(e.key.toUpperCase().charCodeAt(0) & 0x1f);
  }
  return e.key;
}

// `tape(donnees)`: to the program, while it runs; `enMarche()`: whether it
// runs; `terminal`: the console, given the keyboard back.
export function creeTouches({ console_, affichage, touches }, terminal, tape, enMarche) {
  // At mode 13h the console is hidden: keys are taken from the document.
  document.addEventListener('keydown', (e) => {
    if (affichage.hidden || !enMarche()) return;
    const donnees = donneesDe(e);
    if (donnees === undefined) return;
    e.preventDefault();
    tape(donnees);
  });

  // A touch or a click on the picture is a key; anywhere else on the page it
  // gives the keyboard back to the console.
  document.addEventListener('pointerdown', (e) => {
    if (!enMarche() || e.target.closest('button, a')) return;
    if (!affichage.hidden) {
      e.preventDefault();
      tape('\r');
    } else if (!console_.contains(e.target)) {
      e.preventDefault();
      terminal.focus();
    }
  });

  // The buttons only on a touch screen, and only while the program reads
  // them: once it has ended they would do nothing.
  const tactile = matchMedia('(pointer: coarse)');
  let actives = true;
  function montre() {
    document.body.classList.toggle('au-toucher', tactile.matches);
    touches.hidden = !tactile.matches || !actives;
  }
  montre();
  tactile.addEventListener('change', montre);
  touches.addEventListener('pointerdown', (e) => e.preventDefault()); // the focus stays where it is
  touches.addEventListener('click', (e) => {
    const bouton = e.target.closest('button');
    if (bouton) tape(bouton.dataset.touche);
  });
  return {
    tactile: () => tactile.matches,
    actives(oui) {
      actives = oui;
      montre();
    },
  };
}
