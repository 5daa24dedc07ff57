// What the page needs from its server, each said by name when it fails.

export class Manque extends Error {}

export async function reponse(nom, init) {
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
export async function module_(nom) {
  try {
    return await import(`./${nom}`);
  } catch (e) {
    await reponse(nom, { method: 'HEAD', cache: 'no-store' });
    throw new Manque(`${nom} n'a pas pu être lu (${e.message})`);
  }
}

export const binaire = async (nom) => (await reponse(nom)).arrayBuffer();

export const texte = async (nom) => (await reponse(nom)).text();

const hexadecimal = (octets) => Array.from(octets, (o) => o.toString(16).padStart(2, '0')).join('');

// The SHA-256 of `octets`, in hexadecimal: the browser's own, or where it
// keeps it from the page (plain http from another machine) a module's.
export async function empreinte(octets) {
  if (globalThis.crypto?.subtle) {
    return hexadecimal(new Uint8Array(await crypto.subtle.digest('SHA-256', octets)));
  }
  const { sha256 } = await module_('noble/sha2.js');
  return hexadecimal(sha256(new Uint8Array(octets)));
}

// The digest a file of the form of sha256sum's gives for `nom`.
export function empreinteAttendue(contenu, nom) {
  const m = /^([0-9a-fA-F]{64}) [ *](.*)$/m.exec(contenu);
  if (m === null || m[2].trim() !== nom) {
    throw new Manque(`${nom}.sha256 ne donne pas l'empreinte SHA-256 de ${nom}`);
  }
  return m[1].toLowerCase();
}
