// The studio's picture panel in Chromium: a drag or a click (mouse, and touch on a 390x844
// screen) lists the entries that `marquee check --palette` lists for that region; "Keep in
// front of the text" writes the region into intro.toml through the editor, the check and the
// data set follow as `marquee build` of that intro.toml makes it, and undo takes it back.
// Run by run_studio_test.sh, which skips when a tool is missing.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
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
const { unzipSync } = await import(path.join(source, 'studio/page/node_modules/fflate/esm/index.mjs'));

let work = '';
/** @type {any} */
let browser;
before(async () => {
  work = mkdtempSync(path.join(os.tmpdir(), 'marquee-studio-picture-'));
  browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium' });
});
after(async () => {
  if (browser) await browser.close();
  rmSync(work, { recursive: true, force: true });
});

/** A fresh studio with the starter project, and the errors it meets. */
async function open({ width = 1400, height = 850, mobile = false } = {}) {
  const ctx = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: 1, isMobile: mobile, hasTouch: mobile });
  const page = await ctx.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => { if (/Content Security Policy/.test(m.text())) errors.push(m.text()); });
  await page.goto(`file://${studioPage}#test,fresh`);
  await page.waitForFunction(() => window.marqueeStudio?.state().good > 0, null, { timeout: 20000 });
  await page.waitForFunction(() => window.marqueeStudio.picture().marked.reserved?.length > 0);
  return { page, ctx, errors };
}
/** @param {any} page */
const studio = (page) => page.evaluate(() => window.marqueeStudio.state());
/** @param {any} page */
const shown = (page) => page.evaluate(() => window.marqueeStudio.picture());
/** The middle of picture pixel x, y on the screen. @param {any} page @param {number} x @param {number} y */
async function at(page, x, y) {
  await page.locator('.picture-box').scrollIntoViewIfNeeded();
  const b = await page.locator('.picture-box').boundingBox();
  return { x: b.x + (x + 0.5) * b.width / 320, y: b.y + (y + 0.5) * b.height / 200 };
}
/** The listing of `marquee check DIR --palette X,Y,W,H`. @param {string} dir @param {number[]} r */
function cliListing(dir, r) {
  const out = spawnSync(marquee, ['check', '-q', dir, '--palette', r.join(',')], { encoding: 'utf8' });
  assert.equal(out.status, 0, out.stderr);
  const lines = out.stdout.split('\n').filter((l) => l);
  return { title: lines[0], rows: lines.slice(1, -2).map((l) => l.trim()), lines: lines.slice(-2).join('\n') };
}
/** The panel lists what check --palette lists for region `r`. @param {any} page @param {string} dir @param {number[]} r */
async function listsAsCheck(page, dir, r) {
  await page.waitForFunction((t) => window.marqueeStudio.picture().title.includes(t), ` at ${r[0]},${r[1]} `);
  const s = await shown(page);
  assert.deepEqual([s.region.x, s.region.y, s.region.width, s.region.height], r, 'the region under the pointer');
  const cli = cliListing(dir, r);
  assert.deepEqual({ title: s.title, rows: s.rows, lines: s.lines }, cli);
  return s;
}

const starter = () => {
  const dir = path.join(work, `starter-${Math.random().toString(36).slice(2)}`);
  execFileSync(marquee, ['new', dir], { stdio: 'ignore' });
  return dir;
};

test('a drag and a click list the entries of check --palette; kept in front, the check and the data set follow; undo takes it back', async () => {
  const { page, ctx, errors } = await open();
  const dir = starter();
  // The reserved entries marked: entry 0, and 224..255 set by [[picture.colours]] for the
  // text's gradient and its cycle (the starter's intro.toml).
  const range = (a, z) => Array.from({ length: z - a + 1 }, (_, i) => a + i);
  const marked = (await shown(page)).marked;
  assert.deepEqual(marked.reserved, [0]);
  for (const use of ['set', 'text', 'cycle']) assert.deepEqual(marked[use], range(224, 255), use);
  assert.deepEqual(marked.mask, []);
  assert.equal(await page.locator('#palette .entry.kept').count(), 33);

  // A drag from 150,90 to 141,80 (right to left, bottom to top).
  const a = await at(page, 150, 90);
  const b = await at(page, 141, 80);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(b.x, b.y, { steps: 4 });
  await page.mouse.up();
  const dragged = await listsAsCheck(page, dir, [141, 80, 10, 11]);
  assert.ok(dragged.rows.length > 1, 'a dithered sky uses several entries');
  // A click: one pixel.
  const c = await at(page, 20, 150);
  await page.mouse.click(c.x, c.y);
  await listsAsCheck(page, dir, [20, 150, 1, 1]);
  // The drag again, kept in front of the text.
  await page.evaluate(() => window.marqueeStudio.choose({ x: 141, y: 80, width: 10, height: 11 }));
  const before = await studio(page);
  const toml = readFileSync(path.join(dir, 'intro.toml'), 'utf8');
  await page.click('#keep-in-front');
  await page.waitForFunction((r) => { const s = window.marqueeStudio.state(); return s.good > r && s.good === s.revision; }, before.revision);
  assert.equal((await studio(page)).open, 'intro.toml');
  const files = unzipSync(Buffer.from(await page.evaluate(() => window.marqueeStudio.zip()), 'base64'));
  const edited = new TextDecoder().decode(files['starter/intro.toml']);
  assert.equal(edited, toml.replace('masks = []                  # picture colours that stay in front of the text\n',
                                    '$&mask_regions = [[141, 80, 10, 11]]\n'));
  writeFileSync(path.join(dir, 'intro.toml'), edited);
  // The check says which masks it took: the region's most used entries, which the palette now marks.
  const check = spawnSync(marquee, ['check', 'intro.toml'], { cwd: dir, encoding: 'utf8' });
  const taken = /^intro\.toml: masks \[([\d, ]+)\]/m.exec(check.stdout);
  assert.ok(taken, check.stdout);
  const masks = taken[1].split(', ').map(Number);
  assert.deepEqual(masks, dragged.rows.slice(0, 8).map((r) => Number(r.split(':')[0])));
  assert.deepEqual((await studio(page)).findings.map((f) => f.text), check.stderr.split('\n').filter((l) => /^intro\.toml:\d/.test(l)));
  await page.waitForFunction((n) => window.marqueeStudio.picture().marked.mask.length === n, masks.length);
  assert.deepEqual((await shown(page)).marked.mask, [...masks].sort((x, y) => x - y));
  const out = path.join(work, 'kept.mqi');
  execFileSync(marquee, ['build', '-q', dir, '-o', out], { stdio: 'ignore' });
  const mqi = Buffer.from(await page.evaluate(() => window.marqueeStudio.build('mqi')), 'base64');
  assert.ok(mqi.equals(readFileSync(out)), 'the data set the preview plays is marquee build\'s');

  // Undo in the editor takes the edit back, and the masks with it.
  const kept = await studio(page);
  await page.locator('.cm-content').focus();
  await page.keyboard.press('Control+z');
  await page.waitForFunction((r) => { const s = window.marqueeStudio.state(); return s.good > r && s.good === s.revision; }, kept.revision);
  const undone = unzipSync(Buffer.from(await page.evaluate(() => window.marqueeStudio.zip()), 'base64'));
  assert.equal(new TextDecoder().decode(undone['starter/intro.toml']), toml);
  await page.waitForFunction(() => window.marqueeStudio.picture().marked.mask.length === 0);
  assert.deepEqual(errors, []);
  await ctx.close();
});

test('on a 390x844 touch screen a tap and a touch drag list the entries of check --palette; a tapped entry shows where it is used', async () => {
  const { page, ctx, errors } = await open({ width: 390, height: 844, mobile: true });
  const dir = starter();
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(width <= 390, `the page is ${width} px wide`);
  const t = await at(page, 200, 40);
  await page.touchscreen.tap(t.x, t.y);
  const tapped = await listsAsCheck(page, dir, [200, 40, 1, 1]);
  // A tap on the listed entry keeps the picture's other entries dimmed: the tapped pixel keeps
  // its colour, the picture as a whole darkens.
  const canvas = () => page.evaluate(() => {
    const c = /** @type {HTMLCanvasElement} */ (document.getElementById('picture-canvas'));
    const d = c.getContext('2d').getImageData(0, 0, 320, 200).data;
    let sum = 0;
    for (let i = 0; i < d.length; i += 4) sum += d[i] + d[i + 1] + d[i + 2];
    const at = (40 * 320 + 200) * 4;
    return { sum, pixel: [d[at], d[at + 1], d[at + 2]] };
  });
  const bright = await canvas();
  const entry = Number(tapped.rows[0].split(':')[0]);
  await page.locator('#region-entries li').first().tap();
  assert.equal((await shown(page)).lit, entry);
  const dimmed = await canvas();
  assert.deepEqual(dimmed.pixel, bright.pixel);
  assert.ok(dimmed.sum < bright.sum / 2, `${dimmed.sum} of ${bright.sum}`);
  // A drag of one finger, as the browser's touch input gives it; the page does not scroll.
  const scrolled = await page.evaluate(() => scrollY);
  const cdp = await ctx.newCDPSession(page);
  const a = await at(page, 60, 100);
  const b = await at(page, 90, 120);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: a.x, y: a.y }] });
  for (let i = 1; i <= 5; i++) {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: a.x + (b.x - a.x) * i / 5, y: a.y + (b.y - a.y) * i / 5 }] });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await listsAsCheck(page, dir, [60, 100, 31, 21]);
  assert.equal(await page.evaluate(() => scrollY), scrolled);
  assert.deepEqual(errors, []);
  await ctx.close();
});
