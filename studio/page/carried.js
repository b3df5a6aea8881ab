// The bytes the page carries (assemble.mjs): one xz stream of parts (the toolkit's wasm, the
// DOS program, the rest of the web page template, the studio's and its Worker's scripts, the
// examples' files, each content once), named with their sizes, in order, in the element's
// data-parts. boot.js unpacks them; main.js puts the web page template back together.
import { XzReadableStream } from 'xz-decompress';

/**
 * The parts by name.
 * @param {HTMLElement} element
 * @returns {Promise<Map<string, Uint8Array<ArrayBuffer>>>}
 */
export async function unpack(element) {
  /** @type {[string, number][]} */
  const parts = JSON.parse(element.dataset.parts ?? '[]');
  const text = element.textContent?.trim() ?? '';
  /** @type {Map<string, Uint8Array<ArrayBuffer>>} */
  const out = new Map();
  if (!text) return out;
  const binary = atob(text);
  const packed = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) packed[i] = binary.charCodeAt(i);
  const stream = new XzReadableStream(new Blob([packed]).stream());
  const bytes = new Uint8Array(await new Response(stream).arrayBuffer());
  const total = parts.reduce((n, [, size]) => n + size, 0);
  if (bytes.length !== total) throw new Error(`the page's packed parts are ${bytes.length} bytes, not ${total}`);
  let at = 0;
  for (const [name, size] of parts) {
    out.set(name, bytes.slice(at, at + size));
    at += size;
  }
  return out;
}

/**
 * The web page template. The page carries it without the parts that it carries once for its
 * preview (the web host's wasm, its runtime, the worklet): `pieces` says where each goes back
 * in, [element id, where in the rest, where in the element's text, how many bytes]. The
 * template's description verifies the whole.
 * @param {Uint8Array | undefined} rest
 * @param {[string, number, number, number][]} pieces
 * @param {(id: string) => string} textOf The text of the page's element `id`.
 * @returns {Uint8Array | null}
 */
export function webTemplate(rest, pieces, textOf) {
  if (!rest) return null;
  const encoder = new TextEncoder();
  const parts = pieces.map(([id, at, from, size]) => ({ at, bytes: encoder.encode(textOf(id)).subarray(from, from + size) }));
  const bytes = new Uint8Array(parts.reduce((n, p) => n + p.bytes.length, rest.length));
  let from = 0;
  let to = 0;
  for (const { at, bytes: piece } of parts) {
    bytes.set(rest.subarray(from, at), to);
    to += at - from;
    bytes.set(piece, to);
    to += piece.length;
    from = at;
  }
  bytes.set(rest.subarray(from), to);
  return bytes;
}
