// A reader of the pictures toupie-snap writes: 8-bit palette PNG, no
// interlace. Gives the pixels as RGB, row after row.
'use strict';
const zlib = require('node:zlib');

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

function litPng(octets) {
  if (!octets.subarray(0, 8).equals(SIGNATURE)) throw new Error('not a PNG');
  let largeur = 0, hauteur = 0, palette = null;
  const idat = [];
  for (let i = 8; i < octets.length;) {
    const n = octets.readUInt32BE(i);
    const type = octets.toString('latin1', i + 4, i + 8);
    const donnees = octets.subarray(i + 8, i + 8 + n);
    if (type === 'IHDR') {
      largeur = donnees.readUInt32BE(0);
      hauteur = donnees.readUInt32BE(4);
      const [profondeur, couleur, , , entrelace] = donnees.subarray(8, 13);
      if (profondeur !== 8 || couleur !== 3 || entrelace !== 0) {
        throw new Error(`unsupported PNG: depth ${profondeur}, colour type ${couleur}`);
      }
    } else if (type === 'PLTE') {
      palette = donnees;
    } else if (type === 'IDAT') {
      idat.push(donnees);
    } else if (type === 'IEND') {
      break;
    }
    i += 12 + n;
  }
  if (!palette || largeur === 0) throw new Error('PNG without IHDR or PLTE');
  const brut = zlib.inflateSync(Buffer.concat(idat));
  const index = Buffer.alloc(largeur * hauteur);
  for (let y = 0; y < hauteur; ++y) {
    const filtre = brut[y * (largeur + 1)];
    const ligne = brut.subarray(y * (largeur + 1) + 1, (y + 1) * (largeur + 1));
    for (let x = 0; x < largeur; ++x) {
      const a = x > 0 ? index[y * largeur + x - 1] : 0;
      const b = y > 0 ? index[(y - 1) * largeur + x] : 0;
      const c = x > 0 && y > 0 ? index[(y - 1) * largeur + x - 1] : 0;
      const prediction = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filtre];
      if (prediction === undefined) throw new Error(`PNG filter ${filtre}`);
      index[y * largeur + x] = (ligne[x] + prediction) & 0xff;
    }
  }
  const rgb = Buffer.alloc(largeur * hauteur * 3);
  for (let i = 0; i < index.length; ++i) palette.copy(rgb, i * 3, index[i] * 3, index[i] * 3 + 3);
  return { largeur, hauteur, rgb };
}

module.exports = { litPng };
