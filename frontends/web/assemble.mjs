// Writes the page template: page.html with the worklet, the runtime, the wasm (deflated, as
// base64) and the page script (the modules it uses, then page.js) put in, and the page's
// Content-Security-Policy: it loads nothing from anywhere, runs only its own inline scripts
// and style (by their hashes) and what those start (the worklet, from a data: address:
// 'strict-dynamic'), and compiles its wasm.
// The data set, the exit line and the title stay as marks that `marquee build` fills; they lie outside every
// hashed element, so the hashes hold for every project.
//   node assemble.mjs PAGE WORKLET RUNTIME WASM SCRIPT OUT MODULE...
// A module (shared with the studio, which bundles it) is carried as it stands, in a function of
// its own whose exported functions page.js sees by their names; it may import nothing.
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync, renameSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

const [page, worklet, runtime, wasm, script, out, ...modules] = process.argv.slice(2);
const text = (file) => {
  const t = readFileSync(file, 'utf8');
  // Inside a <script> element nothing may close it early.
  if (/<\/script/i.test(t)) throw new Error(`${file}: holds </script, which would end the page's script early`);
  return t;
};
const asScript = (file) => {
  const t = text(file);
  const names = [...t.matchAll(/^export function (\w+)/gm)].map((m) => m[1]);
  if (names.length === 0) throw new Error(`${file}: exports no function`);
  const other = /^\s*(import|export)\b(?! function )/m.exec(t);
  if (other) throw new Error(`${file}: only \`export function\` may stand at a line's start, not ${other[1]}`);
  return `const { ${names.join(', ')} } = (() => {\n${t.replace(/^export function /gm, 'function ')}` +
         `return { ${names.join(', ')} };\n})();\n`;
};
const parts = {
  '@WORKLET@': text(worklet),
  '@RUNTIME@': text(runtime),
  '@WASM@': deflateSync(readFileSync(wasm), { level: 9 }).toString('base64'),
  '@PAGE@': modules.map(asScript).join('') + text(script),
};
const fill = (html, mark, value) => {
  const at = html.indexOf(mark);
  if (at < 0 || html.indexOf(mark, at + 1) >= 0) throw new Error(`${page}: needs ${mark} exactly once`);
  return html.slice(0, at) + value + html.slice(at + mark.length);
};
let html = readFileSync(page, 'utf8');
for (const [mark, value] of Object.entries(parts)) html = fill(html, mark, value);
for (const mark of ['@MARQUEE_IMAGE@', '@MARQUEE_EXIT_LINE@', '@MARQUEE_TITLE@']) {
  if (html.split(mark).length !== 2) throw new Error(`${out}: must hold ${mark} exactly once`);
}

// The elements that run (scripts without a type, and styles) are allowed by the hash of their
// text, exactly as it stands between the tags; the others are data.
const hashes = { script: [], style: [] };
for (const m of html.matchAll(/<(script|style)(\s[^>]*)?>([\s\S]*?)<\/\1>/gi)) {
  const [, tag, attributes = '', body] = m;
  const type = /\stype\s*=\s*"([^"]*)"/i.exec(attributes);
  if (tag.toLowerCase() === 'script' && type && !/^(text\/javascript|module)$/i.test(type[1])) continue;
  if (/@MARQUEE_(IMAGE|EXIT_LINE|TITLE)@/.test(body)) throw new Error(`${page}: a mark inside a <${tag}> that runs would change its hash`);
  if (/\ssrc\s*=/i.test(attributes)) throw new Error(`${page}: a <script src> would load from elsewhere`);
  hashes[tag.toLowerCase()].push(`'sha256-${createHash('sha256').update(body, 'utf8').digest('base64')}'`);
}
if (hashes.script.length === 0) throw new Error(`${page}: no script that runs`);
const policy = [
  "default-src 'none'",
  `script-src ${hashes.script.join(' ')} 'strict-dynamic' 'wasm-unsafe-eval'`,
  `style-src ${hashes.style.join(' ') || "'none'"}`,
  'img-src data:',  // the page's empty icon
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');
html = fill(html, '@POLICY@', policy);

writeFileSync(`${out}.tmp`, html);
renameSync(`${out}.tmp`, out);
