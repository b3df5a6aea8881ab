// The Content-Security-Policy of a page that is one file, for the web page template and the
// studio page alike: it loads nothing from anywhere, runs only its own inline scripts and
// styles, allowed by the hash of their text exactly as it stands between the tags, and what
// those start ('strict-dynamic': a worklet or Worker from a data: or blob: address), and
// compiles its wasm. Scripts of a data type (application/json, text/plain...) do not run and
// need no hash.

import { createHash } from 'node:crypto';

/**
 * @param {string} html The whole page, with its scripts and styles as they will be.
 * @param {{ what: string, img: string, marks?: RegExp }} options `what` names the page in
 *   errors; `img`, the sources of img-src; `marks`, text that must not lie inside an element
 *   that runs (a mark filled later would change its hash).
 * @returns {string}
 */
export function pagePolicy(html, { what, img, marks }) {
  /** @type {Record<string, string[]>} */
  const hashes = { script: [], style: [] };
  for (const m of html.matchAll(/<(script|style)(\s[^>]*)?>([\s\S]*?)<\/\1>/gi)) {
    const [, tag, attributes = '', body] = m;
    const type = /\stype\s*=\s*"([^"]*)"/i.exec(attributes);
    if (tag.toLowerCase() === 'script' && type && !/^(text\/javascript|module)$/i.test(type[1])) continue;
    if (marks && marks.test(body)) throw new Error(`${what}: a mark inside a <${tag}> that runs would change its hash`);
    if (/\ssrc\s*=/i.test(attributes)) throw new Error(`${what}: a <script src> would load from elsewhere`);
    hashes[tag.toLowerCase()].push(`'sha256-${createHash('sha256').update(body, 'utf8').digest('base64')}'`);
  }
  if (hashes.script.length === 0) throw new Error(`${what}: no script that runs`);
  return [
    "default-src 'none'",
    `script-src ${hashes.script.join(' ')} 'strict-dynamic' 'wasm-unsafe-eval'`,
    `style-src ${hashes.style.join(' ') || "'none'"}`,
    `img-src ${img}`,
    "base-uri 'none'",
    "form-action 'none'",
  ].join('; ');
}
