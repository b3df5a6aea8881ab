// The studio's state and its transactions, and the project zip's reader and writer, in Node.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { apply, counts, initial, textFiles } from '../../../studio/page/state.mjs';
import { readZip, safeName, writeZip } from '../../../studio/page/zip.mjs';

const { zipSync } = await import(new URL('../../../studio/page/node_modules/fflate/esm/index.mjs', import.meta.url).href);

const bytes = (/** @type {string} */ t) => new TextEncoder().encode(t);
const project = () => new Map([['intro.toml', bytes('[text]\n')], ['scroll_text.txt', bytes('Hi')],
                               ['picture.png', new Uint8Array([1])]]);
const finding = { file: 'scroll_text.txt', line: 1, column: 3, severity: 'error', message: 'x', text: '' };

test('a transaction gives a new state and leaves the old one as it was', () => {
  const a = apply(initial(), { type: 'open', name: 'p', files: project() });
  const b = apply(a, { type: 'edit', file: 'scroll_text.txt', text: 'Hello' });
  assert.equal(new TextDecoder().decode(a.files.get('scroll_text.txt')), 'Hi');
  assert.equal(new TextDecoder().decode(b.files.get('scroll_text.txt')), 'Hello');
  assert.equal(b.revision, a.revision + 1);
  assert.equal(a.open, 'scroll_text.txt');
  assert.deepEqual(textFiles(b), ['intro.toml', 'scroll_text.txt']);
  assert.throws(() => apply(a, { type: 'nothing' }), /no transaction/);
});

test('a project without intro.toml is refused and the open one stays', () => {
  const a = apply(initial(), { type: 'open', name: 'p', files: project() });
  const b = apply(a, { type: 'open', name: 'photos.zip', files: new Map([['a.png', new Uint8Array(1)]]) });
  assert.equal(b.files, a.files);
  assert.match(b.notice, /photos\.zip: holds no intro\.toml/);
});

test('findings: a late answer for an older revision does not replace newer ones; the last good revision stays', () => {
  let s = apply(initial(), { type: 'open', name: 'p', files: project() });
  const first = s.revision;
  s = apply(s, { type: 'checked', revision: first, findings: [], ok: true });
  assert.equal(s.good, first);
  s = apply(s, { type: 'preview', refresh: 300, mode: 'pause' });
  s = apply(s, { type: 'edit', file: 'scroll_text.txt', text: '[Q' });
  assert.equal(counts(s).stale, true);
  const broken = s.revision;
  s = apply(s, { type: 'edit', file: 'scroll_text.txt', text: '[Q 1' });
  s = apply(s, { type: 'checked', revision: s.revision, findings: [finding, { ...finding, severity: 'warning' }], ok: false });
  s = apply(s, { type: 'checked', revision: broken, findings: [], ok: true });  // late, dropped
  assert.deepEqual(counts(s), { errors: 1, warnings: 1, stale: false });
  assert.equal(s.good, first, 'the broken edit keeps the last good intro');
  assert.equal(s.preview.refresh, 300);
  s = apply(s, { type: 'edit', file: 'scroll_text.txt', text: 'fixed' });
  s = apply(s, { type: 'checked', revision: s.revision, findings: [], ok: true });
  assert.equal(s.good, s.revision);
  assert.deepEqual(s.preview, { mode: 'pause', refresh: 0, exit: null }, 'a clean edit restarts the preview');
  assert.equal(apply(s, { type: 'checked', revision: s.revision + 1, findings: [], ok: true }), s,
               'no findings for a revision not yet made');
});

test('a run a key ended: its return code until a run starts again; a clean edit starts one', () => {
  let s = apply(initial(), { type: 'open', name: 'p', files: project() });
  s = apply(s, { type: 'checked', revision: s.revision, findings: [], ok: true });
  s = apply(s, { type: 'preview', exit: 0 });
  assert.deepEqual(s.preview, { mode: 'play', refresh: 0, exit: 0 });
  assert.equal(apply(s, { type: 'preview', mode: 'pause' }).preview.exit, 0, 'a pause keeps it');
  assert.equal(apply(s, { type: 'preview', exit: null }).preview.exit, null);
  s = apply(s, { type: 'edit', file: 'scroll_text.txt', text: 'again' });
  s = apply(s, { type: 'checked', revision: s.revision, findings: [], ok: true });
  assert.equal(s.preview.exit, null);
});

test('the folder to save to: the one a project is opened from; another project has none until saved', () => {
  const folder = /** @type {any} */ ({ name: 'mine' });
  let s = apply(initial(), { type: 'open', name: 'mine', files: project(), folder });
  assert.equal(s.folder, folder);
  assert.equal(apply(s, { type: 'edit', file: 'scroll_text.txt', text: 'x' }).folder, folder, 'an edit keeps it');
  s = apply(s, { type: 'open', name: 'other.zip', files: project() });
  assert.equal(s.folder, null);
  assert.equal(apply(s, { type: 'folder', folder }).folder, folder);
});

test('unsaved files: those changed since the folder was read or written; one changed while it was written stays unsaved', () => {
  const folder = /** @type {any} */ ({ name: 'mine' });
  let s = apply(initial(), { type: 'open', name: 'mine', files: project(), folder });
  assert.deepEqual(s.unsaved, []);
  s = apply(s, { type: 'edit', file: 'scroll_text.txt', text: 'a' });
  s = apply(s, { type: 'put', files: [['picture.png', new Uint8Array(2)], ['../../up.png', new Uint8Array(1)]] });
  assert.deepEqual(s.unsaved, ['picture.png', 'scroll_text.txt'], 'a file outside the folder is never saved there');
  const sent = s.files;
  s = apply(s, { type: 'edit', file: 'scroll_text.txt', text: 'ab' });  // while the save runs
  s = apply(s, { type: 'saved', files: sent, kept: [...sent.keys()] });
  assert.deepEqual(s.unsaved, ['scroll_text.txt']);
  // A file whose write failed is not kept; the next save writes it.
  s = apply(s, { type: 'edit', file: 'intro.toml', text: '[text]' });
  s = apply(s, { type: 'saved', files: s.files, kept: ['picture.png', 'scroll_text.txt'] });
  assert.deepEqual(s.unsaved, ['intro.toml']);
  // Back from storage, with what was unsaved then.
  const back = apply(initial(), { type: 'open', name: 'mine', files: s.files, folder, unsaved: ['intro.toml', 'gone.txt'] });
  assert.deepEqual(back.unsaved, ['intro.toml']);
  // A folder asked for at the save: nothing of the project is in it yet.
  const other = apply(apply(initial(), { type: 'open', name: 'p', files: project() }), { type: 'edit', file: 'scroll_text.txt', text: 'x' });
  assert.deepEqual(other.unsaved, [], 'no folder, nothing to say');
  assert.deepEqual(apply(other, { type: 'folder', folder }).unsaved, ['intro.toml', 'picture.png', 'scroll_text.txt']);
});

test('names a project may hold', () => {
  for (const good of ['intro.toml', 'fonts/a.psf', 'a..b.txt']) assert.ok(safeName(good), good);
  for (const bad of ['', '/etc/passwd', '../x', 'a/../../x', 'a\\b', 'C:/x', 'a//b', './a']) {
    assert.ok(!safeName(bad), bad);
  }
});

test('a project zip: written and read back, with its folder taken off', () => {
  const zip = writeZip(project(), 'mine');
  assert.deepEqual(writeZip(project(), 'mine'), zip, 'the same bytes each time');
  const back = readZip(zip, 'mine.zip');
  assert.deepEqual([...back.keys()].sort(), ['intro.toml', 'picture.png', 'scroll_text.txt']);
  assert.deepEqual(back.get('picture.png'), new Uint8Array([1]));
  assert.throws(() => writeZip(new Map([['../../data/p.png', new Uint8Array(1)]]), 'x'), /outside the project/);
});

test('zips that are refused, with what was wrong', () => {
  const caps = { files: 3, fileBytes: 1000, totalBytes: 1500 };
  const cases = [
    ['a parent name', zipSync({ 'intro.toml': bytes('x'), '../evil': bytes('x') }), /"\.\.\/evil", a name outside/],
    ['an absolute name', zipSync({ '/etc/x': bytes('x') }), /"\/etc\/x", a name outside/],
    ['too many files', zipSync({ a: bytes('1'), b: bytes('2'), c: bytes('3'), d: bytes('4') }), /more than 3 files/],
    // A bomb: a few hundred bytes that inflate far past the cap.
    ['a bomb', zipSync({ 'big.bin': new Uint8Array(1 << 24) }, { level: 9 }), /big\.bin: larger than 0 MiB inflated/],
    ['too much in all', zipSync({ a: new Uint8Array(900), b: new Uint8Array(900) }), /larger than 0 MiB inflated/],
    ['not a zip', bytes('GIF89a and then some more bytes'), /is not a zip file/],
    ['cut short', zipSync({ 'a.txt': bytes('a'), 'intro.toml': new Uint8Array(500).fill(65) }, { level: 0 }).subarray(0, 300), /is cut short|cannot be read as a zip/],
  ];
  for (const [what, zip, message] of cases) {
    assert.throws(() => readZip(zip, 'p.zip', caps), message, what);
  }
  // A bomb's claimed size is not trusted: the count is of what inflates.
  const bomb = zipSync({ 'big.bin': new Uint8Array(1 << 24) }, { level: 9 });
  assert.ok(bomb.length < 40000);
});
