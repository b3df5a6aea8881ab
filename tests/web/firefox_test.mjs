// The web page in Firefox (Debian's firefox-esr, driven by puppeteer-core over WebDriver
// BiDi): under its Content-Security-Policy the wasm compiles, the worklet loads from its data:
// address, the picture at a held refresh equals `render --frames`, nothing else is asked for,
// and markup put into the page by hand is stopped. Run by run_firefox_test.sh, which skips
// when a tool is missing.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createReadStream, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { injectedViolations, recordViolations, withInjected } from './hostile.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const puppeteer = (await import(path.join(here, 'node_modules/puppeteer-core/lib/esm/puppeteer/puppeteer-core.js'))).default;
const marquee = process.env.MARQUEE;
const source = process.env.SOURCE_DIR;
const held = 140;
const every = 5;

let work;
let server;
let origin;
let browser;
const served = [];

before(async () => {
  work = mkdtempSync(path.join(os.tmpdir(), 'marquee-firefox-'));
  const run = (args) => execFileSync(marquee, args, { stdio: ['ignore', 'ignore', 'inherit'] });
  run(['build', path.join(source, 'examples', 'shipped'), '-o', path.join(work, 'shipped.html'), '-q']);
  mkdirSync(path.join(work, 'frames'));
  run(['render', path.join(source, 'examples', 'shipped'), '--seconds', '3', '--every', `${every}`,
       '--frames', path.join(work, 'frames')]);
  server = createServer((req, res) => {
    served.push(req.url);
    const file = path.join(work, path.basename(new URL(req.url, 'http://x').pathname));
    res.setHeader('Content-Type', file.endsWith('.html') ? 'text/html' : 'application/octet-stream');
    createReadStream(file).on('error', () => { res.statusCode = 404; res.end(); }).pipe(res);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  origin = `http://127.0.0.1:${server.address().port}`;
  writeFileSync(path.join(work, 'injected.html'), withInjected(readFileSync(path.join(work, 'shipped.html'), 'utf8'), origin));
  browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
    headless: true,
    extraPrefsFirefox: { 'media.autoplay.default': 0 },
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

async function open(url) {
  const page = await browser.newPage();
  await page.setViewport({ width: 960, height: 720 });
  await page.evaluateOnNewDocument(recordViolations);
  const requests = [];
  const errors = [];
  page.on('request', (r) => requests.push(r.url()));
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url);
  await page.waitForFunction(() => window.marqueeTest && (document.getElementById('prompt').offsetParent !== null ||
                                                          marqueeTest.state() === 'playing'));
  const problems = async () => [...errors, ...(await page.evaluate(() => window.marqueeViolations))];
  return { page, requests, problems };
}

// A PNG's pixels as RGBA, decoded by the browser without colour conversion.
function pngPixels(page, bytes) {
  return page.evaluate(async (b64) => {
    const data = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([data], { type: 'image/png' }),
                                           { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const c = new OffscreenCanvas(bitmap.width, bitmap.height);
    const x = c.getContext('2d');
    x.drawImage(bitmap, 0, 0);
    const px = x.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let s = '';
    for (let i = 0; i < px.length; i += 0x8000) s += String.fromCharCode.apply(null, px.subarray(i, i + 0x8000));
    return { wide: bitmap.width, high: bitmap.height, rgba: btoa(s) };
  }, Buffer.from(bytes).toString('base64'));
}

for (const file of [true, false]) {
  test(`shipped (${file ? 'file' : 'http'}): the wasm and the worklet run under the policy, refresh ${held} equals render --frames, nothing else asked for`, async (t) => {
    const url = `${file ? `file://${work}` : origin}/shipped.html#test`;
    const { page, requests, problems } = await open(url);
    try {
      await page.evaluate((h) => marqueeTest.holdAt([h]), held);
      await page.mouse.click(480, 360);
      assert.equal(await page.evaluate(() => marqueeTest.nextHeld()), held);
      const got = await page.evaluate(() => marqueeTest.canvas());
      const want = await pngPixels(page, readFileSync(path.join(work, 'frames', `${String(held / every).padStart(6, '0')}.png`)));
      assert.equal(`${got.wide}x${got.high}`, `${want.wide}x${want.high}`);
      const a = Buffer.from(got.rgba, 'base64');
      const b = Buffer.from(want.rgba, 'base64');
      let differ = 0;
      for (let i = 0; i < a.length; i += 4) if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) ++differ;
      assert.equal(differ, 0, `${differ} pixels differ from render --frames`);
      await page.evaluate(() => marqueeTest.release());
      await page.waitForFunction((n) => marqueeTest.draws() > n, {}, (await page.evaluate(() => marqueeTest.draws())) + 20);
      // The audio worklet's node exists only once its module has loaded and registered
      // (headless, with no sound device, the output may stay suspended).
      const sound = await page.evaluate(() => marqueeTest.audio().running);
      t.diagnostic(`audio output: ${sound}`);
      assert.notEqual(sound, 'none', 'the worklet did not load');
      assert.ok(requests.some((r) => r.startsWith('data:text/javascript,')), 'the worklet comes from its data: address');
      const others = requests.filter((r) => r.split('#')[0] !== url.split('#')[0] && !r.startsWith('data:'));
      assert.deepEqual(others, []);
      assert.deepEqual(await problems(), []);
    } finally {
      await page.close();
    }
  });
}

test('markup put into the page by hand is stopped by its policy, and the intro plays all the same', async () => {
  const { page } = await open(`${origin}/injected.html#autostart#mute#test`);
  try {
    await page.waitForFunction(() => marqueeTest.draws() > 20);
    assert.equal(await page.evaluate(() => window.injected), undefined);
    const violations = await page.evaluate(() => window.marqueeViolations);
    assert.deepEqual([...violations].sort(), injectedViolations(origin));
    assert.deepEqual(served.filter((p) => p.startsWith('/injected.') && !p.startsWith('/injected.html')), []);
  } finally {
    await page.close();
  }
});
