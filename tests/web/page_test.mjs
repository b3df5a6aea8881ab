// The web page that `marquee build -o NAME.html` writes, in Chromium: its picture against
// `render --frames`, its sound against `render --wav`, start, key, final screen and play
// again, that it asks for nothing but itself, that its Content-Security-Policy lets all of it
// run (no violation) and stops markup put into the page by hand. Pages are served on
// 127.0.0.1 and opened as files. Run by run_page_test.sh, which skips when a tool is missing.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, createReadStream, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { injectedViolations, recordViolations, withInjected } from './hostile.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const { chromium } = await import(path.join(here, 'node_modules/playwright-core/index.mjs'));
const env = (name) => {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set`);
  return v;
};
const marquee = env('MARQUEE');
const source = env('SOURCE_DIR');

// Refreshes held and compared: the starting text screen as it dissolves, then the picture.
const holds = [25, 35, 140, 420, 770];
const every = 5;

let work;
let server;
let origin;
let browser;
const served = [];  // every path asked of the server

function run(program, args) {
  execFileSync(program, args, { stdio: ['ignore', 'ignore', 'inherit'] });
}

before(async () => {
  work = mkdtempSync(path.join(os.tmpdir(), 'marquee-web-'));
  for (const name of ['shipped', 'showcase']) {
    run(marquee, ['build', path.join(source, 'examples', name), '-o', path.join(work, `${name}.html`), '-q']);
    mkdirSync(path.join(work, `${name}_frames`));
    // render --frames, its start screen listing the page as the page lists itself (its name
    // and size).
    run(env('RENDER_LISTED'), [path.join(source, 'examples', name), path.join(work, `${name}.html`), '12', `${every}`,
                               path.join(work, `${name}_frames`)]);
  }
  run(env('MAKE_TUNE_DATA'), [path.join(work, 'tune.mqi'), '--music-on']);
  run(env('MAKE_TEST_PAGE'), [env('TEMPLATE'), path.join(work, 'tune.mqi'), path.join(work, 'tune.html')]);
  run(marquee, ['render', path.join(work, 'tune.mqi'), '--seconds', '10.5', '--wav', path.join(work, 'tune.wav')]);

  // A plain static server: no special headers.
  server = createServer((req, res) => {
    served.push(req.url);
    const file = path.join(work, path.basename(new URL(req.url, 'http://x').pathname));
    res.setHeader('Content-Type', file.endsWith('.html') ? 'text/html' : 'application/octet-stream');
    createReadStream(file).on('error', () => { res.statusCode = 404; res.end(); }).pipe(res);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  origin = `http://127.0.0.1:${server.address().port}`;
  writeFileSync(path.join(work, 'injected.html'), withInjected(readFileSync(path.join(work, 'shipped.html'), 'utf8'), origin));
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--force-color-profile=srgb'],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

// Opens `url` in a fresh page of `width` x `height`; gives the page, every address it asked
// for, and its problems: the script errors and the policy violations.
async function open(url, width = 960, height = 720) {
  const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: 1 });
  const page = await context.newPage();
  await page.addInitScript(recordViolations);
  const requests = [];
  const errors = [];
  const problems = async () => [...errors, ...(await page.evaluate(() => window.marqueeViolations))];
  page.on('request', (r) => requests.push(r.url()));
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url);
  await page.waitForFunction(() => window.marqueeTest && document.getElementById('prompt').offsetParent !== null || window.marqueeTest?.state() === 'playing');
  return { page, requests, problems, close: () => context.close() };
}

const pageUrl = (name, flags, file) => `${file ? `file://${work}` : origin}/${name}.html#${flags}`;

function decodeBase64(s) {
  return new Uint8Array(Buffer.from(s, 'base64'));
}

// A PNG's pixels as RGBA, decoded by the browser without colour conversion.
async function pngPixels(page, bytes) {
  const r = await page.evaluate(async (b64) => {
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
  return { wide: r.wide, high: r.high, rgba: decodeBase64(r.rgba) };
}

// Where `got` first differs from `want` and in how many pixels.
function compare(got, want, what) {
  assert.equal(`${got.wide}x${got.high}`, `${want.wide}x${want.high}`, `${what}: size`);
  let differ = 0;
  let first = -1;
  for (let i = 0; i < got.rgba.length; i += 4) {
    if (got.rgba[i] !== want.rgba[i] || got.rgba[i + 1] !== want.rgba[i + 1] || got.rgba[i + 2] !== want.rgba[i + 2]) {
      if (first < 0) first = i / 4;
      ++differ;
    }
  }
  assert.equal(differ, 0, `${what}: ${differ} pixels differ, the first at (${first % got.wide}, ${Math.floor(first / got.wide)})`);
}

// The picture as the screen shows it at 1600 x 1200: each source pixel where nearest-neighbour
// scaling puts it (graphics: 5 x 6 blocks; text: 3 rows, and columns by pixel centres).
function scaled(picture, wide, high) {
  const out = new Uint8Array(wide * high * 4);
  for (let y = 0; y < high; ++y) {
    const sy = Math.floor(((2 * y + 1) * picture.high) / (2 * high));
    for (let x = 0; x < wide; ++x) {
      const sx = Math.floor(((2 * x + 1) * picture.wide) / (2 * wide));
      out.set(picture.rgba.subarray((sy * picture.wide + sx) * 4, (sy * picture.wide + sx) * 4 + 4), (y * wide + x) * 4);
    }
  }
  return { wide, high, rgba: out };
}

// Every address the page asked for, listed in the test's output; none but the page's own.
function onlyItself(t, requests, url) {
  const self = url.split('#')[0];
  t.diagnostic(`requests: ${requests.map((r) => r.slice(0, 100)).join(', ')}`);
  assert.ok(requests.length >= 1);
  const others = requests.filter((r) => r.split('#')[0] !== self);
  assert.deepEqual(others, [], `requests other than the page itself: ${others.join(', ')}`);
}

// First, in a browser that has done nothing else yet.
test('test tune: the samples handed to the audio output over 10 s equal render --wav, no underrun', async (t) => {
  const url = pageUrl('tune', 'test', false);
  const { page, problems, close } = await open(url);
  try {
    await page.mouse.click(480, 360);
    await page.waitForTimeout(10600);
    const a = await page.evaluate(() => marqueeTest.audio());
    assert.equal(a.running, 'running');
    const got = new Int16Array(decodeBase64(a.samples).buffer);
    const wav = readFileSync(path.join(work, 'tune.wav'));
    const data = wav.indexOf('data') + 8;
    const want = new Int16Array(wav.buffer.slice(wav.byteOffset + data, wav.byteOffset + wav.length));
    const n = 480000;
    assert.ok(want.slice(0, n).some((s) => Math.abs(s) > 1000), 'the tune is heard');
    // Every sample handed over is the WAV's next one, but for those that the queue policy left
    // out (the output's clock falling behind, on a loaded machine), which the page reports
    // with their place.
    t.diagnostic(`left out by the queue ([handed before, samples, ms]): ${JSON.stringify(a.drops)}`);
    let from = 0;  // in the WAV
    let at = 0;    // in what was handed over
    const segments = [...a.drops.filter(([h]) => h < n), [n, 0]];
    for (const [handed, left] of segments) {
      for (; at < handed; ++at, ++from) {
        if (got[at] !== want[from]) {
          assert.fail(`sample ${at} handed over (${from} of the WAV) differs: ${got[at]} against ${want[from]}`);
        }
      }
      from += left;
    }
    assert.ok(got.length >= n, `only ${got.length} samples handed over`);
    assert.ok(a.dropped <= n / 50, `${a.dropped} samples left out, more than 2 %`);
    assert.equal(a.underruns, 0, 'the worklet ran dry');
    assert.deepEqual(await problems(), []);
  } finally {
    await close();
  }
});

for (const [name, file] of [['shipped', false], ['showcase', true]]) {
  test(`${name}: the canvas at held refreshes equals render --frames, at 1x and on a 1600x1200 screen (${file ? 'file' : 'http'})`, async (t) => {
    const url = pageUrl(name, 'test', file);
    const { page, requests, problems, close } = await open(url, 1600, 1200);
    try {
      await page.evaluate((h) => marqueeTest.holdAt(h), holds);
      await page.mouse.click(800, 600);
      const seen = new Set();
      for (let n = 0; n < holds.length; ++n) {
        const index = await page.evaluate(() => marqueeTest.nextHeld());
        seen.add(index);
        const c = await page.evaluate(() => marqueeTest.canvas());
        const canvas = { wide: c.wide, high: c.high, rgba: decodeBase64(c.rgba) };
        const png = readFileSync(path.join(work, `${name}_frames`, `${String(index / every).padStart(6, '0')}.png`));
        const want = await pngPixels(page, png);
        compare(canvas, want, `${name} refresh ${index} canvas`);
        const box = await page.locator('#screen').boundingBox();
        assert.deepEqual([box.x, box.y, box.width, box.height], [0, 0, 1600, 1200]);
        const shot = await pngPixels(page, await page.screenshot({ clip: box }));
        compare(shot, scaled(want, 1600, 1200), `${name} refresh ${index} on the screen`);
        await page.evaluate(() => marqueeTest.release());
      }
      assert.deepEqual([...seen].sort((a, b) => a - b), holds);
      assert.deepEqual(await problems(), []);
      onlyItself(t, requests, url);
    } finally {
      await close();
    }
  });
}

test('pacing: after a short stall the late refreshes are dropped; after one over a second the run resumes', async (t) => {
  const { page, problems, close } = await open(pageUrl('shipped', 'test', false));
  try {
    await page.evaluate(() => marqueeTest.holdAt([140, 150, 300, 310]));
    await page.mouse.click(480, 360);
    // Held for the time it takes, then released: how long until the refresh ten later?
    const after = (stall) => page.evaluate(async (ms) => {
      await marqueeTest.nextHeld();
      await new Promise((r) => setTimeout(r, ms));
      const t0 = performance.now();
      marqueeTest.release();
      await marqueeTest.nextHeld();
      const t = performance.now() - t0;
      marqueeTest.release();
      return t;
    }, stall);
    // 300 ms behind: refresh 150 is due already; the ones between are dropped, not shown fast.
    const late = await after(300);
    assert.ok(late < 60, `refresh 150 came ${late} ms after 140 was released`);
    // 1.5 s behind, as a hidden tab: the run goes on from where it stood, 10 refreshes in
    // 143 ms of their own.
    const resumed = await after(1500);
    t.diagnostic(`ten refreshes after a 300 ms stall: ${late.toFixed(1)} ms; after 1.5 s: ${resumed.toFixed(1)} ms`);
    assert.ok(resumed > 100 && resumed < 400, `refresh 310 came ${resumed} ms after 300 was released`);
    assert.deepEqual(await problems(), []);
  } finally {
    await close();
  }
});

test('shipped (file): click to start, a key ends the intro, the final screen, play again; nothing else asked for', async (t) => {
  const url = pageUrl('shipped', 'test', true);
  const { page, requests, problems, close } = await open(url);
  try {
    assert.equal(await page.title(), 'shipped');
    assert.equal(await page.evaluate(() => marqueeTest.state()), 'start');
    assert.match(await page.textContent('#prompt'), /click.*start/i);
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => marqueeTest.state()), 'start', 'it waits for the click');
    await page.mouse.click(480, 360);
    await page.waitForFunction(() => marqueeTest.state() === 'playing');
    assert.equal(await page.isVisible('#prompt'), false);
    await page.waitForTimeout(2500);
    await page.keyboard.press('KeyX');
    await page.waitForFunction(() => marqueeTest.state() === 'final', null, { timeout: 20000 });
    assert.equal(await page.evaluate(() => marqueeTest.exitCode()), 0);
    assert.match(await page.textContent('#prompt'), /play again/i);
    // The exit line on the top row, as the intro leaves it after a key; its scan lines
    // above the cursor's (the final screen moves the cursor to the prompt).
    const dir = path.join(work, 'key_frames');
    mkdirSync(dir, { recursive: true });
    run(marquee, ['render', path.join(source, 'examples', 'shipped'), '--key-at', '2', '--every', '100000', '--frames', dir]);
    const last = readdirSync(dir).sort().at(-1);
    const want = await pngPixels(page, readFileSync(path.join(dir, last)));
    await page.waitForTimeout(100);
    const c = await page.evaluate(() => marqueeTest.canvas());
    const top = (p) => ({ wide: p.wide, high: 13, rgba: p.rgba.subarray(0, p.wide * 13 * 4) });
    compare(top({ wide: c.wide, high: c.high, rgba: decodeBase64(c.rgba) }), top(want), 'the exit line');
    const draws = await page.evaluate(() => marqueeTest.draws());
    await page.mouse.click(480, 360);
    await page.waitForFunction(() => marqueeTest.state() === 'playing');
    await page.waitForTimeout(1000);
    assert.ok(await page.evaluate(() => marqueeTest.draws()) > draws + 10, 'the new run draws');
    assert.deepEqual(await problems(), []);
    onlyItself(t, requests, url);
  } finally {
    await close();
  }
});

test('showcase: the page ends on the project\'s own exit line, as render shows it', async () => {
  const { page, problems, close } = await open(pageUrl('showcase', 'autostart#mute#test', false));
  try {
    await page.waitForFunction(() => marqueeTest.state() === 'playing');
    await page.waitForTimeout(1500);
    await page.keyboard.press('KeyX');
    await page.waitForFunction(() => marqueeTest.state() === 'final', null, { timeout: 20000 });
    const top = (p) => ({ wide: p.wide, high: 13, rgba: p.rgba.subarray(0, p.wide * 13 * 4) });
    const finalScreen = async (example) => {
      const dir = path.join(work, `${example}_final`);
      mkdirSync(dir, { recursive: true });
      run(marquee, ['render', path.join(source, 'examples', example), '--key-at', '2', '--every', '100000', '--frames', dir]);
      return top(await pngPixels(page, readFileSync(path.join(dir, readdirSync(dir).sort().at(-1)))));
    };
    const own = await finalScreen('showcase');
    await page.waitForTimeout(100);
    const c = await page.evaluate(() => marqueeTest.canvas());
    compare(top({ wide: c.wide, high: c.high, rgba: decodeBase64(c.rgba) }), own, 'the exit line');
    // The shipped intro's default line is another.
    const shipped = await finalScreen('shipped');
    assert.throws(() => compare(own, shipped, 'the shipped exit line'), /pixels differ/);
    assert.deepEqual(await problems(), []);
  } finally {
    await close();
  }
});

test('#autostart, #mute; the canvas follows the window in 4:3; F and double-click toggle fullscreen; a click is a key', async () => {
  const { page, problems, close } = await open(pageUrl('shipped', 'autostart#mute#test', false));
  try {
    await page.waitForFunction(() => marqueeTest.state() === 'playing');
    await page.waitForFunction(() => marqueeTest.draws() > 20);
    assert.equal((await page.evaluate(() => marqueeTest.audio())).running, 'none');
    for (const [w, h, box] of [[800, 480, [80, 0, 640, 480]], [640, 600, [0, 60, 640, 480]],
                               [1700, 1300, [50, 50, 1600, 1200]]]) {
      await page.setViewportSize({ width: w, height: h });
      await page.waitForTimeout(50);
      const b = await page.locator('#screen').boundingBox();
      assert.deepEqual([b.x, b.y, b.width, b.height], box, `in ${w}x${h}`);
    }
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('screen')).imageRendering), 'pixelated');
    const fullscreen = () => page.evaluate(() => document.fullscreenElement !== null);
    await page.keyboard.press('KeyF');
    await page.waitForFunction(() => document.fullscreenElement !== null);
    await page.keyboard.press('KeyF');
    await page.waitForFunction(() => document.fullscreenElement === null);
    await page.mouse.dblclick(400, 300);
    await page.waitForFunction(() => document.fullscreenElement !== null);
    await page.waitForTimeout(600);
    assert.equal(await page.evaluate(() => marqueeTest.state()), 'playing', 'F and a double-click are no key');
    assert.equal(await fullscreen(), true);
    await page.mouse.click(400, 300);
    await page.waitForFunction(() => marqueeTest.state() === 'final', null, { timeout: 20000 });
    assert.deepEqual(await problems(), []);
  } finally {
    await close();
  }
});

test('markup put into the page by hand is stopped by its policy, and the intro plays all the same', async () => {
  const { page, close } = await open(pageUrl('injected', 'autostart#mute#test', false));
  try {
    await page.waitForFunction(() => marqueeTest.draws() > 20);
    assert.equal(await page.evaluate(() => window.injected), undefined);
    const violations = await page.evaluate(() => window.marqueeViolations);
    assert.deepEqual([...violations].sort(), injectedViolations(origin));
    assert.deepEqual(served.filter((p) => p.startsWith('/injected.') && !p.startsWith('/injected.html')), []);
    assert.equal(await page.evaluate(() => marqueeTest.state()), 'playing');
  } finally {
    await close();
  }
});
