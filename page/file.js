// A queue of bytes, read from its head: each byte taken in constant time,
// whatever was put in at once.

export function file() {
  return { octets: new Uint8Array(4096), tete: 0, queue: 0 };
}

export const taille = (f) => f.queue - f.tete;

export function ajoute(f, octets) {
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

export function retire(f) {
  const o = f.octets[f.tete++];
  if (f.tete === f.queue) f.tete = f.queue = 0;
  return o;
}

export function vide(f) {
  const tout = f.octets.slice(f.tete, f.queue);
  f.tete = f.queue = 0;
  return tout;
}
