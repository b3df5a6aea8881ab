// Writes marquee_studio.html: studio.html with its first script (boot.js, bundled by esbuild
// from the lockfile), the web host's runtime and wasm, and the bytes it carries packed in one
// xz stream that boot.js unpacks: the toolkit's wasm, the DOS program, the web page template,
// the studio's script and its toolkit Worker's (bundled the same way), and the shipped
// examples as `marquee new --from` makes them (the starter project comes from the toolkit).
// Its Content-Security-Policy is the web page's (frontends/web/policy.mjs).
//   node assemble.mjs OUT TOOLKIT_DIR WEB_DIR DOS_PROGRAM|- EXAMPLES_DIR WEB_TEMPLATE MARQUEE XZ
import { build } from 'esbuild';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { deflateSync } from 'node:zlib';
import { pagePolicy } from '../../frontends/web/policy.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const [out, toolkitDir, webDir, dosProgram, examplesDir, webTemplate, marquee, xz] = process.argv.slice(2);
/** @param {string} what @param {string} t */
const scriptText = (what, t) => {
  if (/<\/script/i.test(t)) throw new Error(`${what}: holds </script, which would end the page's script early`);
  return t;
};

// The bytes the page carries packed, in this order: the programs, then the web page template,
// then the examples' files. The web host's wasm is not among them: the web page template holds
// it as deflated base64, and the page carries that text once, for its preview and the template.
/** @type {[string, Buffer][]} */
const carried = [['toolkit-wasm', readFileSync(path.join(toolkitDir, 'marquee_toolkit.wasm'))]];
if (dosProgram !== '-' && existsSync(dosProgram)) carried.push(['dos-program', readFileSync(dosProgram)]);
/** @param {Buffer} bytes @returns {string} the part that holds these bytes, each content once */
const part = (bytes) => {
  const name = `file-${createHash('sha256').update(bytes).digest('hex').slice(0, 16)}`;
  if (!carried.some(([n]) => n === name)) carried.push([name, bytes]);
  return name;
};

// The examples as `marquee new --from NAME` makes them: the files an example names above its
// folder (the shipped picture, shared fonts) copied in and intro.toml naming them there, so a
// project that the studio exports as a zip is one that `marquee check` takes, and builds the
// same data set. Each file's bytes are carried once, however many examples hold them.
/** @type {Record<string, { name: string, files: Record<string, string> }>} */
const projects = {};
const made = mkdtempSync(path.join(tmpdir(), 'marquee-studio-examples-'));
try {
  for (const name of readdirSync(examplesDir).sort()) {
    if (!existsSync(path.join(examplesDir, name, 'intro.toml'))) continue;
    const dir = path.join(made, name);
    try {
      execFileSync(marquee, ['new', dir, '--from', name], { stdio: ['ignore', 'ignore', 'pipe'] });
    } catch (e) {
      throw new Error(`marquee new --from ${name}: ${/** @type {any} */ (e).stderr ?? e}`);
    }
    /** @type {Record<string, string>} */
    const files = {};
    /** @param {string} d @param {string} prefix */
    const walk = (d, prefix) => {
      for (const e of readdirSync(d, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
        if (e.isDirectory()) walk(path.join(d, e.name), `${prefix}${e.name}/`);
        else files[prefix + e.name] = part(readFileSync(path.join(d, e.name)));
      }
    };
    walk(dir, '');
    projects[name] = { name: `Example: ${name}`, files };
  }
} finally {
  rmSync(made, { recursive: true, force: true });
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
  '@WEB_WASM@': deflateSync(readFileSync(path.join(webDir, 'marquee_web.wasm')), { level: 9 }).toString('base64'),
  // In a JSON script element only "</" could end it early; the names hold none.
  '@PROJECTS@': scriptText('the projects', JSON.stringify(projects).replace(/</g, '\\u003c')),
  '@WORKLET@': scriptText('worklet.js', readFileSync(path.join(here, '../../frontends/web/worklet.js'), 'utf8')),
  '@WEB_RUNTIME@': scriptText('marquee_web.js', readFileSync(path.join(webDir, 'marquee_web.js'), 'utf8')),
  // The page's first script, which unpacks the rest and runs the studio's.
  '@BOOT@': scriptText('the boot bundle', await bundle('boot.js')),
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
// where in the element's text, how many bytes]; carried.js puts them back for an export.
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
// The studio's script and its Worker's (the toolkit), each started from a blob address.
const firstFile = carried.findIndex(([n]) => n.startsWith('file-'));
carried.splice(firstFile < 0 ? carried.length : firstFile, 0, ['web-template', Buffer.concat(rest)],
               ['studio', Buffer.from(await bundle('main.js'))], ['worker', Buffer.from(await bundle('worker.js'))]);

// One xz stream (LZMA2, which packs the wasm a quarter smaller than deflate does; the page's
// xz-decompress reads it, CRC-32 checked), and each part's name and size in order.
const packed = execFileSync(xz, ['--format=xz', '--check=crc32', '--lzma2=preset=9e,dict=4MiB', '-c'],
                            { input: Buffer.concat(carried.map(([, b]) => b)), maxBuffer: 1 << 28 });
html = fill(html, '@CARRIED_PARTS@', JSON.stringify(carried.map(([n, b]) => [n, b.length])).replace(/"/g, '&quot;'));
html = fill(html, '@CARRIED@', packed.toString('base64'));

// The editor's own style sheets are constructed ones, which need no hash; the picture it
// shows is a data: or blob: address.
const policy = pagePolicy(html, { what: 'studio.html', img: 'data: blob:' });
html = fill(html, '@POLICY@', policy);
writeFileSync(`${out}.tmp`, html);
renameSync(`${out}.tmp`, out);
