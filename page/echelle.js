// The picture's scaling rule: 320x200 enlarged n times with the nearest
// pixel, then smoothly (bilinear) to the canvas's size, which is the
// screen's, pixel for pixel. Computed here rather than by two scaled copies
// on canvases or by the browser's compositor, both far dearer without a
// GPU: most rows and columns of the screen fall inside one enlarged pixel
// and are plain copies; only those across two are mixed.

export const LARGEUR = 320;
export const HAUTEUR = 200;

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

// p and q mixed, q by w/256, in two multiplications for the four bytes (red
// and blue, green and alpha).
const melange = (p, q, w, v) =>
  ((((p & 0xff00ff) * v + (q & 0xff00ff) * w) >>> 8) & 0xff00ff) |
  ((((p >>> 8) & 0xff00ff) * v + ((q >>> 8) & 0xff00ff) * w) & 0xff00ff00);

// The screen's pixels for a canvas of largeur x hauteur: `pixels` (their
// 32-bit view `grande32`), the picture's rows at that width, the samples.
export function agrandissement(largeur, hauteur, pixels) {
  const n = Math.max(1, Math.ceil(largeur / LARGEUR));
  return {
    largeur,
    hauteur,
    grande32: new Int32Array(pixels.buffer, pixels.byteOffset, largeur * hauteur),
    rangees: new Int32Array(HAUTEUR * largeur),
    colonnes: echantillons(largeur, LARGEUR, n),
    lignes: echantillons(hauteur, HAUTEUR, n),
  };
}

// The picture's columns cx0 to cx1 and rows cy0 to cy1 that differ from
// `precedente` (all if it is null), or null.
function change(source, precedente) {
  if (precedente === null) return { cx0: 0, cx1: LARGEUR - 1, cy0: 0, cy1: HAUTEUR - 1 };
  let cx0 = LARGEUR, cx1 = -1, cy0 = HAUTEUR, cy1 = -1;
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
  return cy1 < 0 ? null : { cx0, cx1, cy0, cy1 };
}

// The screen's rectangle [x0, x1] x [y0, y1] that comes from the picture's
// columns cx0 to cx1 and rows cy0 to cy1.
function rectangle(g, { cx0, cx1, cy0, cy1 }) {
  const { colonnes, lignes } = g;
  let x0 = 0, x1 = g.largeur - 1, y0 = 0, y1 = g.hauteur - 1;
  while (x0 < g.largeur - 1 && colonnes.b[x0] < cx0) ++x0;
  while (x1 > 0 && colonnes.a[x1] > cx1) --x1;
  while (y0 < g.hauteur - 1 && lignes.b[y0] < cy0) ++y0;
  while (y1 > 0 && lignes.a[y1] > cy1) --y1;
  return { x0, x1, y0, y1 };
}

// Only what changed since `precedente` (the picture last shown; null: all)
// is computed again. Gives the rectangle of the screen that changed, or null.
export function agrandit(g, source, precedente) {
  const c = change(source, precedente);
  if (c === null) return null;
  const l = g.largeur;
  const r = rectangle(g, c);
  const { rangees, grande32 } = g;
  const { a: ca, b: cb, poids: cp } = g.colonnes;
  for (let y = c.cy0; y <= c.cy1; ++y) {
    const s = y * LARGEUR;
    for (let x = r.x0, o = y * l + r.x0; x <= r.x1; ++x, ++o) {
      const w = cp[x];
      const p = source[s + ca[x]];
      rangees[o] = w === 0 ? p : melange(p, source[s + cb[x]], w, 256 - w);
    }
  }
  const { a: la, b: lb, poids: lp } = g.lignes;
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
      grande32[o] = melange(rangees[haut + x], rangees[bas + x], w, v);
    }
  }
  return r;
}
