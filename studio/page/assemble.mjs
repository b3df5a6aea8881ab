// Writes marquee_studio.html: studio.html with the page's modules and its toolkit Worker bundled
// (esbuild, from the lockfile), the toolkit's and the web host's runtimes and wasm (deflated, as base64), the DOS
// program, the web page template and the shipped examples put in (the starter project comes from the toolkit), and a
// Content-Security-Policy: it loads nothing from anywhere, runs only its own inline scripts and style (by their hashes)
// and what those start (the worklet, from a data: address), and compiles its wasm.
//   node assemble.mjs OUT TOOLKIT_DIR WEB_DIR DOS_PROGRAM|- EXAMPLES_DIR WEB_TEMPLATE
import { build } from 'esbuild';
import { createHash } from 'node:crypto';
import { existsSync, readdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { deflateSync } from 'node:zlib';

const here = path.dirname(new URL(import.meta.url).pathname);
const [out, toolkitDir, webDir, dosProgram, examplesDir, webTemplate] = process.argv.slice(2);
const deflated = (/** @type {string} */ file) => deflateSync(readFileSync(file), { level: 9 }).toString('base64');
/** @param {string} what @param {string} t */
const scriptText = (what, t) => {
  if (/<\/script/i.test(t)) throw new Error(`${what}: holds </script, which would end the page's script early`);
  return t;
};

// A project's files by the names its intro.toml gives them: those inside its folder, and
// those it names above it (`../`).
/** @param {string} dir */
function projectFiles(dir) {
  /** @type {Record<string, string>} */
  const files = {};
  /** @param {string} d @param {string} prefix */
  const walk = (d, prefix) => {
    for (const e of readdirSync(d, { withFileTypes: true })) {
      if (e.isDirectory()) walk(path.join(d, e.name), `${prefix}${e.name}/`);
      else files[prefix + e.name] = readFileSync(path.join(d, e.name)).toString('base64');
    }
  };
  walk(dir, '');
  const toml = readFileSync(path.join(dir, 'intro.toml'), 'utf8');
  for (const [, name] of toml.matchAll(/"(\.\.\/[^"]+)"/g)) {
    files[name] = readFileSync(path.join(dir, name)).toString('base64');
  }
  return files;
}
/** @type {Record<string, { name: string, files: Record<string, string> }>} */
const projects = {};
for (const name of readdirSync(examplesDir).sort()) {
  if (existsSync(path.join(examplesDir, name, 'intro.toml'))) {
    projects[name] = { name: `Example: ${name}`, files: projectFiles(path.join(examplesDir, name)) };
  }
}

/** @param {string} entry */
const bundle = async (entry) => (await build({
  entryPoints: [path.join(here, entry)],
  bundle: true, minify: true, format: 'iife', target: 'es2022', write: false, legalComments: 'none',
  alias: { 'marquee-toolkit-runtime': path.resolve(toolkitDir, 'marquee_toolkit.js') },
  // The toolkit's runtime asks for its own address only to name the wasm, which it is handed
  // (a Worker from a blob address has no address that names another).
  define: { 'import.meta.url': '"file:///marquee_toolkit.js"' },
  logLevel: 'warning',
})).outputFiles[0].text;
const parts = {
  '@TOOLKIT_WASM@': deflated(path.join(toolkitDir, 'marquee_toolkit.wasm')),
  '@WEB_WASM@': deflated(path.join(webDir, 'marquee_web.wasm')),
  '@DOS_PROGRAM@': dosProgram !== '-' && existsSync(dosProgram) ? deflated(dosProgram) : '',
  // In a JSON script element only "</" could end it early; base64 and the names hold none.
  '@PROJECTS@': scriptText('the projects', JSON.stringify(projects).replace(/</g, '\\u003c')),
  '@WORKLET@': scriptText('worklet.js', readFileSync(path.join(here, '../../frontends/web/worklet.js'), 'utf8')),
  '@WEB_RUNTIME@': scriptText('marquee_web.js', readFileSync(path.join(webDir, 'marquee_web.js'), 'utf8')),
  '@STUDIO@': scriptText('the studio bundle', await bundle('main.js')),
  // The toolkit's Worker, started from a blob address by the page's script ('strict-dynamic').
  '@WORKER@': scriptText('the worker bundle', await bundle('worker.js')),
};
/** @param {string} html @param {string} mark @param {string} value */
const fill = (html, mark, value) => {
  const at = html.indexOf(mark);
  if (at < 0 || html.indexOf(mark, at + 1) >= 0) throw new Error(`studio.html: needs ${mark} exactly once`);
  return html.slice(0, at) + value + html.slice(at + mark.length);
};
let html = readFileSync(path.join(here, 'studio.html'), 'utf8');
for (const [mark, value] of Object.entries(parts)) html = fill(html, mark, value);

// The web page template holds the web host's wasm (as the same deflated base64), its runtime
// and the worklet, which the page carries already for its preview: it carries the template
// without them, and where each goes back in, as [element id, where in the template's rest,
// where in the element's text, how many bytes]; main.js puts them back for an export.
/** @param {string} id */
const elementText = (id) => {
  const m = new RegExp(`<script[^>]*\\sid="${id}"[^>]*>([\\s\\S]*?)</script>`).exec(html);
  if (!m) throw new Error(`studio.html: no element ${id}`);
  return Buffer.from(m[1], 'utf8');
};
const template = readFileSync(webTemplate);
const pieces = ['web-wasm', 'web-runtime', 'worklet'].map((id) => {
  const text = elementText(id);
  const piece = text.subarray(text[0] === 0x0a ? 1 : 0, text.at(-1) === 0x0a ? -1 : undefined);
  const at = template.indexOf(piece);
  if (!piece.length || at < 0 || template.indexOf(piece, at + 1) >= 0) {
    throw new Error(`${webTemplate}: does not hold the page's ${id} exactly once (a template of another build?)`);
  }
  return { id, at, from: text.indexOf(piece), piece };
}).sort((x, y) => x.at - y.at);
/** @type {[string, number, number, number][]} */
const places = [];
/** @type {Buffer[]} */
const rest = [];
let from = 0;
let restAt = 0;
for (const p of pieces) {
  if (p.at < from) throw new Error(`${webTemplate}: the page's ${p.id} overlaps another part`);
  const gap = template.subarray(from, p.at);
  rest.push(gap);
  restAt += gap.length;
  places.push([p.id, restAt, p.from, p.piece.length]);
  from = p.at + p.piece.length;
}
rest.push(template.subarray(from));
html = fill(html, '@WEB_TEMPLATE_PIECES@', JSON.stringify(places).replace(/"/g, '&quot;'));
html = fill(html, '@WEB_TEMPLATE@', deflateSync(Buffer.concat(rest), { level: 9 }).toString('base64'));

// The elements that run (scripts without a data type, and styles) are allowed by the hash of
// their text; the editor's own style sheets are constructed ones, which need none.
/** @type {Record<string, string[]>} */
const hashes = { script: [], style: [] };
for (const m of html.matchAll(/<(script|style)(\s[^>]*)?>([\s\S]*?)<\/\1>/gi)) {
  const [, tag, attributes = '', body] = m;
  const type = /\stype\s*=\s*"([^"]*)"/i.exec(attributes);
  if (tag.toLowerCase() === 'script' && type && !/^(text\/javascript|module)$/i.test(type[1])) continue;
  if (/\ssrc\s*=/i.test(attributes)) throw new Error('studio.html: a <script src> would load from elsewhere');
  hashes[tag.toLowerCase()].push(`'sha256-${createHash('sha256').update(body, 'utf8').digest('base64')}'`);
}
const policy = [
  "default-src 'none'",
  `script-src ${hashes.script.join(' ')} 'strict-dynamic' 'wasm-unsafe-eval'`,
  `style-src ${hashes.style.join(' ')}`,
  'img-src data: blob:',
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');
html = fill(html, '@POLICY@', policy);
writeFileSync(`${out}.tmp`, html);
renameSync(`${out}.tmp`, out);
