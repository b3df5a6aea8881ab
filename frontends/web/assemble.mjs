// Writes the page template: page.html with the worklet, the runtime, the wasm (deflated, as
// base64) and the page script (the modules it uses, then page.js) put in, and the page's
// Content-Security-Policy: it loads nothing from anywhere, runs only its own inline scripts
// and style and what those start, and compiles its wasm (policy.mjs).
// The data set, the exit line and the title stay as marks that `marquee build` fills; they lie outside every
// hashed element, so the hashes hold for every project.
//   node assemble.mjs PAGE WORKLET RUNTIME WASM SCRIPT OUT MODULE...
// A module (shared with the studio, which bundles it) is carried as it stands, in a function of
// its own whose exported functions page.js sees by their names; it may import nothing.
import { readFileSync, writeFileSync, renameSync } from 'node:fs';
import { deflateSync } from 'node:zlib';
import { pagePolicy } from './policy.mjs';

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
for (const mark of ['@MARQUEE_IMAGE@', '@MARQUEE_EXIT_LINE@', '@MARQUEE_TITLE@', '@MARQUEE_PROGRAM@']) {
  if (html.split(mark).length !== 2) throw new Error(`${out}: must hold ${mark} exactly once`);
}

// Every project's page has the same policy: the marks lie outside the hashed elements.
const policy = pagePolicy(html, { what: page, img: 'data:' /* the page's empty icon */, marks: /@MARQUEE_(IMAGE|EXIT_LINE|TITLE|PROGRAM)@/ });
html = fill(html, '@POLICY@', policy);

writeFileSync(`${out}.tmp`, html);
renameSync(`${out}.tmp`, out);
