// Writes the page template: page.html with the worklet, the runtime, the wasm (deflated, as
// base64) and the page script put in. The data set, the exit line and the title stay as placeholders that
// `marquee build` fills.
//   node assemble.mjs PAGE WORKLET RUNTIME WASM SCRIPT OUT
import { readFileSync, writeFileSync, renameSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

const [page, worklet, runtime, wasm, script, out] = process.argv.slice(2);
const text = (file) => {
  const t = readFileSync(file, 'utf8');
  // Inside a <script> element nothing may close it early.
  if (/<\/script/i.test(t)) throw new Error(`${file}: holds </script, which would end the page's script early`);
  return t;
};
const parts = {
  '@WORKLET@': text(worklet),
  '@RUNTIME@': text(runtime),
  '@WASM@': deflateSync(readFileSync(wasm), { level: 9 }).toString('base64'),
  '@PAGE@': text(script),
};
let html = readFileSync(page, 'utf8');
for (const [mark, value] of Object.entries(parts)) {
  const at = html.indexOf(mark);
  if (at < 0 || html.indexOf(mark, at + 1) >= 0) throw new Error(`${page}: needs ${mark} exactly once`);
  html = html.slice(0, at) + value + html.slice(at + mark.length);
}
for (const mark of ['@MARQUEE_IMAGE@', '@MARQUEE_EXIT_LINE@', '@MARQUEE_TITLE@']) {
  if (html.split(mark).length !== 2) throw new Error(`${out}: must hold ${mark} exactly once`);
}
writeFileSync(`${out}.tmp`, html);
renameSync(`${out}.tmp`, out);
