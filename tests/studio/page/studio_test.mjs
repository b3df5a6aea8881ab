// The studio page in Chromium: a malformed command's finding at the line and column that
// `marquee check` gives, a fixed one restarting the preview with the canvas of
// `render --frames`, the exports equal to `marquee build`'s bytes, a zip opened and kept over
// a reload, a zip bomb refused with the project kept, a phone viewport that plays and takes an
// edit, and no request but the page itself. Run by run_studio_test.sh, which skips when a tool
// is missing.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createServer } from 'node:http';
import { after, before, test } from 'node:test';

const env = (/** @type {string} */ name) => {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set`);
  return v;
};
const source = env('SOURCE_DIR');
const marquee = env('MARQUEE');
const studioPage = env('STUDIO_PAGE');
const { chromium } = await import(path.join(source, 'tests/web/node_modules/playwright-core/index.mjs'));
const { unzipSync, zipSync } = await import(path.join(source, 'studio/page/node_modules/fflate/esm/index.mjs'));

let work = '';
/** @type {any} */
let browser;
before(async () => {
  work = mkdtempSync(path.join(os.tmpdir(), 'marquee-studio-'));
  browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
                                    args: ['--force-color-profile=srgb'] });
});
after(async () => {
  if (browser) await browser.close();
  rmSync(work, { recursive: true, force: true });
});

// A fresh page (a context of its own, so its storage is its own unless `context` is given),
// with every request it made and every policy violation and error it met.
async function open({ width = 1400, height = 850, mobile = false, fresh = true, context = null, address = `file://${studioPage}` } = {}) {
  const ctx = context ?? await browser.newContext({ viewport: { width, height }, deviceScaleFactor: 1,
                                                    isMobile: mobile, hasTouch: mobile, acceptDownloads: true });
  const page = await ctx.newPage();
  const requests = [];
  const errors = [];
  page.on('request', (r) => requests.push(r.url()));
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => { if (/Content Security Policy/.test(m.text())) errors.push(m.text()); });
  await page.goto(`${address}#test${fresh ? ',fresh' : ''}`);
  await page.waitForFunction(() => window.marqueeStudio?.state().good > 0, null, { timeout: 20000 });
  // The first clean check enables the exports, with no other change needed.
  assert.equal(await page.locator('#export-mqi').isDisabled(), false);
  return { page, ctx, requests, errors };
}
/** @param {any} page */
const studio = (page) => page.evaluate(() => window.marqueeStudio.state());
/** @param {any} page @param {string} key */
async function openProject(page, key) {
  const before = (await studio(page)).revision;
  await page.selectOption('#open', key);
  await page.waitForFunction((r) => { const s = window.marqueeStudio.state(); return s.revision > r && s.checked === s.revision; }, before);
}

// The preview's canvas equals the PNG `file` (a frame of `marquee render --frames`), pixel for
// pixel.
/** @param {any} page @param {string} file @param {string} what */
async function sameAsFrame(page, file, what) {
    const got = await page.evaluate(() => window.marqueeStudio.canvas());
    const want = await page.evaluate(async (b64) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }), { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
      const c = new OffscreenCanvas(bitmap.width, bitmap.height);
      const x = c.getContext('2d');
      x.drawImage(bitmap, 0, 0);
      const d = x.getImageData(0, 0, bitmap.width, bitmap.height).data;
      let str = '';
      for (let i = 0; i < d.length; i += 0x8000) str += String.fromCharCode.apply(null, Array.from(d.subarray(i, i + 0x8000)));
      return { wide: bitmap.width, high: bitmap.height, rgba: btoa(str) };
    }, readFileSync(file).toString('base64'));
    assert.equal(`${got.wide}x${got.high}`, `${want.wide}x${want.high}`);
    const a = Buffer.from(got.rgba, 'base64');
    const b = Buffer.from(want.rgba, 'base64');
    let differ = 0;
    for (let i = 0; i < a.length; i += 4) if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) ++differ;
    assert.equal(differ, 0, `${what}: ${differ} pixels differ`);
}

test('a malformed command: its finding where `marquee check` puts it; fixed, the preview restarts with the frames of render', async () => {
  // Wide enough that the preview holds text screens at their full 720 pixels.
  const { page, ctx, requests, errors } = await open({ width: 2200, height: 1000 });
  const text = 'Hello [Tc 300] world';
  // Under the studio's name for it, so that render's start screen lists the program the
  // preview lists (STARTER.EXE, the DOS program's size).
  mkdirSync(path.join(work, 'typed'));
  const dir = path.join(work, 'typed', 'starter');
  execFileSync(marquee, ['new', dir], { stdio: 'ignore' });
  writeFileSync(path.join(dir, 'scroll_text.txt'), text);
  const check = spawnSync(marquee, ['check', 'intro.toml'], { cwd: dir, encoding: 'utf8' });
  const expected = check.stderr.split('\n').filter((l) => /^scroll_text\.txt:\d+:\d+: /.test(l));
  assert.equal(expected.length, 1, check.stderr);

  // Typed into the editor as a user does: all selected, then the text.
  await page.locator('.cm-content').click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type(text);
  await page.waitForFunction((n) => { const s = window.marqueeStudio.state(); return s.checked === s.revision && s.findings.length > 0; }, null);
  const s = await studio(page);
  assert.deepEqual(s.findings.map((f) => f.text), expected);
  const [, line, column] = /^scroll_text\.txt:(\d+):(\d+)/.exec(expected[0]);
  // The underline starts at that line and column: the text from there is "300]".
  const underlined = await page.locator('.cm-lintRange-error').first().textContent();
  assert.equal(text.split('\n')[Number(line) - 1].slice(Number(column) - 1).startsWith(underlined), true, underlined);
  assert.match(await page.locator('#status').textContent(), /1 error: the preview plays the last version/);
  assert.ok(s.good < s.revision, 'the broken text is not played');

  // Fixed: it plays from its start, and the held refreshes equal render --frames.
  const frames = path.join(work, 'typed_frames');
  writeFileSync(path.join(dir, 'scroll_text.txt'), 'Hello [Tc 30] world');
  execFileSync(marquee, ['render', dir, '--seconds', '3', '--every', '5', '--frames', frames], { stdio: 'ignore' });
  const holds = [35, 140];
  await page.evaluate((h) => window.marqueeStudio.holdAt(h), holds);
  await page.locator('.cm-content').click();
  await page.keyboard.press('Control+A');
  // In one edit: each clean text typed on the way would be a run of its own.
  await page.keyboard.insertText('Hello [Tc 30] world');
  for (const index of holds) {
    assert.equal(await page.evaluate(() => window.marqueeStudio.nextHeld()), index);
    await sameAsFrame(page, path.join(frames, `${String(index / 5).padStart(6, '0')}.png`), `refresh ${index}`);
    await page.evaluate(() => window.marqueeStudio.release());
  }
  const fixed = await studio(page);
  assert.deepEqual(fixed.findings, []);

  // Completion of command letters and hover help, from the reader's table through the toolkit.
  await page.keyboard.type(' [T');
  const option = page.locator('.cm-tooltip-autocomplete li', { hasText: '[Tc' });
  assert.match(await option.textContent(), /\[Tc colour 0-255\]/);
  assert.match(await page.locator('.cm-tooltip-autocomplete li', { hasText: '[Tg' }).textContent(),
               /\[Tg pattern 0-8, then the pattern's length of colours\]/);
  await page.keyboard.press('Escape');
  await page.locator('.cm-line span', { hasText: '[Tc 30]' }).hover();
  assert.equal(await page.locator('.cm-command-signature').textContent(), '[Tc colour 0-255]');
  assert.equal(fixed.good, fixed.revision);
  assert.deepEqual(errors, []);
  // The page itself, and the Worker it starts from bytes of its own (a blob: address).
  assert.deepEqual(requests.filter((r) => !r.startsWith('blob:null/')), [`file://${studioPage}`]);
  await ctx.close();
});

// Rests the pointer on character `offset` of the first `needle` in the editor's text, until its
// hover help is up; null when none comes within `wait` ms.
/** @param {any} page @param {string} needle @param {number} offset */
async function hoverAt(page, needle, offset, wait = 10000) {
  await page.mouse.move(0, 0);
  await page.locator('.cm-command-help').waitFor({ state: 'detached' });
  const { x, y } = await page.evaluate(([n, o]) => {
    const root = document.getElementById('editor').shadowRoot;
    const walker = document.createTreeWalker(root.querySelector('.cm-content'), NodeFilter.SHOW_TEXT);
    for (let t; (t = walker.nextNode());) {
      const i = t.data.indexOf(n);
      if (i < 0) continue;
      const range = document.createRange();
      range.setStart(t, i + o);
      range.setEnd(t, i + o + 1);
      const r = range.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    }
    throw new Error(`no "${n}" in the editor`);
  }, [needle, offset]);
  await page.mouse.move(x, y);
  try {
    await page.locator('.cm-command-help').waitFor({ timeout: wait });
  } catch {
    return null;
  }
  const help = page.locator('.cm-command-help');
  return {
    signature: await help.locator('.cm-command-signature').textContent(),
    prose: await help.locator('.cm-command-prose').textContent(),
    arguments: await help.locator('.cm-command-arguments li').allTextContents(),
    current: await help.locator('.cm-command-arguments li[aria-current]').allTextContents(),
    here: await help.locator('.cm-command-here').allTextContents(),
  };
}

test('hover help: what a command does, its arguments as written with the one under the pointer, and what it did', async () => {
  const { page, ctx, errors } = await open();
  await page.locator('.cm-content').click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type('Go [Pc 1,2,63,4] and [Tc 30] then [M 1] or [Tl 20] and [[Tc 5]]');
  await page.waitForFunction(() => { const s = window.marqueeStudio.state(); return s.good === s.revision; });
  // The timeline of this text has come when the help says where [Tc 30] acts.
  await page.waitForFunction(() => document.querySelectorAll('#timeline li').length === 4);
  const cases = [
    // needle, offset, then what the help shows
    ['[Pc 1,2,63,4]', 1, '[Pc palette entry 0-255, red 0-63, green 0-63, blue 0-63]', /^Sets a palette entry/,
     ['palette entry 0..255: 1', 'red 0..63: 2', 'green 0..63: 63', 'blue 0..63: 4'], []],
    ['[Pc 1,2,63,4]', 8, null, null, null, ['green 0..63: 63']],
    ['[Pc 1,2,63,4]', 11, null, null, null, ['blue 0..63: 4']],
    ['[Tc 30]', 5, '[Tc colour 0-255]', /^Draws every pixel of the glyphs in one colour/, ['colour 0..255: 30'], ['colour 0..255: 30']],
    // The group's one command, with no letter.
    ['[M 1]', 3, '[M value 0-255]', /^The tune: 1 on, 0 off/, ['value 0..255: 1'], ['value 0..255: 1']],
    // An argument that check names no range for.
    ['[Tl 20]', 1, '[Tl value]', /left edge/, ['value: 20'], []],
  ];
  for (const [needle, offset, signature, prose, args, current] of cases) {
    const h = await hoverAt(page, needle, offset);
    const what = `${needle} at ${offset}`;
    if (signature) assert.equal(h.signature, signature, what);
    if (prose) assert.match(h.prose, prose, what);
    if (args) assert.deepEqual(h.arguments, args, what);
    assert.deepEqual(h.current, current, what);
  }
  // What the intro did with it, from the timeline of the text.
  assert.match((await hoverAt(page, '[Tc 30]', 1)).here[0], /^Here: glyph colour 30, at \d+\.\d\d s$/);
  // Changed, in a text with an error (so no new timeline): the old timeline's word is not given.
  await page.locator('.cm-content').click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type('Go [Pc 1,2,63,4] and [Tc 31] then [M 1] or [Tl 20] and [[Tc 5]] [Tf 9]');
  await page.waitForFunction(() => { const s = window.marqueeStudio.state(); return s.checked === s.revision && s.good < s.revision; });
  assert.deepEqual((await hoverAt(page, '[Tc 31]', 1)).here, []);
  assert.match((await hoverAt(page, '[Pc 1,2,63,4]', 1)).here[0], /^Here: palette entry 1 = 2,63,4, at /, 'the unchanged command keeps it');
  // A doubled bracket is text: no help on "[[Tc 5]]".
  for (const offset of [0, 2, 5]) assert.equal(await hoverAt(page, '[[Tc 5]]', offset, 1500), null, `help on a doubled bracket at ${offset}`);
  assert.deepEqual(errors, []);
  await ctx.close();
});

test('exports equal the bytes of marquee build', async () => {
  const { page, ctx } = await open();
  const dos = path.join(path.dirname(marquee), 'dosintro.exe');
  const starter = path.join(work, 'starter');
  execFileSync(marquee, ['new', starter], { stdio: 'ignore' });
  for (const [key, dir] of [['starter', starter], ['shipped', path.join(source, 'examples/shipped')],
                            ['showcase', path.join(source, 'examples/showcase')]]) {
    await openProject(page, key);
    // The page's title is the folder's name, as the page's export takes it (the key here).
    const targets = [['mqi', 'out.mqi'], ['web', 'out.html']];
    if (existsSync(dos)) targets.push(['dos', 'OUT.EXE']);
    for (const [target, name] of targets) {
      const out = path.join(work, name);
      execFileSync(marquee, ['build', '-q', dir, '-o', out], { stdio: 'ignore' });
      const got = Buffer.from(await page.evaluate(([t, n]) => window.marqueeStudio.build(t, n), [target, name]), 'base64');
      assert.ok(got.equals(readFileSync(out)), `${key}: the ${target} differs from marquee build's`);
    }
    // The project as a zip, unpacked: a folder that `marquee check` takes (the examples name
    // files above their own folder; the zip holds them inside) and that builds the same image.
    const unzipped = path.join(work, `unzipped-${key}`);
    const zip = unzipSync(Buffer.from(await page.evaluate(() => window.marqueeStudio.zip()), 'base64'));
    for (const [name, bytes] of Object.entries(zip)) {
      assert.ok(name.startsWith(`${key}/`) && !name.includes('..'), `${key}: the zip holds ${name}`);
      mkdirSync(path.dirname(path.join(unzipped, name)), { recursive: true });
      writeFileSync(path.join(unzipped, name), bytes);
    }
    const check = spawnSync(marquee, ['check', path.join(unzipped, key)], { encoding: 'utf8' });
    assert.equal(check.status, 0, `${key}: marquee check of the unzipped project:\n${check.stdout}${check.stderr}`);
    execFileSync(marquee, ['build', '-q', path.join(unzipped, key), '-o', path.join(work, 'unzipped.mqi')], { stdio: 'ignore' });
    execFileSync(marquee, ['build', '-q', dir, '-o', path.join(work, 'out.mqi')], { stdio: 'ignore' });
    assert.ok(readFileSync(path.join(work, 'unzipped.mqi')).equals(readFileSync(path.join(work, 'out.mqi'))),
              `${key}: the unzipped project builds another image`);
  }
  // A download goes out through a blob link with the file's bytes.
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#export-mqi')]);
  const saved = path.join(work, 'downloaded.mqi');
  await download.saveAs(saved);
  const out = path.join(work, 'showcase.mqi');
  execFileSync(marquee, ['build', '-q', path.join(source, 'examples/showcase'), '-o', out], { stdio: 'ignore' });
  assert.ok(readFileSync(saved).equals(readFileSync(out)));
  // The "Web page" button downloads showcase.html, the page `marquee build` writes.
  const [webDownload] = await Promise.all([page.waitForEvent('download'), page.click('#export-web')]);
  assert.equal(webDownload.suggestedFilename(), 'showcase.html');
  const savedPage = path.join(work, 'downloaded.html');
  await webDownload.saveAs(savedPage);
  const outPage = path.join(work, 'showcase.html');
  execFileSync(marquee, ['build', '-q', path.join(source, 'examples/showcase'), '-o', outPage], { stdio: 'ignore' });
  assert.ok(readFileSync(savedPage).equals(readFileSync(outPage)), 'the downloaded web page');
  await ctx.close();
});

test('a zip is opened and kept over a reload; a zip bomb or a name outside is refused and the project stays', async () => {
  const { page, ctx } = await open();
  const dir = path.join(work, 'zipped');
  execFileSync(marquee, ['new', dir], { stdio: 'ignore' });
  const files = {};
  for (const f of ['intro.toml', 'picture.png', 'tune.mml']) files[`mine/${f}`] = readFileSync(path.join(dir, f));
  files['mine/scroll_text.txt'] = Buffer.from('From a zip [Ts 1] and on');
  const take = (name, bytes) => page.evaluate(([n, b]) => window.marqueeStudio.take(n, b), [name, Buffer.from(bytes).toString('base64')]);
  await take('mine.zip', zipSync(files));
  await page.waitForFunction(() => { const s = window.marqueeStudio.state(); return s.name === 'mine' && s.good === s.revision; });
  const kept = await studio(page);
  for (const [name, zip, why] of [
    ['bomb.zip', zipSync({ 'intro.toml': new Uint8Array(70 << 20) }, { level: 9 }), /larger than 64 MiB inflated/],
    ['evil.zip', zipSync({ 'intro.toml': Buffer.from('x'), '../../x': Buffer.from('x') }), /"\.\.\/\.\.\/x", a name outside/],
    ['photo.zip', Buffer.from('GIF89a, not a zip at all'), /is not a zip file/]]) {
    await take(name, zip);
    const s = await studio(page);
    assert.match(s.notice, why);
    assert.equal(s.revision, kept.revision, `${name}: the open project stays`);
  }
  // Saved within a moment of the change; a reload in the same browser finds it.
  await page.waitForTimeout(600);
  const again = await open({ context: ctx, fresh: false });
  const back = await studio(again.page);
  assert.equal(back.name, 'mine');
  assert.match(await again.page.locator('.cm-content').textContent(), /From a zip/);
  await ctx.close();
});

test('on a 390x844 touch screen the preview plays and an edit reaches it', async () => {
  const { page, ctx } = await open({ width: 390, height: 844, mobile: true });
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(width <= 390, `the page is ${width} px wide`);
  const first = await page.evaluate(() => window.marqueeStudio.refresh());
  await page.waitForFunction((f) => window.marqueeStudio.refresh() > f + 10, first);
  const before = await studio(page);
  await page.locator('.cm-content').tap();
  await page.keyboard.press('Control+End');
  await page.keyboard.type(' and more');
  await page.waitForFunction((r) => window.marqueeStudio.state().good > r, before.revision);
  // No keys on a phone: the button presses one for the intro.
  await page.waitForFunction(() => window.marqueeStudio.refresh() > 30);
  await page.locator('#key').tap();
  await page.waitForFunction(() => window.marqueeStudio.state().preview.exit === 0, null, { timeout: 20000 });
  // The timeline's mark moves in the timeline's own list: the page, scrolled to the editor,
  // stays where it is.
  await openProject(page, 'showcase');
  await page.waitForFunction(() => document.querySelectorAll('#timeline li').length > 20);
  await page.locator('.cm-content').tap();
  await page.waitForTimeout(500);  // the editor scrolls its cursor into view
  const scrolled = await page.evaluate(() => window.scrollY);
  await page.evaluate(() => window.marqueeStudio.seek(2500));
  await page.waitForFunction(() => document.querySelectorAll('#timeline li.acting').length > 0);
  assert.ok(await page.evaluate(() => document.getElementById('timeline').scrollTop) > 0, 'the list scrolled to the mark');
  assert.equal(await page.evaluate(() => window.scrollY), scrolled);
  await ctx.close();
});

test('marquee studio PROJECT: the page served on 127.0.0.1 opens that project and asks for nothing more', async () => {
  const { spawn } = await import('node:child_process');
  const child = spawn(marquee, ['studio', path.join(source, 'examples/showcase'), '--no-open']);
  try {
    const url = await new Promise((resolve, reject) => {
      child.stdout.on('data', (d) => { const m = /(http:\/\/127\.0\.0\.1:\d+\/)/.exec(String(d)); if (m) resolve(m[1]); });
      child.on('exit', (code) => reject(new Error(`marquee studio ended with ${code}`)));
    });
    const ctx = await browser.newContext({ viewport: { width: 1400, height: 850 } });
    const page = await ctx.newPage();
    const requests = [];
    page.on('request', (r) => requests.push(r.url()));
    await page.goto(`${url}#test`);
    await page.waitForFunction(() => window.marqueeStudio?.state().good > 0, null, { timeout: 20000 });
    const s = await studio(page);
    assert.equal(s.name, 'showcase');
    assert.ok(s.files.includes('fonts/sheet_8x16.png') && s.files.includes('../../data/picture.png'), s.files.join(' '));
    const out = path.join(work, 'served.mqi');
    execFileSync(marquee, ['build', '-q', path.join(source, 'examples/showcase'), '-o', out], { stdio: 'ignore' });
    const got = Buffer.from(await page.evaluate(() => window.marqueeStudio.build('mqi')), 'base64');
    assert.ok(got.equals(readFileSync(out)));
    assert.deepEqual(requests.filter((r) => !r.startsWith(`blob:${url}`)), [url]);
    // Saved to a folder (one of the origin-private file system in place of the picker): the
    // files named above the project's folder are left alone, the page cannot reach them.
    await page.evaluate(async () => {
      const dir = await (await navigator.storage.getDirectory()).getDirectoryHandle('served', { create: true });
      window.showDirectoryPicker = async () => dir;
    });
    await page.click('#save');
    await page.waitForFunction(() => /^served: saved .*intro\.toml.*; left alone, outside the folder: \.\.\/\.\.\/data\/picture\.png$/.test(document.getElementById('saved').textContent));
    await ctx.close();
  } finally {
    child.kill();
  }
});

test('seek: the virtual PC runs headless to a refresh, shown as render shows it; step shows the next', async () => {
  const { page, ctx, errors } = await open({ width: 2200, height: 1000 });
  const frames = path.join(work, 'showcase_frames');
  execFileSync(marquee, ['render', path.join(source, 'examples/showcase'), '--seconds', '10.1', '--every', '5', '--frames', frames], { stdio: 'ignore' });
  await openProject(page, 'showcase');
  await page.evaluate(() => window.marqueeStudio.pause());
  await page.evaluate(() => window.marqueeStudio.seek(700));
  assert.equal(await page.evaluate(() => window.marqueeStudio.nextHeld()), 700);
  await sameAsFrame(page, path.join(frames, '000140.png'), 'refresh 700 after a seek');
  await page.click('#step');
  const next = await page.evaluate(() => window.marqueeStudio.nextHeld());
  assert.ok(next > 700 && next <= 702, `step went to ${next}`);
  // A click on the timeline goes to its command in the text and seeks the preview there.
  await page.locator('#timeline li').nth(3).click();
  const held = await page.evaluate(() => window.marqueeStudio.nextHeld());
  assert.ok(held > 0 && held !== next, `held ${held}`);
  assert.deepEqual(await page.evaluate(() => window.marqueeStudio.state().preview), { mode: 'pause', refresh: held, exit: null });
  assert.deepEqual(errors, []);
  await ctx.close();
});

// The timeline's marked rows: their indices, and for each row its time in seconds (null: not
// reached).
/** @param {any} page */
const timelineMarks = (page) => page.evaluate(() => {
  const rows = [...document.querySelectorAll('#timeline li')];
  return { marked: rows.flatMap((li, i) => (li.classList.contains('acting') ? [i] : [])),
           times: rows.map((li) => (li.classList.contains('unreached') ? null : parseFloat(li.querySelector('.time').textContent))) };
});
// The rows a refresh marks: those of the last moment at or before it (times to the 10 ms the
// list shows, so a refresh within 10 ms of a command is not asked about).
/** @param {(number | null)[]} times @param {number} refresh */
const expectedMarks = (times, refresh) => {
  const now = refresh * 14.268123 / 1000;
  const last = Math.max(...times.filter((t) => t !== null && t <= now));
  return times.flatMap((t, i) => (t === last ? [i] : []));
};

test('the timeline marks the command acting at the preview\'s refresh: after a seek, a step, a click, and following the play', async () => {
  const { page, ctx, errors } = await open({ width: 1280, height: 800 });
  await openProject(page, 'showcase');
  await page.waitForFunction(() => document.querySelectorAll('#timeline li.acting').length > 0 || document.querySelectorAll('#timeline li').length > 20);
  await page.evaluate(() => window.marqueeStudio.pause());
  const { times } = await timelineMarks(page);
  const reached = times.filter((t) => t !== null);
  assert.ok(reached.length > 10, `${reached.length} commands reached`);
  // Before the first command: nothing marked.
  const before = Math.floor((reached[0] - 0.05) * 1000 / 14.268123);
  await page.evaluate((r) => window.marqueeStudio.seek(r), before);
  assert.equal(await page.evaluate(() => window.marqueeStudio.nextHeld()), before);
  await page.waitForFunction(() => window.marqueeStudio.refresh() > 0);
  assert.deepEqual((await timelineMarks(page)).marked, []);
  // Between commands, on a late one (the list scrolled to it), and a step on.
  const late = reached[reached.length - 2];
  for (const seconds of [(reached[2] + reached[3]) / 2, late + 0.02]) {
    const refresh = Math.round(seconds * 1000 / 14.268123);
    await page.evaluate((r) => window.marqueeStudio.seek(r), refresh);
    assert.equal(await page.evaluate(() => window.marqueeStudio.nextHeld()), refresh);
    await page.waitForFunction((r) => window.marqueeStudio.refresh() === r, refresh);
    await page.waitForFunction((want) => document.querySelectorAll('#timeline li.acting').length === want.length &&
                                 want.every((i) => document.querySelectorAll('#timeline li')[i].classList.contains('acting')),
                               expectedMarks(times, refresh));
  }
  const shown = await page.evaluate(() => {
    const list = document.getElementById('timeline').getBoundingClientRect();
    const row = document.querySelector('#timeline li.acting').getBoundingClientRect();
    return row.top >= list.top - 1 && row.bottom <= list.bottom + 1;
  });
  assert.ok(shown, 'the marked row is scrolled into view');
  // The text marks the same command.
  const row = (await timelineMarks(page)).marked.at(-1);
  const command = await page.locator('#timeline li').nth(row).locator('span').nth(1).textContent();
  const markedText = (await page.locator('.cm-acting').allTextContents()).join('');
  assert.equal(command.split(' ').slice(1).join(' ').startsWith(markedText) && markedText.length >= 4, true, `${command}: ${markedText}`);

  // A click on a row seeks there and marks it.
  await page.locator('#timeline li').nth(5).click();
  const held = await page.evaluate(() => window.marqueeStudio.nextHeld());
  await page.waitForFunction((r) => window.marqueeStudio.refresh() === r, held);
  await page.waitForFunction(() => document.querySelectorAll('#timeline li')[5].classList.contains('acting'));
  // Playing, the mark follows: it moves on to later rows by itself.
  await page.click('#play');
  await page.waitForFunction(() => {
    const rows = [...document.querySelectorAll('#timeline li')];
    return rows.findIndex((li) => li.classList.contains('acting')) > 5;
  }, null, { timeout: 20000 });
  // A text too short for the places of the last good timeline (a broken one, so that none
  // newer comes): the list is marked, the text not, and nothing breaks.
  // (Deleted by the editor's own key first: typing over lines selected lets Chromium's editing
  // merge them, with a style attribute that the page's policy refuses and the editor redraws.)
  await page.locator('.cm-content').click();
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Backspace');
  await page.keyboard.type('[Tf 9');
  await page.waitForFunction(() => { const s = window.marqueeStudio.state(); return s.checked === s.revision && s.good < s.revision; });
  for (const r of [before, Math.ceil(reached[1] * 1000 / 14.268123) + 2]) {
    await page.evaluate((x) => window.marqueeStudio.seek(x), r);
    await page.waitForFunction((x) => window.marqueeStudio.refresh() >= x, r);
  }
  await page.waitForFunction(() => document.querySelectorAll('#timeline li')[1].classList.contains('acting'));
  assert.equal(await page.locator('.cm-acting').count(), 0);
  assert.deepEqual(errors, []);
  await ctx.close();
});

test('keys into the preview: a key typed in the editor stays there; one pressed on the preview ends the intro, which offers to play again', async () => {
  const { page, ctx, errors } = await open({ width: 1280, height: 800 });
  await page.waitForFunction(() => window.marqueeStudio.refresh() > 60);
  await page.locator('.cm-content').click();
  await page.keyboard.press('Control+End');
  await page.keyboard.type(' x');
  await page.waitForFunction(() => { const s = window.marqueeStudio.state(); return s.good === s.revision; });
  await page.waitForFunction(() => window.marqueeStudio.refresh() > 60);
  const typed = await studio(page);
  assert.equal(typed.preview.exit, null, 'a key in the editor does not reach the intro');
  assert.equal(await page.locator('#ended').isVisible(), false);

  await page.locator('#screen').click();
  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.marqueeStudio.state().preview.exit !== null, null, { timeout: 20000 });
  const ended = await studio(page);
  assert.equal(ended.preview.exit, 0);
  assert.equal(ended.revision, typed.revision, 'the key did not reach the editor');
  assert.equal(await page.locator('#ended').isVisible(), true);
  assert.match(await page.locator('#ended').textContent(), /A key ended the intro \(return code 0\)/);
  await page.waitForFunction(() => document.getElementById('timeline-now').textContent === 'the run has ended');
  // The exit: the text screen the intro left stands still (but for the cursor), with its exit
  // line on the top row.
  const screens = [];
  for (const wait of [0, 700]) {
    await page.waitForTimeout(wait);
    screens.push(await page.evaluate(() => window.marqueeStudio.canvas()));
  }
  const [a, b] = screens.map((x) => Buffer.from(x.rgba, 'base64'));
  let differ = 0;
  let lit = 0;
  for (let i = 0; i < a.length; i += 4) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) ++differ;
    if (i < screens[0].wide * 16 * 4 && a[i] > 0) ++lit;
  }
  assert.ok(differ <= 9 * 16, `${differ} pixels changed on the screen the intro left`);
  assert.ok(lit > 100, 'the exit line on the top row');
  await page.click('#play-again');
  await page.waitForFunction(() => window.marqueeStudio.state().preview.exit === null);
  await page.waitForFunction(() => window.marqueeStudio.refresh() > 30);
  assert.equal(await page.locator('#ended').isVisible(), false);
  assert.deepEqual(errors, []);
  await ctx.close();
});

test('files dropped on the page: a picture on its place replaces the project\'s, a 65 MiB file is refused; a full storage is said', async () => {
  const { page, ctx, errors } = await open();
  const before = await studio(page);
  /** @param {string} name @param {string | number} content base64 bytes, or a size of zeros */
  const drop = (name, content, place = '') => page.evaluate(([n, c, p]) => {
    const bytes = typeof c === 'number' ? new Uint8Array(c) : Uint8Array.from(atob(c), (x) => x.charCodeAt(0));
    const data = new DataTransfer();
    data.items.add(new File([bytes], n));
    const target = p ? document.querySelector(`#files li[data-file="${p}"]`) : window;
    target.dispatchEvent(new DragEvent('drop', { dataTransfer: data, cancelable: true, bubbles: true }));
  }, [name, content, place]);
  await drop('huge.png', 65 << 20);
  await page.waitForFunction(() => window.marqueeStudio.state().notice !== '');
  assert.match((await studio(page)).notice, /^huge\.png: 65 MiB, larger than 64 MiB; nothing was taken$/);
  assert.equal((await studio(page)).revision, before.revision);

  // Dropped on the picture's place in the list of files, under another name.
  await drop('sunset.png', readFileSync(path.join(source, 'data/picture.png')).toString('base64'), 'picture.png');
  await page.waitForFunction((r) => { const s = window.marqueeStudio.state(); return s.revision > r && s.good === s.revision; }, before.revision);
  assert.deepEqual((await studio(page)).files, before.files, 'the same files, one replaced');
  const dir = path.join(work, 'dropped');
  execFileSync(marquee, ['new', dir], { stdio: 'ignore' });
  writeFileSync(path.join(dir, 'picture.png'), readFileSync(path.join(source, 'data/picture.png')));
  const out = path.join(work, 'dropped.mqi');
  execFileSync(marquee, ['build', '-q', dir, '-o', out], { stdio: 'ignore' });
  assert.ok(Buffer.from(await page.evaluate(() => window.marqueeStudio.build('mqi')), 'base64').equals(readFileSync(out)));

  // The browser's storage full: the work stays open and the page says it is not kept.
  await page.evaluate(() => {
    IDBObjectStore.prototype.put = () => { throw new DOMException('the quota is reached', 'QuotaExceededError'); };
  });
  await page.locator('.cm-content').click();
  await page.keyboard.type('!');
  await page.waitForFunction(() => /not kept/.test(window.marqueeStudio.state().notice), null, { timeout: 5000 });
  assert.match((await studio(page)).notice, /^not kept in this browser: the quota is reached$/);
  assert.deepEqual(errors, []);
  await ctx.close();
});

// The folder a project is opened from, on the origin-private file system: a real directory
// handle of the browser's, handed to the page in place of the folder picker (which no test can
// click). The page is served on 127.0.0.1, as a page from the disk has no such file system.
test('save writes the changed files back to the opened folder, a failed file keeps its old bytes, and after a reload it saves there again', async () => {
  const server = createServer((req, res) => {
    res.setHeader('Content-Type', 'text/html');
    res.end(readFileSync(studioPage));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const address = `http://127.0.0.1:${server.address().port}/studio.html`;
  try {
    const { page, ctx, errors } = await open({ address });
    const dir = path.join(work, 'myintro');
    execFileSync(marquee, ['new', dir], { stdio: 'ignore' });
    const files = {};
    for (const f of ['intro.toml', 'picture.png', 'scroll_text.txt', 'tune.mml']) files[f] = readFileSync(path.join(dir, f)).toString('base64');
    files['art/old.png'] = Buffer.from('not looked at').toString('base64');
    files['.git/HEAD'] = Buffer.from('ref: x').toString('base64');
    await page.evaluate(async (list) => {
      const root = await navigator.storage.getDirectory();
      const folder = async (name) => {
        await root.removeEntry(name, { recursive: true }).catch(() => {});
        return root.getDirectoryHandle(name, { create: true });
      };
      const mine = await folder('myintro');
      for (const [name, b64] of Object.entries(list)) {
        const parts = name.split('/');
        let d = mine;
        for (const p of parts.slice(0, -1)) d = await d.getDirectoryHandle(p, { create: true });
        const out = await (await d.getFileHandle(parts.at(-1), { create: true })).createWritable();
        await out.write(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)));
        await out.close();
      }
      const picks = [mine, await folder('another')];
      window.showDirectoryPicker = async () => picks.shift();
    }, files);
    // What the folder holds: each file's text and when it was last written.
    const disk = (/** @type {string} */ name) => page.evaluate(async (n) => {
      const read = async (d, prefix, out) => {
        for await (const [name, h] of d.entries()) {
          if (h.kind === 'directory') await read(h, `${prefix}${name}/`, out);
          else { const f = await h.getFile(); out[prefix + name] = { text: await f.text(), modified: f.lastModified }; }
        }
        return out;
      };
      return read(await (await navigator.storage.getDirectory()).getDirectoryHandle(n), '', {});
    }, name);
    const saved = async (/** @type {RegExp} */ want) => {
      await page.click('#save');
      await page.waitForFunction((w) => new RegExp(w).test(document.getElementById('saved').textContent), want.source);
    };

    // Opened: its files, the dot-folder left out; "Save" names the folder.
    await page.click('label:has(#folder)');
    await page.waitForFunction(() => { const s = window.marqueeStudio.state(); return s.folder === 'myintro' && s.good === s.revision; });
    assert.deepEqual((await studio(page)).files.sort(), ['art/old.png', 'intro.toml', 'picture.png', 'scroll_text.txt', 'tune.mml']);
    assert.equal(await page.locator('#save').textContent(), 'Save to myintro');
    const first = await disk('myintro');
    await saved(/^myintro: nothing had changed$/);

    // An edit: only the changed file is written.
    await page.locator('.cm-content').click();
    await page.keyboard.press('Control+End');
    await page.keyboard.type(' saved');
    await page.waitForFunction(() => document.getElementById('save').textContent === 'Save to myintro (1 changed)');
    await saved(/^myintro: saved scroll_text\.txt$/);
    assert.equal(await page.locator('#save').textContent(), 'Save to myintro');
    const second = await disk('myintro');
    assert.ok(second['scroll_text.txt'].text.endsWith(' saved'), second['scroll_text.txt'].text);
    for (const name of Object.keys(first).filter((n) => n !== 'scroll_text.txt')) {
      assert.deepEqual(second[name], first[name], `${name} is left as it was`);
    }

    // A write that fails: said, and the file keeps the bytes it had.
    await page.evaluate(() => {
      const proto = FileSystemWritableFileStream.prototype;
      window.realWrite = proto.write;
      proto.write = async () => { throw new DOMException('the disk is full', 'QuotaExceededError'); };
    });
    await page.locator('.cm-content').click();
    await page.keyboard.press('Control+End');
    await page.keyboard.type(' more');
    await page.waitForFunction(() => { const s = window.marqueeStudio.state(); return s.good === s.revision; });
    await page.click('#save');
    await page.waitForFunction(() => /not saved/.test(window.marqueeStudio.state().notice));
    assert.match((await studio(page)).notice, /not saved, the old file kept: scroll_text\.txt: the disk is full/);
    assert.equal((await disk('myintro'))['scroll_text.txt'].text, second['scroll_text.txt'].text);
    assert.equal(await page.locator('#save').textContent(), 'Save to myintro (1 changed)');
    await page.evaluate(() => { FileSystemWritableFileStream.prototype.write = window.realWrite; });

    // After a reload the project comes back with its folder, and saves there.
    await page.waitForTimeout(600);
    const again = await open({ context: ctx, fresh: false, address });
    assert.equal((await studio(again.page)).folder, 'myintro');
    assert.equal(await again.page.locator('#save').textContent(), 'Save to myintro (1 changed)', 'what is unsaved is kept too');
    await again.page.evaluate(async () => {
      const root = await navigator.storage.getDirectory();
      const picks = [await root.getDirectoryHandle('another')];
      window.showDirectoryPicker = async () => picks.shift();
    });
    const page2 = again.page;
    await page2.click('#save');
    await page2.waitForFunction(() => /^myintro: saved scroll_text\.txt$/.test(document.getElementById('saved').textContent));
    assert.ok((await disk('myintro'))['scroll_text.txt'].text.endsWith(' saved more'));
    assert.equal(await page2.locator('#save').textContent(), 'Save to myintro');

    // A project from elsewhere is saved to a folder asked for, all its files.
    await openProject(page2, 'starter');
    assert.equal(await page2.locator('#save').textContent(), 'Save to a folder…');
    await page2.click('#save');
    await page2.waitForFunction(() => /^another: saved /.test(document.getElementById('saved').textContent));
    assert.deepEqual(Object.keys(await disk('another')).sort(), ['intro.toml', 'picture.png', 'scroll_text.txt', 'tune.mml']);
    assert.deepEqual(errors, []);
    assert.deepEqual(again.errors, []);
    await ctx.close();
  } finally {
    server.close();
  }
});

test('a paused studio draws nothing: no animation frame asked for, no style or layout, no script', async () => {
  const { page, ctx } = await open();
  await page.waitForFunction(() => window.marqueeStudio.refresh() > 30, null, { timeout: 20000 });
  await page.evaluate(() => window.marqueeStudio.pause());
  await page.waitForFunction(() => window.marqueeStudio.state().preview.mode === 'pause');
  await page.waitForTimeout(500);  // the frame that was due when it paused
  await page.evaluate(() => {
    window.framesAsked = 0;
    const ask = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (f) => { ++window.framesAsked; return ask(f); };
  });
  const cdp = await ctx.newCDPSession(page);
  await cdp.send('Performance.enable');
  const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const before = await metrics();
  const refresh = await page.evaluate(() => window.marqueeStudio.refresh());
  await page.waitForTimeout(2000);
  const after = await metrics();
  assert.equal(await page.evaluate(() => window.framesAsked), 0);
  assert.equal(await page.evaluate(() => window.marqueeStudio.refresh()), refresh);
  for (const m of ['LayoutCount', 'RecalcStyleCount']) assert.equal(after[m] - before[m], 0, m);
  // Playing again asks for frames and draws.
  await page.locator('#play').click();
  await page.waitForFunction((r) => window.marqueeStudio.refresh() > r + 10, refresh, { timeout: 20000 });
  assert.ok(await page.evaluate(() => window.framesAsked) > 0);
  await ctx.close();
});
