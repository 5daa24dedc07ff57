// The page around toupie built for the browser: the console (a terminal
// emulator) in text mode, the picture's canvas at mode 13h, and the keyboard.
// The program itself is the same as in a terminal; this is its platform.

const LARGEUR = 320;
const HAUTEUR = 200;
const COLONNES = 80;
const LIGNES = 25;

const console_ = document.getElementById('console');
const ecran = document.getElementById('ecran');
const affichage = document.getElementById('affichage');
const image = document.getElementById('image');
const etat = document.getElementById('etat');
const fin = document.getElementById('fin');
const message = document.getElementById('message');
const touches = document.getElementById('touches');

// What tests and figures read (window.toupie): the state of the program,
// its exit status, and the pictures shown.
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
  fin.hidden = true;
  etat.textContent = e instanceof Manque
    ? `Chargement impossible : ${e.message}.`
    : `Le programme n'a pas pu aller au bout : ${e?.message ?? e}`;
  console.error(e);
}

// ---- What the page needs from its server, each said by name when it fails.

class Manque extends Error {}

async function reponse(nom, init) {
  let r;
  try {
    r = await fetch(nom, init);
  } catch (e) {
    throw new Manque(`${nom} n'a pas été reçu (${e.message})`);
  }
  if (!r.ok) {
    throw new Manque(`${nom} n'a pas été reçu (${r.status}${r.statusText ? ' ' + r.statusText : ''})`);
  }
  return r;
}

// A module that does not load: the server's answer for it says why.
async function module_(nom) {
  try {
    return await import(`./${nom}`);
  } catch (e) {
    await reponse(nom, { method: 'HEAD', cache: 'no-store' });
    throw new Manque(`${nom} n'a pas pu être lu (${e.message})`);
  }
}

const binaire = async (nom) => (await reponse(nom)).arrayBuffer();

let charge = null;
try {
  charge = await Promise.all([
    module_('xterm.mjs'),
    module_('toupie.js'),
    binaire('toupie.wasm'),
    binaire('toupie.data'),
  ]);
} catch (e) {
  echec(e);
}
if (charge) {
  const [{ Terminal }, { default: creeToupie }, wasm, donnees] = charge;
  page(Terminal, creeToupie, wasm, donnees);
}

// The page once all it needs is there.
function page(Terminal, creeToupie, wasm, donnees) {
  const terminal = new Terminal({
    cols: COLONNES,
    rows: LIGNES,
    convertEol: true, // the terminal's own "\n" to "\r\n", as a tty's output does
    cursorBlink: true,
    scrollback: 0,
    fontFamily: 'monospace',
    fontSize: 16,
    theme: { background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa' },
  });
  terminal.open(console_);
  const ecranTerminal = console_.querySelector('.xterm-screen');

  // Once the program has ended the console takes no key: Tab and Shift+Tab
  // leave it, for "Relancer".
  terminal.attachCustomKeyEventHandler(() => essai.etat === 'marche' && !fini);

  // ---- A queue of bytes, read from its head: each byte taken in constant
  // time, whatever was put in at once.

  function file() {
    return { octets: new Uint8Array(4096), tete: 0, queue: 0 };
  }

  const taille = (f) => f.queue - f.tete;

  function ajoute(f, octets) {
    const n = octets.length;
    if (f.queue + n > f.octets.length) {
      const reste = taille(f);
      if (reste + n <= f.octets.length / 2) {
        f.octets.copyWithin(0, f.tete, f.queue);
      } else {
        let l = f.octets.length;
        while (l < (reste + n) * 2) l *= 2;
        const plus = new Uint8Array(l);
        plus.set(f.octets.subarray(f.tete, f.queue));
        f.octets = plus;
      }
      f.tete = 0;
      f.queue = reste;
    }
    f.octets.set(octets, f.queue);
    f.queue += n;
  }

  function retire(f) {
    const o = f.octets[f.tete++];
    if (f.tete === f.queue) f.tete = f.queue = 0;
    return o;
  }

  function vide(f) {
    const tout = f.octets.slice(f.tete, f.queue);
    f.tete = f.queue = 0;
    return tout;
  }

  // ---- Standard output and error: one ordered stream of bytes to the terminal.

  const enAttente = file();
  let ecriturePrevue = false;
  let enVol = 0; // bytes given to the terminal that it has not yet shown
  const EN_VOL_MAX = 256 * 1024; // past that, the program's reads wait for it, as a tty's writes would

  // In pieces: the terminal hands the page back to the browser between two.
  const MORCEAU = 32 * 1024;

  function ecritTerminal(suite) {
    const bloc = vide(enAttente);
    for (let debut = 0; debut < bloc.length || debut === 0; debut += MORCEAU) {
      const morceau = bloc.subarray(debut, debut + MORCEAU);
      const dernier = debut + MORCEAU >= bloc.length;
      enVol += morceau.length;
      terminal.write(morceau, () => {
        enVol -= morceau.length;
        if (dernier && suite) suite();
        reveille();
      });
    }
  }

  function versTerminal(octets) {
    ajoute(enAttente, octets);
    if (!ecriturePrevue) {
      ecriturePrevue = true;
      queueMicrotask(() => {
        ecriturePrevue = false;
        ecritTerminal();
      });
    }
  }

  const encodeur = new TextEncoder();
  const echo = (texte) => {
    if (texte !== '') versTerminal(encodeur.encode(texte));
  };

  // ---- Standard input: a terminal's line discipline. In line mode, typed
  // characters echo, Backspace erases, Enter delivers the line; in raw mode
  // each key is delivered at once, without echo. Enter gives '\n' in both.
  // As the kernel's, a line holds at most 4095 bytes and its end: what is
  // typed past that is dropped.

  const LIGNE_MAX = 4095;
  const RESPIRATION = 8; // ms of the program's work between two hands back to the browser

  const livre = file(); // bytes delivered, waiting for a read
  // The line being typed: its bytes, and for each character its bytes and
  // the columns its echo took.
  const ligne = { octets: new Uint8Array(LIGNE_MAX + 1), n: 0,
    tailles: new Uint8Array(LIGNE_MAX + 1), largeurs: new Uint8Array(LIGNE_MAX + 1), caracteres: 0 };
  let finEntree = false; // Ctrl-D on an empty line: the next read gets the end
  let brut = false;
  let lecteur = null; // the read waiting for bytes
  let ligneLue = false; // in line mode a read ends with its line's '\n'
  let reprise = 0; // when the program last took the page from the browser
  let reveilPrevu = false;

  // Bytes or the end of the input for the next read.
  const aLire = () => taille(livre) > 0 || finEntree;

  // Whether a read may go on now: there are bytes, the terminal keeps up with
  // the output, and the program has not had the page too long.
  function lisible() {
    return aLire() && enVol <= EN_VOL_MAX &&
      performance.now() - reprise < RESPIRATION;
  }

  function reveille() {
    if (lecteur === null || !aLire() || enVol > EN_VOL_MAX) return;
    const l = lecteur;
    lecteur = null;
    reprise = performance.now();
    try {
      l();
    } catch (e) {
      if (!(e instanceof Object && e.name === 'ExitStatus')) throw e;
      termine(e.status); // exit() in the program, as emscripten 3.1.69 reports it
    }
  }

  // A read put off only for the browser's sake is taken up at its next task.
  function reveilPlusTard() {
    if (reveilPrevu) return;
    reveilPrevu = true;
    setTimeout(() => {
      reveilPrevu = false;
      reveille();
    }, 0);
  }

  function videLigne() {
    ligne.n = 0;
    ligne.caracteres = 0;
  }

  function livreLigne() {
    ajoute(livre, ligne.octets.subarray(0, ligne.n));
    videLigne();
  }

  // A character onto the line, unless it is full (the line's end always fits).
  // A lone surrogate becomes U+FFFD, as in raw mode. ASCII, most of what is
  // typed or pasted, is put as it is: the encoder costs a microsecond a call.
  function metsDansLigne(point, largeur) {
    const place = point === 0x0a ? LIGNE_MAX + 1 : LIGNE_MAX;
    if (ligne.n >= place) return false;
    let longueur = 1;
    if (point < 0x80) {
      ligne.octets[ligne.n] = point;
    } else {
      const { read, written } = encodeur.encodeInto(String.fromCodePoint(point),
        ligne.octets.subarray(ligne.n, place)); // nothing written when it does not fit
      if (read === 0) return false;
      longueur = written;
    }
    ligne.n += longueur;
    ligne.tailles[ligne.caracteres] = longueur;
    ligne.largeurs[ligne.caracteres++] = largeur;
    return true;
  }

  const efface = (largeur) => '\b \b'.repeat(largeur);

  function tape(donnees) {
    if (essai.etat !== 'marche' || fini) return;
    if (brut) {
      ajoute(livre, encodeur.encode(donnees.replace(/\r/g, '\n')));
    } else {
      const sortie = []; // the echo of it all, written once
      for (let i = 0; i < donnees.length;) {
        let point = donnees.codePointAt(i);
        i += point > 0xffff ? 2 : 1;
        if (point === 0x0d) point = 0x0a;
        if (point === 0x0a) {
          metsDansLigne(point, 0);
          sortie.push('\n');
          livreLigne();
        } else if (point === 0x7f || point === 0x08) {
          if (ligne.caracteres > 0) {
            --ligne.caracteres;
            ligne.n -= ligne.tailles[ligne.caracteres];
            sortie.push(efface(ligne.largeurs[ligne.caracteres]));
          }
        } else if (point === 0x15) { // Ctrl-U: the whole line
          for (let c = 0; c < ligne.caracteres; ++c) sortie.push(efface(ligne.largeurs[c]));
          videLigne();
        } else if (point === 0x04) { // Ctrl-D: what is typed, or the end of the input
          if (ligne.caracteres === 0) finEntree = true;
          else livreLigne();
        } else if (point < 0x20 && point !== 0x09) {
          if (metsDansLigne(point, 2)) sortie.push('^' + String.fromCharCode(point + 64)); // shown as ^X
        } else if (metsDansLigne(point, 1)) {
          sortie.push(String.fromCodePoint(point));
        }
      }
      echo(sortie.join(''));
    }
    reprise = performance.now();
    reveille();
  }

  terminal.onData(tape);

  // At mode 13h the console is hidden: keys are taken from the document.
  const touchesSpeciales = {
    Enter: '\r', Backspace: '\x7f', Tab: '\t', Escape: '\x1b',
    ArrowUp: '\x1b[A', ArrowDown: '\x1b[B', ArrowRight: '\x1b[C', ArrowLeft: '\x1b[D',
    Home: '\x1b[H', End: '\x1b[F', Delete: '\x1b[3~', PageUp: '\x1b[5~', PageDown: '\x1b[6~',
  };

  document.addEventListener('keydown', (e) => {
    if (affichage.hidden || essai.etat !== 'marche') return;
    let donnees = touchesSpeciales[e.key];
    if (donnees === undefined && e.key.length === 1 && !e.altKey && !e.metaKey) {
      donnees = e.key;
      if (e.ctrlKey && /[a-z@\[\\\]^_]/i.test(e.key)) {
        donnees = String.fromCharCode(e.key.toUpperCase().charCodeAt(0) & 0x1f);
      }
    }
    if (donnees === undefined) return; // Shift alone and the like
    e.preventDefault();
    tape(donnees);
  });

  // A touch or a click on the picture is a key; anywhere else on the page it
  // gives the keyboard back to the console.
  document.addEventListener('pointerdown', (e) => {
    if (essai.etat !== 'marche' || fini || e.target.closest('button, a')) return;
    if (!affichage.hidden) {
      e.preventDefault();
      tape('\r');
    } else if (!console_.contains(e.target)) {
      e.preventDefault();
      terminal.focus();
    }
  });

  // On a touch screen, the six answers and Enter as buttons that type them.
  const tactile = matchMedia('(pointer: coarse)');
  function montreTouches() {
    document.body.classList.toggle('au-toucher', tactile.matches);
    touches.hidden = !tactile.matches;
  }
  montreTouches();
  tactile.addEventListener('change', montreTouches);
  touches.addEventListener('pointerdown', (e) => e.preventDefault()); // the focus stays where it is
  touches.addEventListener('click', (e) => {
    const bouton = e.target.closest('button');
    if (bouton) tape(bouton.dataset.touche);
  });

  // ---- The console's size: its characters as large as the screen takes them
  // (from the cell the terminal measures at its font), every row inside. When
  // 80 columns would be smaller than the readable size, only the columns in use
  // are shown (at least 40), as large as they fit.

  const POLICE_MIN = 12;
  const POLICE_MAX = 24;
  const COLONNES_MIN = 40;
  const MARGE = 8; // the console's padding (page.css)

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

  let colonnesMontrees = COLONNES;
  let disposee = null; // the room and pixel ratio the console was last laid out for

  function disposeConsole() {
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
    const police = () => terminal.options.fontSize;
    const regle = (p) => {
      if (police() !== p) terminal.options.fontSize = p;
      return cellule();
    };
    let c = cellule();
    const parLargeur = c.largeur / police();
    const parHauteur = c.hauteur / police();
    const pour = (colonnes) => Math.floor(Math.min(largeur / (colonnes * parLargeur),
      hauteur / (LIGNES * parHauteur)));
    colonnesMontrees = pour(COLONNES) >= POLICE_MIN ? COLONNES : colonnesUtilisees();
    let p = Math.max(1, Math.min(POLICE_MAX, pour(colonnesMontrees)));
    c = regle(p);
    // The measured cell is not exactly proportional to the font.
    while (c.largeur * colonnesMontrees > largeur || c.hauteur * LIGNES > hauteur) {
      if (p <= 1) break;
      c = regle(--p);
    }
    while (p < POLICE_MAX) {
      const plus = regle(p + 1);
      if (plus.largeur * colonnesMontrees > largeur || plus.hauteur * LIGNES > hauteur) {
        c = regle(p);
        break;
      }
      c = plus;
      ++p;
    }
    console_.style.width = colonnesMontrees < COLONNES ? `${c.largeur * colonnesMontrees}px` : '';
  }

  // On a narrow screen the columns in use change with what is written.
  terminal.onWriteParsed(() => {
    if (colonnesMontrees < COLONNES && colonnesUtilisees() !== colonnesMontrees) disposeConsole();
  });

  // ---- The picture: 320x200 pixels of its own on `image`, shown on
  // `affichage` at 4:3, as the window shows it: enlarged n times with the
  // nearest pixel, then smoothly (bilinear) to the canvas's size, which is the
  // screen's, pixel for pixel. Computed here rather than by two scaled copies
  // on canvases or by the browser's compositor, both far dearer without a
  // GPU: most rows and columns of the screen fall inside one enlarged pixel
  // and are plain copies; only those across two are mixed.

  const contexteImage = image.getContext('2d');
  const donneesImage = contexteImage.createImageData(LARGEUR, HAUTEUR);
  const source = new Int32Array(donneesImage.data.buffer);
  const contexteAffichage = affichage.getContext('2d', { alpha: false });
  let nouvelle = false;
  let aRepeindre = false;
  let tramePrevue = false; // a frame of the browser is asked for
  let grande = null; // the screen's pixels, their rows
  let grande32 = null;
  let rangees = null; // the picture's 200 rows at the screen's width
  let colonnes = null; // for each screen column (row): the two pixels and the second's weight
  let lignes = null;

  // The two pixels of the picture that each of `taille` screen pixels takes
  // and the weight of the second (0 to 256), for an enlargement n times.
  function echantillons(taille, cote, n) {
    const t = { a: new Int32Array(taille), b: new Int32Array(taille), poids: new Uint16Array(taille) };
    const agrandi = cote * n;
    for (let x = 0; x < taille; ++x) {
      const u = Math.max(0, ((x + 0.5) * agrandi) / taille - 0.5);
      const i0 = Math.min(Math.floor(u), agrandi - 1);
      const i1 = Math.min(i0 + 1, agrandi - 1);
      t.a[x] = Math.floor(i0 / n);
      t.b[x] = Math.floor(i1 / n);
      t.poids[x] = t.a[x] === t.b[x] ? 0 : Math.round((u - i0) * 256);
    }
    return t;
  }

  // Only what changed since the last picture shown is computed again and
  // put on the canvas (the picture's background mostly stays as it was).
  const precedente = new Int32Array(LARGEUR * HAUTEUR);
  let toutARefaire = true;

  // The screen's rectangle [x0, x1] x [y0, y1] that comes from the picture's
  // columns cx0 to cx1 and rows cy0 to cy1.
  function rectangle(cx0, cx1, cy0, cy1) {
    const l = affichage.width;
    const h = affichage.height;
    let x0 = 0, x1 = l - 1, y0 = 0, y1 = h - 1;
    while (x0 < l - 1 && colonnes.b[x0] < cx0) ++x0;
    while (x1 > 0 && colonnes.a[x1] > cx1) --x1;
    while (y0 < h - 1 && lignes.b[y0] < cy0) ++y0;
    while (y1 > 0 && lignes.a[y1] > cy1) --y1;
    return { x0, x1, y0, y1 };
  }

  // Each pixel of a row the mix of two, the second by w/256, in two
  // multiplications for the four bytes (red and blue, green and alpha).
  // Gives the rectangle of the screen that changed, or null.
  function agrandit() {
    let cx0 = 0, cx1 = LARGEUR - 1, cy0 = 0, cy1 = HAUTEUR - 1;
    if (!toutARefaire) {
      cx0 = LARGEUR;
      cx1 = -1;
      cy0 = HAUTEUR;
      cy1 = -1;
      for (let y = 0, i = 0; y < HAUTEUR; ++y) {
        for (let x = 0; x < LARGEUR; ++x, ++i) {
          if (source[i] !== precedente[i]) {
            if (x < cx0) cx0 = x;
            if (x > cx1) cx1 = x;
            if (cy0 === HAUTEUR) cy0 = y;
            cy1 = y;
          }
        }
      }
      if (cy1 < 0) return null;
    }
    toutARefaire = false;
    precedente.set(source);
    const l = affichage.width;
    const r = rectangle(cx0, cx1, cy0, cy1);
    const { a: ca, b: cb, poids: cp } = colonnes;
    for (let y = cy0; y <= cy1; ++y) {
      const s = y * LARGEUR;
      for (let x = r.x0, o = y * l + r.x0; x <= r.x1; ++x, ++o) {
        const w = cp[x];
        const p = source[s + ca[x]];
        if (w === 0) {
          rangees[o] = p;
        } else {
          const q = source[s + cb[x]];
          const v = 256 - w;
          rangees[o] = ((((p & 0xff00ff) * v + (q & 0xff00ff) * w) >>> 8) & 0xff00ff) |
            ((((p >>> 8) & 0xff00ff) * v + ((q >>> 8) & 0xff00ff) * w) & 0xff00ff00);
        }
      }
    }
    const { a: la, b: lb, poids: lp } = lignes;
    for (let y = r.y0; y <= r.y1; ++y) {
      const w = lp[y];
      const haut = la[y] * l;
      if (w === 0) {
        grande32.set(rangees.subarray(haut + r.x0, haut + r.x1 + 1), y * l + r.x0);
        continue;
      }
      const bas = lb[y] * l;
      const v = 256 - w;
      for (let x = r.x0, o = y * l + r.x0; x <= r.x1; ++x, ++o) {
        const p = rangees[haut + x];
        const q = rangees[bas + x];
        grande32[o] = ((((p & 0xff00ff) * v + (q & 0xff00ff) * w) >>> 8) & 0xff00ff) |
          ((((p >>> 8) & 0xff00ff) * v + ((q >>> 8) & 0xff00ff) * w) & 0xff00ff00);
      }
    }
    return r;
  }

  function disposeImage() {
    const boite = ecran.getBoundingClientRect();
    let l = boite.width;
    let h = (l * 3) / 4;
    if (h > boite.height) {
      h = boite.height;
      l = (h * 4) / 3;
    }
    // Whole pixels of the screen, so that the canvas is shown as it is.
    const r = window.devicePixelRatio || 1;
    const largeur = Math.max(1, Math.floor(l * r));
    const hauteur = Math.max(1, Math.floor(h * r));
    affichage.style.width = `${largeur / r}px`;
    affichage.style.height = `${hauteur / r}px`;
    if (grande === null || affichage.width !== largeur || affichage.height !== hauteur) {
      affichage.width = largeur;
      affichage.height = hauteur;
      const n = Math.max(1, Math.ceil(largeur / LARGEUR));
      grande = contexteAffichage.createImageData(largeur, hauteur);
      grande32 = new Int32Array(grande.data.buffer);
      rangees = new Int32Array(HAUTEUR * largeur);
      colonnes = echantillons(largeur, LARGEUR, n);
      lignes = echantillons(hauteur, HAUTEUR, n);
      toutARefaire = true;
    }
    aRepeindre = true;
    demandeTrame();
  }

  function dispose() {
    disposeConsole();
    disposeImage();
  }

  function peint() {
    const r = agrandit();
    if (r !== null) contexteAffichage.putImageData(grande, 0, 0, r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1);
  }

  // The newest picture at the browser's next frame. Only asked for when
  // there is something to paint: an idle page leaves the browser asleep.
  function demandeTrame() {
    if (tramePrevue) return;
    tramePrevue = true;
    requestAnimationFrame(trame);
  }

  function trame() {
    tramePrevue = false;
    if (nouvelle) {
      contexteImage.putImageData(donneesImage, 0, 0);
      essai.imagesAffichees = essai.images;
      nouvelle = false;
      aRepeindre = true;
    }
    if (aRepeindre && !affichage.hidden) {
      peint();
      aRepeindre = false;
    }
  }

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

  // ---- The program.

  // The console is only made invisible: hidden from the layout, the terminal
  // would stop painting its rows.
  // On a touch screen the buttons type; the on-screen keyboard comes only
  // when the console is touched.
  function montreConsole() {
    if (!affichage.hidden) affichage.hidden = true;
    if (console_.classList.contains('cache')) console_.classList.remove('cache');
    if (!tactile.matches) terminal.focus();
  }

  // What the program reaches (platform/web/*.cpp and *.js).
  const pont = {
    ecrit(fd, octet) {
      versTerminal([octet]);
    },
    debutLecture() {
      ligneLue = false;
    },
    octet() {
      if (ligneLue) return undefined;
      if (taille(livre) > 0) {
        const o = retire(livre);
        ligneLue = !brut && o === 0x0a;
        return o;
      }
      if (finEntree) {
        finEntree = false;
        return null;
      }
      return undefined;
    },
    entreePrete: lisible,
    attendsEntree(suite) {
      lecteur = suite;
      if (aLire()) reveilPlusTard();
    },
    modeTexte() {
      brut = false;
      echo('\x1b[0m\x1b[H\x1b[2J');
      montreConsole();
    },
    ecranGraphique() {}, // the canvas takes the console's place (canvasOuvre)
    brut(oui) {
      if (oui && !brut) livreLigne(); // what was typed becomes readable at once
      brut = oui;
    },
    toucheEnAttente: aLire,
    canvasOuvre() {
      essai.images = 0;
      essai.imagesAffichees = 0;
      contexteImage.clearRect(0, 0, LARGEUR, HAUTEUR);
      console_.classList.add('cache');
      affichage.hidden = false;
      disposeImage(); // the console, hidden, keeps its layout
    },
    canvasImage(rgba) {
      donneesImage.data.set(rgba);
      essai.images += 1;
      nouvelle = true;
      demandeTrame();
    },
    canvasFerme() {
      montreConsole();
    },
  };

  let fini = false; // the program has ended; the page says so once the console shows it

  function termine(statut) {
    if (fini) return; // told by quit, then by the ExitStatus it throws
    fini = true;
    lecteur = null;
    // Once the terminal has taken all that the program wrote.
    ecritTerminal(() => requestAnimationFrame(() => {
      essai.statut = statut & 0xff;
      essai.etat = 'fini';
      montreConsole();
      etat.textContent = '';
      message.textContent = essai.statut === 0
        ? 'Le programme est terminé.'
        : `Le programme s'est arrêté sur une erreur (statut ${essai.statut}).`;
      fin.hidden = false;
    }));
  }

  async function demarre() {
    essai.etat = 'chargement';
    fini = false;
    essai.statut = null;
    vide(livre);
    videLigne();
    finEntree = false;
    brut = false;
    lecteur = null;
    fin.hidden = true;
    terminal.reset();
    montreConsole();
    const module = await creeToupie({
      toupie: pont,
      wasmBinary: wasm,
      // The models' file, refused when it is not whole.
      getPreloadedPackage(nom, attendu) {
        if (donnees.byteLength !== attendu) {
          throw new Manque(`toupie.data est incomplet (${donnees.byteLength} octets sur ${attendu})`);
        }
        return donnees.slice(0);
      },
      quit(statut, exception) {
        termine(statut);
        throw exception;
      },
    });
    // Files put in place of the models before the start (for the tests).
    for (const [nom, contenu] of Object.entries(window.toupieEssai?.fichiers ?? {})) {
      module.FS.writeFile(nom, contenu);
    }
    essai.etat = 'marche';
    etat.textContent = '';
    reprise = performance.now();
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

  const lance = () => demarre().catch(echec);
  document.getElementById('relance').addEventListener('click', lance);
  lance();
}
