// The studio page's figures against its goals and against `marquee check` of the same project
// run side by side: the file's size (raw and gzipped, with the web page template beside it);
// the time from opening the file to the first refresh of the preview; a keystroke in the
// showcase's scroll text to its findings and to the restarted preview's first refresh (medians
// of 9). Ratios, not timed tests: the machine is shared.
//   node bench/studio.mjs [BUILD_DIR]   (default build/release; needs chromium and
//   scripts/install-deps)
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { gzipSync } from 'node:zlib';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const build = path.resolve(process.argv[2] || path.join(root, 'build/release'));
const pageFile = path.join(build, 'app/marquee_studio.html');
const template = path.join(build, 'app/marquee_web.html');
const marquee = path.join(build, 'app/marquee');
const { chromium } = await import(path.join(root, 'tests/web/node_modules/playwright-core/index.mjs'));

const median = (/** @type {number[]} */ xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const f = (/** @type {number} */ x) => x.toFixed(1);
const runs = 9;

const page = readFileSync(pageFile);
const gz = gzipSync(page, { level: 9 }).length;
const web = readFileSync(template);
console.log(`file: ${page.length} bytes, ${gz} gzipped; ${f(page.length / 1.5e6 * 100)}% of 1.5 MB, ` +
            `${f(gz / 500e3 * 100)}% of 500 KB gzipped; ${f(page.length / web.length)}x the web page template (${web.length} bytes)`);

// `marquee check` of the showcase, the native figure side by side.
const check = [];
for (let i = 0; i < runs; i++) {
  const t = performance.now();
  execFileSync(marquee, ['check', '-q', path.join(root, 'examples/showcase')]);
  check.push(performance.now() - t);
}
const checkMs = median(check);

const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium' });
const opens = [];
for (let i = 0; i < runs; i++) {
  const ctx = await browser.newContext({ viewport: { width: 1400, height: 850 } });
  const p = await ctx.newPage();
  await p.goto(`file://${pageFile}#test,fresh`);
  await p.waitForFunction(() => window.marqueeStudio?.times().shown > 0, null, { timeout: 20000 });
  opens.push(await p.evaluate(() => window.marqueeStudio.times().shown));  // since the navigation began
  await ctx.close();
}
const openMs = median(opens);
console.log(`open to first preview: ${f(openMs)} ms; ${f(openMs / 1000 * 100)}% of the 1 s goal; ` +
            `${f(openMs / checkMs)}x marquee check of the showcase (${f(checkMs)} ms)`);

const ctx = await browser.newContext({ viewport: { width: 1400, height: 850 } });
const p = await ctx.newPage();
await p.goto(`file://${pageFile}#test,fresh`);
await p.waitForFunction(() => window.marqueeStudio?.state().good > 0, null, { timeout: 20000 });
await p.selectOption('#open', 'showcase');
await p.waitForFunction(() => { const s = window.marqueeStudio.state(); return s.name === 'showcase' && s.good === s.revision; });
await p.evaluate(() => addEventListener('keydown', (e) => { window.keyAt = e.timeStamp; }, true));
await p.locator('.cm-content').click();
await p.keyboard.press('Control+End');
const toFindings = [];
const toPreview = [];
for (let i = 0; i < runs; i++) {
  const before = await p.evaluate(() => window.marqueeStudio.state().revision);
  await p.keyboard.type('x');
  await p.waitForFunction((r) => { const s = window.marqueeStudio.state(); const t = window.marqueeStudio.times();
    return s.good > r && t.shown > t.checked; }, before, { timeout: 10000 });
  const t = await p.evaluate(() => ({ key: window.keyAt, ...window.marqueeStudio.times() }));
  toFindings.push(t.checked - t.key);
  toPreview.push(t.shown - t.key);
  await p.waitForTimeout(150);
}
const findingsMs = median(toFindings);
const previewMs = median(toPreview);
console.log(`keystroke to findings: ${f(findingsMs)} ms; ${f(findingsMs)}% of the 100 ms goal; ` +
            `${f(findingsMs / checkMs)}x marquee check`);
console.log(`keystroke to restarted preview: ${f(previewMs)} ms; ${f(previewMs / 200 * 100)}% of the 200 ms goal`);
await browser.close();
