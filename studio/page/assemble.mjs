// Writes marquee_studio.html: studio.html with the page's modules and its toolkit Worker bundled
// (esbuild, from the lockfile), the toolkit's and the web host's runtimes and wasm (deflated, as base64), the DOS
// program and the shipped examples put in (the starter project comes from the toolkit), and a Content-Security-Policy:
// it loads nothing from anywhere, runs only its own inline scripts and style (by their hashes)
// and what those start (the worklet, from a data: address), and compiles its wasm.
//   node assemble.mjs OUT TOOLKIT_DIR WEB_DIR DOS_PROGRAM|- EXAMPLES_DIR
import { build } from 'esbuild';
import { createHash } from 'node:crypto';
import { existsSync, readdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { deflateSync } from 'node:zlib';

const here = path.dirname(new URL(import.meta.url).pathname);
const [out, toolkitDir, webDir, dosProgram, examplesDir] = process.argv.slice(2);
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
