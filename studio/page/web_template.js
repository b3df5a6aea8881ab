// The web page template that the exports start from, put back together from what the page
// carries of it (assemble.mjs).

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
