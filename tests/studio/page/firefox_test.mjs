// The studio page in Firefox (Debian's firefox-esr, driven by puppeteer-core over WebDriver
// BiDi), served on 127.0.0.1: it starts under its policy (the Worker, the wasm, the worklet),
// opens the showcase, plays it, seeks to a refresh that equals `render --frames`, and exports
// the .mqi that `marquee build` writes; it asks for nothing but itself. "Save" offers the zip
// (no folder to write to) and keys reach the intro from the preview only; a drag on the
// picture panel lists what `check --palette` lists. Run by
// run_firefox_test.sh, which skips when a tool is missing.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

const source = process.env.SOURCE_DIR ?? '';
const marquee = process.env.MARQUEE ?? '';
const studioPage = process.env.STUDIO_PAGE ?? '';
const puppeteer = (await import(path.join(source, 'studio/page/node_modules/puppeteer-core/lib/esm/puppeteer/puppeteer-core.js'))).default;

let work = '';
/** @type {any} */
let browser;
/** @type {any} */
let server;
let origin = '';
const served = [];

before(async () => {
  work = mkdtempSync(path.join(os.tmpdir(), 'marquee-studio-firefox-'));
  server = createServer((req, res) => {
    served.push(req.url);
    if (new URL(req.url ?? '/', 'http://x').pathname !== '/studio.html') {
      res.statusCode = 404;
      res.end();
      return;
    }
    res.setHeader('Content-Type', 'text/html');
    res.end(readFileSync(studioPage));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await puppeteer.launch({ browser: 'firefox', executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr', headless: true });
});
after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  rmSync(work, { recursive: true, force: true });
});

test('Firefox: opens, plays, seeks as render shows it and exports as marquee build', async () => {
  const page = await browser.newPage();
  await page.setViewport({ width: 2200, height: 1000 });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (/Content-Security-Policy|Content Security Policy/.test(m.text())) errors.push(m.text()); });
  await page.goto(`${origin}/studio.html#test,fresh`);
  await page.waitForFunction(() => window.marqueeStudio?.state().good > 0, { timeout: 30000 });
  await page.select('#open', 'showcase');
  await page.waitForFunction(() => { const s = window.marqueeStudio.state(); return s.name === 'showcase' && s.good === s.revision; }, { timeout: 20000 });
  const first = await page.evaluate(() => window.marqueeStudio.refresh());
  await page.waitForFunction((f) => window.marqueeStudio.refresh() > f + 10, { timeout: 20000 }, first);

  const frames = path.join(work, 'frames');
  execFileSync(marquee, ['render', path.join(source, 'examples/showcase'), '--seconds', '5.1', '--every', '5', '--frames', frames], { stdio: 'ignore' });
  await page.evaluate(() => window.marqueeStudio.pause());
  await page.evaluate(() => window.marqueeStudio.seek(350));
  assert.equal(await page.evaluate(() => window.marqueeStudio.nextHeld()), 350);
  const got = await page.evaluate(() => window.marqueeStudio.canvas());
  const want = await page.evaluate(async (b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }), { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const c = document.createElement('canvas');
    c.width = bitmap.width;
    c.height = bitmap.height;
    const x = c.getContext('2d');
    x.drawImage(bitmap, 0, 0);
    const d = x.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, Array.from(d.subarray(i, i + 0x8000)));
    return { wide: bitmap.width, high: bitmap.height, rgba: btoa(s) };
  }, readFileSync(path.join(frames, '000070.png')).toString('base64'));
  assert.equal(`${got.wide}x${got.high}`, `${want.wide}x${want.high}`);
  const a = Buffer.from(got.rgba, 'base64');
  const b = Buffer.from(want.rgba, 'base64');
  let differ = 0;
  for (let i = 0; i < a.length; i += 4) if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) ++differ;
  assert.equal(differ, 0, `refresh 350: ${differ} pixels differ`);

  const out = path.join(work, 'showcase.mqi');
  execFileSync(marquee, ['build', '-q', path.join(source, 'examples/showcase'), '-o', out], { stdio: 'ignore' });
  const mqi = Buffer.from(await page.evaluate(() => window.marqueeStudio.build('mqi')), 'base64');
  assert.ok(mqi.equals(readFileSync(out)), 'the .mqi differs from marquee build\'s');
  assert.deepEqual(errors, []);
  assert.deepEqual(served, ['/studio.html']);
  await page.close();
});

test('Firefox: a drag on the picture lists the entries of check --palette', async () => {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 850 });
  await page.goto(`${origin}/studio.html#test,fresh`);
  await page.waitForFunction(() => window.marqueeStudio?.state().good > 0, { timeout: 30000 });
  await page.select('#open', 'showcase');
  await page.waitForFunction(() => { const s = window.marqueeStudio.state(); return s.name === 'showcase' && s.good === s.revision; }, { timeout: 20000 });
  await page.waitForFunction(() => window.marqueeStudio.picture().marked.reserved?.length > 0, { timeout: 20000 });
  const box = await (await page.$('.picture-box')).boundingBox();
  // Whole CSS pixels, as WebDriver BiDi's pointer moves take them, and the picture pixels under them.
  const from = [Math.round(box.x + 30 * box.width / 320), Math.round(box.y + 20 * box.height / 200)];
  const to = [Math.round(box.x + 45 * box.width / 320), Math.round(box.y + 27 * box.height / 200)];
  const pixel = ([x, y]) => [Math.floor((x - box.x) / box.width * 320), Math.floor((y - box.y) / box.height * 200)];
  const [[x0, y0], [x1, y1]] = [pixel(from), pixel(to)];
  const region = [x0, y0, x1 - x0 + 1, y1 - y0 + 1];
  await page.mouse.move(...from);
  await page.mouse.down();
  await page.mouse.move(...to, { steps: 4 });
  await page.mouse.up();
  await page.waitForFunction((t) => window.marqueeStudio.picture().title.includes(t), { timeout: 10000 }, ` at ${x0},${y0} `);
  const s = await page.evaluate(() => window.marqueeStudio.picture());
  assert.deepEqual([s.region.x, s.region.y, s.region.width, s.region.height], region);
  const listed = execFileSync(marquee, ['check', '-q', path.join(source, 'examples/showcase'), '--palette', region.join(',')], { encoding: 'utf8' })
    .split('\n').filter((l) => l);
  assert.deepEqual([s.title, ...s.rows, ...s.lines.split('\n')], [listed[0], ...listed.slice(1, -2).map((l) => l.trim()), ...listed.slice(-2)]);
  await page.close();
});

test('Firefox: no folder to write back to, so "save" says the work is kept here; a key on the preview ends the intro, not one in the editor', async () => {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`${origin}/studio.html#test,fresh`);
  await page.waitForFunction(() => window.marqueeStudio?.state().good > 0, { timeout: 30000 });
  assert.equal(await page.$eval('#save', (b) => b.textContent), 'Kept in this browser: save a .zip');
  await page.waitForFunction(() => window.marqueeStudio.refresh() > 30, { timeout: 20000 });
  const before = (await page.evaluate(() => window.marqueeStudio.state())).revision;
  await page.click('pierce/.cm-content');
  await page.keyboard.type('x');
  await page.waitForFunction((r) => { const s = window.marqueeStudio.state(); return s.revision > r && s.good === s.revision; }, { timeout: 20000 }, before);
  await page.waitForFunction(() => window.marqueeStudio.refresh() > 30, { timeout: 20000 });
  assert.equal((await page.evaluate(() => window.marqueeStudio.state())).preview.exit, null);
  await page.click('#screen');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.marqueeStudio.state().preview.exit === 0, { timeout: 20000 });
  assert.equal(await page.$eval('#ended', (e) => e.hidden), false);
  assert.deepEqual(errors, []);
  await page.close();
});
