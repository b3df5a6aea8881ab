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
async function open({ width = 1400, height = 850, mobile = false, fresh = true, context = null } = {}) {
  const ctx = context ?? await browser.newContext({ viewport: { width, height }, deviceScaleFactor: 1,
                                                    isMobile: mobile, hasTouch: mobile, acceptDownloads: true });
  const page = await ctx.newPage();
  const requests = [];
  const errors = [];
  page.on('request', (r) => requests.push(r.url()));
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => { if (/Content Security Policy/.test(m.text())) errors.push(m.text()); });
  await page.goto(`file://${studioPage}#test${fresh ? ',fresh' : ''}`);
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
  await page.keyboard.type('Hello [Tc 30] world');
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
  assert.equal(await page.locator('.cm-command-help').textContent(), '[Tc colour 0-255]');
  assert.equal(fixed.good, fixed.revision);
  assert.deepEqual(errors, []);
  // The page itself, and the Worker it starts from bytes of its own (a blob: address).
  assert.deepEqual(requests.filter((r) => !r.startsWith('blob:null/')), [`file://${studioPage}`]);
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
      const got = Buffer.from(await page.evaluate((t) => window.marqueeStudio.build(t), target), 'base64');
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
  assert.deepEqual(await page.evaluate(() => window.marqueeStudio.state().preview), { mode: 'pause', refresh: held });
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
