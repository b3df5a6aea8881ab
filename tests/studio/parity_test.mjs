// The toolkit module against `marquee`: over a table of projects, the findings, the notes, the
// timeline, the .mqi, the DOS program and the web page that the module gives equal what
// `marquee check`, `check --timeline`, `build -o X.mqi`, `build -o X.EXE` and `build -o X.html`
// give. Run by CTest with MARQUEE (the program, with dosintro.exe and marquee_web.html beside
// it when the DOS and web builds are there), TOOLKIT (the folder of marquee_toolkit.js and
// .wasm) and SOURCE_DIR; exits 77 (skipped) without the module.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const { MARQUEE, TOOLKIT, SOURCE_DIR } = process.env;
const wasmPath = path.join(TOOLKIT ?? '', 'marquee_toolkit.wasm');
if (!TOOLKIT || !fs.existsSync(wasmPath)) {
  console.log('skipped: the toolkit module is not built (emscripten is not installed)');
  process.exit(77);
}
const studio = path.join(SOURCE_DIR, 'studio');
if (!fs.existsSync(path.join(studio, 'node_modules', 'fast-png'))) {
  console.log('skipped: studio/node_modules is missing (scripts/install-deps runs npm ci there)');
  process.exit(77);
}
const { load } = await import(pathToFileURL(path.join(studio, 'toolkit.mjs')).href);
const { encode } = await import(pathToFileURL(path.join(studio, 'node_modules/fast-png/lib/index.js')).href);
const { gzipSync } = await import(pathToFileURL(path.join(studio, 'node_modules/fflate/esm/index.mjs')).href);
const { default: runtime } = await import(pathToFileURL(path.join(TOOLKIT, 'marquee_toolkit.js')).href);
const dosProgram = path.join(path.dirname(MARQUEE), 'dosintro.exe');
const hasDos = fs.existsSync(dosProgram);
if (!hasDos) console.log(`note: no ${dosProgram} (the DOS build needs g++-multilib); no .EXE compared`);
const webTemplate = path.join(path.dirname(MARQUEE), 'marquee_web.html');
const hasWeb = fs.existsSync(webTemplate);
if (!hasWeb) console.log(`note: no ${webTemplate} (the web build needs emscripten); no .html compared`);
const toolkit = await load(runtime, fs.readFileSync(wasmPath), {
  ...(hasDos ? { dos: fs.readFileSync(dosProgram) } : {}),
  ...(hasWeb ? { web: fs.readFileSync(webTemplate) } : {}),
});

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'marquee-toolkit-parity-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));

// --- Inputs the table's projects are made of --------------------------------------------

// A deterministic generator, so each run checks the same pictures.
function random(seed) {
  let s = seed >>> 0;
  return () => ((s = (s * 1664525 + 1013904223) >>> 0) / 4294967296);
}

// A true-colour photograph's stand-in: smooth gradients with noise, 400x300 RGB.
function photo() {
  const rnd = random(1);
  const w = 400, h = 300;
  const data = new Uint8Array(w * h * 3);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const i = (y * w + x) * 3;
      data[i] = (x * 255 / w + rnd() * 24) & 255;
      data[i + 1] = (y * 255 / h + rnd() * 24) & 255;
      data[i + 2] = ((x + y) * 128 / (w + h) + 64 * Math.sin(x / 17)) & 255;
    }
  }
  return encode({ width: w, height: h, data, depth: 8, channels: 3 });
}

// 16-bit grey with alpha: the conversions of wide samples and compositing on black.
function greyAlpha16() {
  const w = 320, h = 200;
  const data = new Uint16Array(w * h * 2);
  for (let i = 0; i < w * h; i++) {
    data[2 * i] = (i * 977) & 0xffff;
    data[2 * i + 1] = ((i % w) * 205) & 0xffff;
  }
  return encode({ width: w, height: h, data, depth: 16, channels: 2 });
}

// A picture of 16385 x 1, one column past the widest the reader takes.
function wide() {
  return encode({ width: 16385, height: 1, data: new Uint8Array(16385), depth: 8, channels: 1 });
}

// An indexed 320x200 picture, taken exactly: palette and indices kept.
function indexed(depth) {
  const w = 320, h = 200;
  const colours = 1 << Math.min(depth, 8);
  const palette = [];
  for (let i = 0; i < colours; i++) palette.push([(i * 37) & 255, (i * 91) & 255, (i * 13) & 255]);
  palette[0] = [0, 0, 0];
  const data = new Uint8Array(w * h);
  for (let i = 0; i < w * h; i++) data[i] = ((i % w) >> 3) % colours;
  return encode({ width: w, height: h, data, depth: 8, channels: 1, palette });
}

// A PC screen font (version 2, 8x16, 256 glyphs, no Unicode table), gzip-compressed.
function psfGz() {
  const header = new Uint8Array(32);
  const v = new DataView(header.buffer);
  [0x72, 0xb5, 0x4a, 0x86].forEach((b, i) => (header[i] = b));
  v.setUint32(4, 0, true);
  v.setUint32(8, 32, true);
  v.setUint32(12, 0, true);
  v.setUint32(16, 256, true);
  v.setUint32(20, 16, true);
  v.setUint32(24, 16, true);
  v.setUint32(28, 8, true);
  const glyphs = new Uint8Array(256 * 16).map((_, i) => (i * 29) & 255);
  const plain = new Uint8Array(32 + glyphs.length);
  plain.set(header);
  plain.set(glyphs, 32);
  return gzipSync(plain, { level: 9, mtime: 0 });
}

// A MIDI file of one track: a rising scale of quarter notes at 120 beats a minute.
function midi() {
  const events = [0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20];
  for (const note of [60, 62, 64, 65, 67, 69, 71, 72]) {
    events.push(0x00, 0x90, note, 0x60, 0x83, 0x60, 0x80, note, 0x00);
  }
  events.push(0x00, 0xff, 0x2f, 0x00);
  const track = [0x4d, 0x54, 0x72, 0x6b, 0, 0, events.length >> 8, events.length & 255, ...events];
  return new Uint8Array([0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xe0, ...track]);
}

// The starter project of `marquee new`, in a new folder, with `changes` written over it
// (a name to bytes or text; null removes the file).
function starter(name, changes = {}) {
  const dir = path.join(work, name);
  const made = spawnSync(MARQUEE, ['new', dir], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  for (const [file, bytes] of Object.entries(changes)) {
    const p = path.join(dir, file);
    if (bytes === null) fs.rmSync(p);
    else {
      fs.mkdirSync(path.dirname(p), { recursive: true });
      fs.writeFileSync(p, bytes);
    }
  }
  return dir;
}

// intro.toml of the starter with `edit` applied to its text.
function starterToml(edit) {
  const dir = starter('toml-source');
  const text = fs.readFileSync(path.join(dir, 'intro.toml'), 'utf8');
  fs.rmSync(dir, { recursive: true });
  return edit(text);
}

const examples = path.join(SOURCE_DIR, 'examples');
const projects = [
  { name: 'the shipped example', dir: path.join(examples, 'shipped') },
  { name: 'the showcase', dir: path.join(examples, 'showcase') },
  { name: 'the starter project', dir: starter('starter') },
  // The folder's name is the web page's title, escaped.
  { name: 'a folder name to escape', dir: starter('fish & "chips" <2>') },
  { name: 'a true-colour photo', dir: starter('photo', { 'picture.png': photo() }) },
  {
    name: 'a photo not dithered, padded',
    dir: starter('photo-pad', {
      'picture.png': photo(),
      'intro.toml': starterToml((t) => t.replace('"crop"', '"pad"').replace('"floyd-steinberg"', '"none"')),
    }),
  },
  { name: '16-bit grey with alpha', dir: starter('grey16', { 'picture.png': greyAlpha16() }) },
  { name: 'an indexed PNG', dir: starter('indexed', { 'picture.png': indexed(8) }) },
  {
    name: 'PSF, BDF and sheet fonts',
    dir: starter('fonts', {
      'fonts/f.psf.gz': psfGz(),
      'fonts/a.bdf': fs.readFileSync(path.join(examples, 'showcase/fonts/ascii_8x8.bdf')),
      'fonts/sheet.png': fs.readFileSync(path.join(examples, 'showcase/fonts/sheet_8x16.png')),
      'intro.toml': starterToml((t) => t + '\n[fonts]\nfont4 = "fonts/f.psf.gz"\nfont5 = "fonts/a.bdf"\nfont6 = "fonts/sheet.png"\n'),
    }),
  },
  {
    name: 'a MIDI tune',
    dir: starter('midi', {
      'tune.mid': midi(),
      'intro.toml': starterToml((t) => t.replace('"tune.mml"', '"tune.mid"')),
    }),
  },
  {
    name: 'findings in several files',
    dir: starter('broken', {
      'intro.toml': starterToml((t) => t.replace('speed = 2', 'speed = 3').replace('[text]', '[text]\ncolour = 1') +
        '\n[fonts]\nfont4 = "missing.psf"\nfont5 = "bad.bdf"\n'),
      'scroll_text.txt': 'Hello [Q 9] world\u00a7\u2603 [T\n',
      'tune.mml': 't150 l8 o4 c d e z q9 o12 c\n',
      'bad.bdf': 'STARTFONT 2.1\nCHARS 1\n',
    }),
  },
  { name: 'a TOML syntax error', dir: starter('syntax', { 'intro.toml': '[picture\nfile = "picture.png"\n' }) },
  { name: 'no picture file', dir: starter('nopicture', { 'picture.png': null }) },
  { name: 'a picture that is no PNG', dir: starter('notpng', { 'picture.png': 'GIF89a' }) },
  { name: 'a picture wider than the reader takes', dir: starter('wide', { 'picture.png': wide() }) },
  {
    name: 'a gzip font that inflates past the cap',
    dir: starter('bomb', {
      'f.psf.gz': gzipSync(new Uint8Array(65 << 20), { level: 9, mtime: 0 }),
      'intro.toml': starterToml((t) => t + '\n[fonts]\nfont4 = "f.psf.gz"\n'),
    }),
  },  // A text file that sorts before the scroll text is not the scroll text.
  { name: 'a text file beside the scroll text', dir: starter('notes', { 'a_notes.txt': 'not the [Q 9] text\n' }) },
];

// --- The comparisons ---------------------------------------------------------------------

// Every file under `dir` by its name relative to it, and each file that its intro.toml names
// above it (`../`), by the name it is named with.
function filesOf(dir) {
  /** @type {Map<string, Uint8Array>} */
  const files = new Map();
  const walk = (d, prefix) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true })) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) walk(p, prefix + e.name + '/');
      else files.set(prefix + e.name, fs.readFileSync(p));
    }
  };
  walk(dir, '');
  const toml = fs.readFileSync(path.join(dir, 'intro.toml'), 'utf8');
  for (const [, name] of toml.matchAll(/"(\.\.\/[^"]+)"/g)) {
    files.set(name, fs.readFileSync(path.join(dir, name)));
  }
  return files;
}

const run = (dir, args) => spawnSync(MARQUEE, args, { cwd: dir, encoding: 'latin1' });
const latin1 = (bytes) => Buffer.from(bytes).toString('latin1');

let failures = 0;
for (const { name, dir } of projects) {
  try {
    const p = toolkit.open(filesOf(dir));
    // `check` from inside the project folder, so that it names the files as the module does.
    const check = run(dir, ['check', 'intro.toml']);
    const shown = check.stderr.split('\n').filter((l) =>
      l && !/^intro\.toml: \d+ errors?, \d+ warnings?$/.test(l));
    const findings = toolkit.check(p);
    const texts = findings.map((f) => Buffer.from(f.text, 'utf8').toString('latin1'));
    assert.deepEqual(texts, shown, 'the findings');
    for (const f of findings) {
      const where = f.line ? `${f.file}:${f.line}${f.column ? ':' + f.column : ''}` : f.file;
      assert.equal(f.text, `${where}: ${f.severity}: ${f.message}`);
    }
    assert.equal(p.ok, check.status === 0, 'whether the project checks');
    const notes = check.stdout.split('\n').filter((l) => l && l !== 'intro.toml: no errors');
    assert.deepEqual(p.notes.map((n) => Buffer.from(n, 'utf8').toString('latin1')), notes, 'the notes');
    if (p.ok) {
      const timed = run(dir, ['check', '--timeline', 'intro.toml']);
      const table = timed.stdout.slice(timed.stdout.indexOf('\n\n') + 2);
      assert.equal(toolkit.timeline(p).table, table, 'the timeline');
      const named = fs.readFileSync(path.join(dir, 'intro.toml'), 'utf8').match(/^file\s*=\s*"([^"]+\.txt)"/m);
      assert.equal(toolkit.timeline(p).file, named[1], 'the scroll text\'s file');
      const out = path.join(work, 'out.mqi');
      const built = run(dir, ['build', '-q', 'intro.toml', '-o', out]);
      assert.equal(built.status, 0, built.stderr);
      const mqi = fs.readFileSync(out);
      assert.ok(Buffer.from(toolkit.build(p, 'mqi')).equals(mqi), 'the .mqi');
      assert.ok(Buffer.from(toolkit.image(p)).equals(mqi.subarray(8)), 'the data set');
      fs.rmSync(out);
      if (hasDos) {
        const exe = path.join(work, 'OUT.EXE');
        const dos = run(dir, ['build', '-q', 'intro.toml', '-o', exe]);
        assert.equal(dos.status, 0, dos.stderr);
        assert.ok(Buffer.from(toolkit.build(p, 'dos')).equals(fs.readFileSync(exe)), 'the .EXE');
        fs.rmSync(exe);
      }
      if (hasWeb) {
        const html = path.join(work, 'out.html');
        const web = run(dir, ['build', '-q', 'intro.toml', '-o', html]);
        assert.equal(web.status, 0, web.stderr);
        const page = toolkit.build(p, 'web', { title: path.basename(dir), file: path.basename(html) });
        assert.ok(Buffer.from(page).equals(fs.readFileSync(html)), 'the .html');
        fs.rmSync(html);
      }
    } else {
      assert.ok(findings.some((f) => f.severity === 'error'));
      assert.equal(toolkit.timeline(p), null);
      assert.equal(toolkit.build(p, 'mqi'), null);
      if (hasDos) assert.equal(toolkit.build(p, 'dos'), null);
      if (hasWeb) assert.equal(toolkit.build(p, 'web'), null);
    }
    toolkit.close(p);
    console.log(`ok: ${name} (${findings.length} findings)`);
  } catch (e) {
    failures++;
    console.log(`FAILED: ${name}: ${e instanceof Error ? e.message : e}`);
  }
}
// The palette entries of regions of the picture, as `check --palette` lists them: a pixel, a
// dithered area, a whole row, the whole picture, and an indexed picture taken exactly.
const regions = [
  [projects[1], [160, 100, 1, 1]], [projects[1], [40, 30, 24, 18]], [projects[1], [0, 199, 320, 1]],
  [projects[4], [0, 0, 320, 200]], [projects[7], [3, 5, 20, 2]], [projects[2], [319, 0, 1, 200]],
];
for (const [{ name, dir }, [x, y, width, height]] of regions) {
  try {
    const p = toolkit.open(filesOf(dir));
    const listed = run(dir, ['check', '-q', 'intro.toml', '--palette', `${x},${y},${width},${height}`]);
    assert.equal(listed.status, 0, listed.stderr);
    const r = toolkit.paletteRegion(p, { x, y, width, height });
    assert.deepEqual(r.lines, listed.stdout.replace(/^\n/, '').split('\n').filter((l) => l), 'the listing');
    // The entries in the listing's order, with its counts.
    assert.deepEqual(r.entries.map((e) => `  ${e.entry}: ${e.pixels} pixel`),
                     r.lines.slice(1, -2).map((l) => l.slice(0, l.indexOf(' pixel') + 6)));
    assert.equal(r.entries.reduce((n, e) => n + e.pixels, 0), width * height);
    toolkit.close(p);
    console.log(`ok: the palette of ${x},${y},${width},${height} in ${name}`);
  } catch (e) {
    failures++;
    console.log(`FAILED: the palette of ${x},${y},${width},${height} in ${name}: ${e instanceof Error ? e.message : e}`);
  }
}
// A region outside the picture is refused with check's words; a project with errors has none.
{
  const p = toolkit.open(filesOf(projects[2].dir));
  for (const r of [[318, 100, 3, 2], [0, 0, 0, 5], [320, 0, 1, 1]]) {
    const listed = run(projects[2].dir, ['check', '-q', 'intro.toml', '--palette', r.join(',')]);
    const why = listed.stderr.trim().replace(/^marquee check: --palette: /, '');
    assert.notEqual(why, listed.stderr.trim(), listed.stderr);
    assert.throws(() => toolkit.paletteRegion(p, { x: r[0], y: r[1], width: r[2], height: r[3] }),
                  (e) => e.message === why, r.join(','));
  }
  const broken = toolkit.open(filesOf(projects[11].dir));
  assert.equal(toolkit.paletteRegion(broken, { x: 0, y: 0, width: 1, height: 1 }), null);
  assert.equal(toolkit.picture(broken), null);
  console.log('ok: a region outside the picture is refused as check refuses it');
}
// The picture as the data set holds it, and what the intro does with each entry: entry 0 and
// picture.reserve, [[picture.colours]], the colour map, the running cycles (one wrapping
// through 255 and 0, one that is off) and the masks, as the fixture's intro.toml declares
// them, and the entries its text's [Tc], [Pc] and [Tm] set.
{
  const range = (a, z) => Array.from({ length: z - a + 1 }, (_, i) => a + i);
  const dir = starter('uses', {
    'intro.toml': starterToml((t) => t.replace('reserve = [[224, 255]]', 'reserve = [[224, 255], 5, [10, 12]]')
      .replace('masks = []', 'masks = [7, 9]') +
      '\n[[cycle]]\nslot = 1\nfirst = 250\nlast = 3\nmode = "down"\n' +
      '\n[[cycle]]\nslot = 2\nfirst = 100\nlast = 120\nmode = "off"\n'),
    // And what the text's commands set.
    'scroll_text.txt': 'Hi [Tc 40]there [Pc 77,1,2,3]and [Tm 7,9,13,256,256,256,256,256]on',
  });
  const want = {
    reserved: [0, 5, 10, 11, 12], set: [77, ...range(224, 255)], text: [40, ...range(224, 255)],
    cycle: [...range(0, 3), ...range(224, 255)], mask: [7, 9, 13],
  };
  const p = toolkit.open(filesOf(dir));
  assert.ok(p.ok, JSON.stringify(p.findings));
  const picture = toolkit.picture(p);
  const mqi = path.join(work, 'uses.mqi');
  assert.equal(run(dir, ['build', '-q', 'intro.toml', '-o', mqi]).status, 0);
  // The record's picture: its palette, then its pixels (intro/record.hpp).
  const record = fs.readFileSync(mqi).subarray(8);
  assert.ok(Buffer.from(picture.palette).equals(record.subarray(37897, 37897 + 768)), 'the palette');
  assert.ok(Buffer.from(picture.pixels).equals(record.subarray(38665, 38665 + 64000)), 'the pixels');
  assert.deepEqual(picture.useNames, Object.keys(want));
  for (const [bit, use] of picture.useNames.entries()) {
    const got = picture.uses.flatMap((flags, e) => (flags & (1 << bit) ? [e] : []));
    assert.deepEqual(got, want[use], use);
  }
  console.log('ok: the picture and the uses of its palette entries');
}
// A program that is no DOS program is refused by its description, as `build --player` does.
if (hasDos) {
  const notDos = await load(runtime, fs.readFileSync(wasmPath),
    { dos: fs.readFileSync(path.join(path.dirname(MARQUEE), 'intro')) });
  const p = notDos.open(filesOf(projects[2].dir));
  assert.throws(() => notDos.build(p, 'dos'), /is a native .*this build needs a DOS/);
  const cut = await load(runtime, fs.readFileSync(wasmPath),
    { dos: fs.readFileSync(dosProgram).subarray(0, 5000) });
  assert.throws(() => cut.build(cut.open(filesOf(projects[2].dir)), 'dos'), /the DOS program/);
  console.log('ok: a program of another kind, or cut short, is refused');
}
// A template cut short, or a program handed in as the template, is refused by its description.
if (hasWeb) {
  const starterFiles = filesOf(projects[2].dir);
  for (const [what, bytes] of [
    ['cut short', fs.readFileSync(webTemplate).subarray(0, 5000)],
    ['a program', fs.readFileSync(path.join(path.dirname(MARQUEE), 'intro'))],
  ]) {
    const other = await load(runtime, fs.readFileSync(wasmPath), { web: bytes });
    assert.throws(() => other.build(other.open(starterFiles), 'web'), /^Error: the web page template: /, what);
  }
  const none = await load(runtime, fs.readFileSync(wasmPath));
  assert.throws(() => none.build(none.open(starterFiles), 'web'), /no web page template/);
  console.log('ok: a template cut short, a program or none is refused');
}
process.exit(failures ? 1 : 0);
