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
