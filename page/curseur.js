// The console's cursor, blinking. xterm.js's own blink is a CSS animation
// that costs a style recalc and a paint at every frame of the browser; here
// the cursor changes twice a second, with the same look: on for half a
// second, then off (its character in the cursor's colour, page.css), and on
// again at once when it moves or its row is written.

const DEMI_PERIODE = 500; // ms

export function faisClignoter(terminal, console_) {
  let minuterie = null;
  let eteint = false;
  const pose = (oui) => {
    if (oui === eteint) return;
    eteint = oui;
    console_.classList.toggle('curseur-eteint', oui);
  };
  function arrete() {
    clearInterval(minuterie);
    minuterie = null;
    pose(false);
  }
  // Only while the console has the keyboard: elsewhere its cursor is an
  // outline that does not blink.
  function repart() {
    arrete();
    if (document.activeElement !== terminal.textarea) return;
    minuterie = setInterval(() => pose(!eteint), DEMI_PERIODE);
  }
  terminal.textarea.addEventListener('focus', repart);
  terminal.textarea.addEventListener('blur', arrete);
  terminal.onRender(({ start, end }) => {
    const y = terminal.buffer.active.cursorY;
    if (minuterie !== null && start <= y && y <= end) repart();
  });
  if (document.activeElement === terminal.textarea) repart();
}
