// The bytes the page carries (assemble.mjs): one xz stream of parts (the toolkit's wasm, the
// DOS program, the rest of the web page template, the studio's and its Worker's scripts, the
// examples' files, each content once), named with their sizes, in order, in the element's
// data-parts. boot.js unpacks them.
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
