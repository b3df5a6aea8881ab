// The toolkit module's figures in Node against `marquee check` of the same project, run side
// by side: the load and check of the showcase, and its re-check after a one-character change
// of the scroll text (what the studio does on each edit), as the median of 15 runs each; the
// size of the module, raw and gzipped.
//   node bench/toolkit.mjs [BUILD_DIR [MODULE_DIR]]   (default build/release and its studio/;
//   needs scripts/install-deps)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { gzipSync } from 'node:zlib';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const build = path.resolve(process.argv[2] || path.join(root, 'build/release'));
const marquee = path.join(build, 'app/marquee');
const modules = path.resolve(process.argv[3] || path.join(build, 'studio'));
const wasm = readFileSync(path.join(modules, 'marquee_toolkit.wasm'));
const script = readFileSync(path.join(modules, 'marquee_toolkit.js'));
const { load } = await import(path.join(root, 'studio/toolkit.mjs'));
const { default: runtime } = await import(path.join(modules, 'marquee_toolkit.js'));

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const time = (f) => {
  const t = performance.now();
  f();
  return performance.now() - t;
};
const runs = 15;

let t = performance.now();
const toolkit = await load(runtime, wasm);
const startMs = performance.now() - t;

const f = (ms) => ms.toFixed(1);
console.log(`module: marquee_toolkit.wasm ${wasm.length} bytes (${gzipSync(wasm, { level: 9 }).length} gzipped), marquee_toolkit.js ${script.length} bytes; start ${f(startMs)} ms`);

// The project's files by their names relative to intro.toml, with those it names above it.
function filesOf(dir) {
  const files = new Map();
  for (const name of readdirSync(dir, { recursive: true })) {
    if (statSync(path.join(dir, name)).isFile()) files.set(name, readFileSync(path.join(dir, name)));
  }
  const toml = readFileSync(path.join(dir, 'intro.toml'), 'utf8');
  for (const [, name] of toml.matchAll(/"(\.\.\/[^"]+)"/g)) files.set(name, readFileSync(path.join(dir, name)));
  return files;
}

function bench(name, dir) {
  const files = filesOf(dir);
  const text = files.get('scroll_text.txt');
  const nativeMs = median(Array.from({ length: runs }, () =>
    time(() => execFileSync(marquee, ['check', '-q', dir]))));
  const open = () => {
    const p = toolkit.open(files);
    if (!p.ok) throw new Error(p.findings.map((x) => x.text).join('\n'));
    toolkit.close(p);
  };
  const checkMs = median(Array.from({ length: runs }, () => time(open)));
  const editMs = median(Array.from({ length: runs }, (_, i) => {
    const edited = Buffer.from(text);
    edited[0] = 0x41 + (i % 26);  // one character of the scroll text changed
    files.set('scroll_text.txt', edited);
    return time(open);
  }));
  console.log(`${name}:`);
  console.log(`  marquee check:             ${f(nativeMs)} ms (the program, start to exit)`);
  console.log(`  toolkit load and check:    ${f(checkMs)} ms, ${(checkMs / nativeMs).toFixed(2)} x marquee check`);
  console.log(`  toolkit check after edit:  ${f(editMs)} ms, ${(editMs / nativeMs).toFixed(2)} x marquee check (goal: 50 ms)`);
}

bench('the showcase', path.join(root, 'examples/showcase'));
const starter = mkdtempSync(path.join(os.tmpdir(), 'marquee-toolkit-bench-'));
execFileSync(marquee, ['new', path.join(starter, 'p')]);
bench('the starter project (a 640x480 photo, quantised and dithered)', path.join(starter, 'p'));
rmSync(starter, { recursive: true });
