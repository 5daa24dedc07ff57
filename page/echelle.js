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

// For each column c of the picture, the first and the last column of the
// screen that take it or a column after it (before it), so that a span of
// the picture's columns gives the span of the screen's.
function portees(colonnes, taille) {
  const premiere = new Int32Array(LARGEUR).fill(taille);
  const derniere = new Int32Array(LARGEUR).fill(-1);
  for (let x = 0, c = 0; x < taille; ++x) while (c <= colonnes.b[x]) premiere[c++] = x;
  for (let x = taille - 1, c = LARGEUR - 1; x >= 0; --x) while (c >= colonnes.a[x]) derniere[c--] = x;
  return { premiere, derniere };
}

// The screen's pixels for a canvas of largeur x hauteur: `pixels` (their
// 32-bit view `grande32`), the picture's rows at that width, the samples.
export function agrandissement(largeur, hauteur, pixels) {
  const n = Math.max(1, Math.ceil(largeur / LARGEUR));
  const colonnes = echantillons(largeur, LARGEUR, n);
  return {
    largeur,
    hauteur,
    grande32: new Int32Array(pixels.buffer, pixels.byteOffset, largeur * hauteur),
    rangees: new Int32Array(HAUTEUR * largeur),
    colonnes,
    lignes: echantillons(hauteur, HAUTEUR, n),
    ...portees(colonnes, largeur),
    // Per row of the picture, the screen's columns that changed (none: x0 past x1).
    x0: new Int32Array(HAUTEUR),
    x1: new Int32Array(HAUTEUR),
  };
}

// Per row of the picture, the screen's columns from its pixels that differ
// from `precedente` (all if it is null); gives the rows and columns of the
// picture that changed, or null.
function change(g, source, precedente) {
  let cx0 = LARGEUR, cx1 = -1, cy0 = HAUTEUR, cy1 = -1;
  for (let y = 0, i = 0; y < HAUTEUR; ++y, i += LARGEUR) {
    let d = 0, f = LARGEUR - 1;
    if (precedente !== null) {
      while (d < LARGEUR && source[i + d] === precedente[i + d]) ++d;
      if (d < LARGEUR) while (source[i + f] === precedente[i + f]) --f;
    }
    if (d === LARGEUR) {
      g.x0[y] = g.largeur;
      g.x1[y] = -1;
      continue;
    }
    g.x0[y] = g.premiere[d];
    g.x1[y] = g.derniere[f];
    if (d < cx0) cx0 = d;
    if (f > cx1) cx1 = f;
    if (cy0 === HAUTEUR) cy0 = y;
    cy1 = y;
  }
  return cy1 < 0 ? null : { cx0, cx1, cy0, cy1 };
}

// The screen's rectangle [x0, x1] x [y0, y1] that comes from the picture's
// columns cx0 to cx1 and rows cy0 to cy1.
function rectangle(g, { cx0, cx1, cy0, cy1 }) {
  const { lignes } = g;
  let y0 = 0, y1 = g.hauteur - 1;
  while (y0 < g.hauteur - 1 && lignes.b[y0] < cy0) ++y0;
  while (y1 > 0 && lignes.a[y1] > cy1) --y1;
  return { x0: g.premiere[cx0], x1: g.derniere[cx1], y0, y1 };
}

// The picture's rows that changed at the screen's width, only their
// columns that changed.
function enLargeur(g, source, cy0, cy1) {
  const l = g.largeur;
  const { rangees } = g;
  const { a: ca, b: cb, poids: cp } = g.colonnes;
  for (let y = cy0; y <= cy1; ++y) {
    const s = y * LARGEUR;
    for (let x = g.x0[y], o = y * l + x, fin = g.x1[y]; x <= fin; ++x, ++o) {
      const w = cp[x];
      const p = source[s + ca[x]];
      rangees[o] = w === 0 ? p : melange(p, source[s + cb[x]], w, 256 - w);
    }
  }
}

// The screen's rows y0 to y1 from the rows at its width, only the columns
// that changed in the one or two rows each takes.
function enHauteur(g, y0, y1) {
  const l = g.largeur;
  const { rangees, grande32 } = g;
  const { a: la, b: lb, poids: lp } = g.lignes;
  for (let y = y0; y <= y1; ++y) {
    const w = lp[y];
    const ya = la[y], yb = lb[y];
    let d = g.x0[ya], f = g.x1[ya];
    if (w !== 0) {
      d = Math.min(d, g.x0[yb]);
      f = Math.max(f, g.x1[yb]);
    }
    if (d > f) continue;
    const haut = ya * l;
    if (w === 0) {
      grande32.set(rangees.subarray(haut + d, haut + f + 1), y * l + d);
      continue;
    }
    const bas = yb * l;
    const v = 256 - w;
    for (let x = d, o = y * l + d; x <= f; ++x, ++o) {
      grande32[o] = melange(rangees[haut + x], rangees[bas + x], w, v);
    }
  }
}

// Only what changed since `precedente` (the picture last shown; null: all)
// is computed again. Gives the rectangle of the screen that changed, or null.
export function agrandit(g, source, precedente) {
  const c = change(g, source, precedente);
  if (c === null) return null;
  const r = rectangle(g, c);
  enLargeur(g, source, c.cy0, c.cy1);
  enHauteur(g, r.y0, r.y1);
  return r;
}
