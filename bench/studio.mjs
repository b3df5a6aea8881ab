// The studio page's figures against its goals and against `marquee check` of the same project
// run side by side: the file's size (raw and gzipped, with the web page template beside it)
// and what takes it (each element; each part of the packed stream, packed alone);
// the time from opening the file to the first refresh of the preview; a keystroke in the
// showcase's scroll text to its findings and to the restarted preview's first refresh (medians
// of 9); the browser's processor time with the preview paused, beside a blank page. Ratios, not
// timed tests: the machine is shared.
//   node bench/studio.mjs [BUILD_DIR]   (default build/release; needs chromium, xz and
//   scripts/install-deps)
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { deflateSync, gzipSync } from 'node:zlib';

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

// What takes the bytes: the page's elements (a stand-in name for the one without an id), and
// the parts of the packed stream (assemble.mjs), each packed alone as the stream packs them.
const html = page.toString('utf8');
const kb = (/** @type {number} */ n) => `${(n / 1000).toFixed(1)} KB`;
console.log('element: raw, gzipped alone');
let rest = html;
for (const m of html.matchAll(/<script([^>]*)>([\s\S]*?)<\/script>/g)) {
  const id = /\sid="([^"]+)"/.exec(m[1])?.[1] ?? 'boot (the first script)';
  console.log(`  ${id}: ${kb(m[2].length)}, ${kb(gzipSync(m[2], { level: 9 }).length)}`);
  rest = rest.replace(m[0], '');
}
console.log(`  the rest (markup, style, policy): ${kb(rest.length)}, ${kb(gzipSync(rest, { level: 9 }).length)}`);
const carried = /<script[^>]*id="carried"[^>]*data-parts="([^"]*)"[^>]*>([^<]*)<\/script>/.exec(html);
if (carried) {
  /** @type {[string, number][]} */
  const parts = JSON.parse(carried[1].replace(/&quot;/g, '"'));
  const bytes = execFileSync('xz', ['-dc'], { input: Buffer.from(carried[2], 'base64'), maxBuffer: 1 << 28 });
  /** @type {Record<string, Buffer[]>} */
  const groups = {};
  let at = 0;
  for (const [name, size] of parts) {
    (groups[name.startsWith('file-') ? 'the examples\' files' : name] ??= []).push(bytes.subarray(at, at + size));
    at += size;
  }
  console.log('packed part: raw, xz alone (deflated alone)');
  for (const [name, list] of Object.entries(groups)) {
    const b = Buffer.concat(list);
    const xz = execFileSync('xz', ['--format=xz', '--check=crc32', '--lzma2=preset=9e,dict=4MiB', '-c'], { input: b }).length;
    console.log(`  ${name}: ${kb(b.length)}, ${kb(xz)} (${kb(deflateSync(b, { level: 9 }).length)})`);
  }
}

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

// Idle: the processor time of the browser's processes (all of them, as DevTools reports them)
// over 10 s with the showcase paused, beside the same browser showing a blank page and beside
// the showcase playing.
const span = 10000;
const browserCdp = await browser.newBrowserCDPSession();
const cpuMs = async () => (await browserCdp.send('SystemInfo.getProcessInfo')).processInfo
  .reduce((/** @type {number} */ sum, /** @type {{ cpuTime: number }} */ p) => sum + p.cpuTime, 0) * 1000;
const load = async (/** @type {() => Promise<void>} */ settle) => {
  await settle();
  await new Promise((r) => setTimeout(r, 2000));
  const before = await cpuMs();
  await new Promise((r) => setTimeout(r, span));
  return (await cpuMs() - before) / span * 100;
};
const playing = await load(async () => {});
const paused = await load(() => p.evaluate(() => window.marqueeStudio.pause()));
await ctx.close();
const blankCtx = await browser.newContext({ viewport: { width: 1400, height: 850 } });
const blank = await load(async () => { await (await blankCtx.newPage()).goto('about:blank'); });
console.log(`idle, paused showcase: ${f(paused)}% of a core (the browser with a blank page: ${f(blank)}%, ` +
            `the showcase playing: ${f(playing)}%); paused less blank: ${f(paused - blank)} points`);
await browser.close();
