// The web page's figures in headless Chromium: its size raw and gzipped, the time from the
// navigation to the start screen and from the click to the first picture, the renderer's
// CPU while the intro plays at 960x720 against the same page left at its start screen side
// by side, and with the CPU slowed 10 and 20 times the times the sound runs dry and the
// pictures drawn a second, against the unthrottled page's.
//   node bench/web_page.mjs [BUILD_DIR]     (default build/release; needs scripts/install-deps)
//   SPAN=SECONDS of each throttled run (default 60), RATES=1,10,20 (the first the baseline),
//   BEFORE=TEMPLATE the previous build's, TRACE=SECONDS a traced run of each slowed 20 times
//   after them: the page thread's time in the worklet's reports, the gaps between animation
//   frames (which the audio queue must last out)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { gzipSync } from 'node:zlib';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const build = path.resolve(process.argv[2] || path.join(root, 'build/release'));
const { chromium } = await import(path.join(root, 'tests/web/node_modules/playwright-core/index.mjs'));
const work = mkdtempSync(path.join(os.tmpdir(), 'marquee-web-bench-'));
const marquee = path.join(build, 'app/marquee');

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pages = {};
for (const name of ['shipped', 'showcase']) {
  pages[name] = path.join(work, `${name}.html`);
  execFileSync(marquee, ['build', path.join(root, 'examples', name), '-o', pages[name], '-q']);
  const raw = readFileSync(pages[name]);
  console.log(`${name}.html: ${raw.length} bytes, ${gzipSync(raw, { level: 9 }).length} gzipped`);
}

const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium' });
async function open(flags) {
  const context = await browser.newContext({ viewport: { width: 960, height: 720 } });
  const page = await context.newPage();
  await page.goto(`file://${pages.shipped}#${flags}`);
  await page.waitForFunction(() => window.marqueeTest && document.getElementById('prompt').offsetParent !== null);
  return { page, context };
}

// Navigation to the start screen, click to the first picture: ten loads.
const ready = [];
const first = [];
const lag = [];  // behind the moment the refresh was due
for (let i = 0; i < 10; ++i) {
  const { page, context } = await open('test');
  await page.mouse.click(480, 360);
  await page.waitForFunction(() => marqueeTest.times().firstPicture > 0);
  const t = await page.evaluate(() => marqueeTest.times());
  ready.push(t.ready);
  first.push(t.firstPicture - t.click);
  lag.push(t.firstPicture - t.start - t.firstPictureDue);
  await context.close();
}
console.log(`navigation to the start screen: median ${median(ready).toFixed(1)} ms (of 10)`);
console.log(`click to the first picture: median ${median(first).toFixed(1)} ms, at most ${Math.max(...first).toFixed(1)} ms (of 10); ` +
            `after its virtual time: median ${median(lag).toFixed(1)} ms`);

// CPU of the renderer processes over 10 s: the page at its start screen, then playing.
const cdp = await browser.newBrowserCDPSession();
async function rendererCpu() {
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  return processInfo.filter((p) => p.type === 'renderer').reduce((s, p) => s + p.cpuTime, 0);
}
const seconds = 10;
async function cpuOver(page) {
  const c0 = await rendererCpu();
  const d0 = await page.evaluate(() => marqueeTest.draws());
  await page.waitForTimeout(seconds * 1000);
  const c1 = await rendererCpu();
  const d1 = await page.evaluate(() => marqueeTest.draws());
  return [(c1 - c0) / seconds, (d1 - d0) / seconds];
}
const idle = await open('test');
const [idleCpu] = await cpuOver(idle.page);
await idle.context.close();
const playing = await open('test');
await playing.page.mouse.click(480, 360);
await playing.page.waitForTimeout(1000);
const [playCpu, playDraws] = await cpuOver(playing.page);
console.log(`renderer CPU, playing at 960x720: ${(playCpu * 100).toFixed(1)} % of a core, ` +
            `${playDraws.toFixed(1)} pictures a second`);
console.log(`renderer CPU, the same page at its start screen: ${(idleCpu * 100).toFixed(1)} % of a core`);

await playing.context.close();

// The CPU slowed down (DevTools throttling of the page's thread) 1, 10 and 20 times, each on a
// fresh page from 1 s into the run, over `span` seconds from the moment it is slowed: the
// times the sound ran dry, the pictures drawn against the unthrottled run's, the renderer's
// CPU. With BEFORE=TEMPLATE, the same for that template (the previous build's) after this
// one's.
const span = Number(process.env.SPAN || 60);
const runs = [['this build', pages.shipped]];
if (process.env.BEFORE) {
  const before = path.join(work, 'before.html');
  execFileSync(marquee, ['build', path.join(root, 'examples/shipped'), '--template', process.env.BEFORE, '-o', before, '-q']);
  runs.push(['before', before]);
}
// A fresh page of `file` started by a click, 1 s into its run.
async function playingFor(/** @type {string} */ file) {
  const context = await browser.newContext({ viewport: { width: 960, height: 720 } });
  const page = await context.newPage();
  await page.goto(`file://${file}#test`);
  await page.waitForFunction(() => window.marqueeTest && document.getElementById('prompt').offsetParent !== null);
  await page.mouse.click(480, 360);
  await page.waitForTimeout(1000);
  return { context, page };
}
for (const [name, file] of runs) {
  let baseline = 0;
  for (const rate of (process.env.RATES || '1,10,20').split(',').map(Number)) {
    const { context, page } = await playingFor(file);
    // The previous build's page may lack the light hook.
    const sound = () => page.evaluate(() => [marqueeTest.draws(),
      marqueeTest.sound ? marqueeTest.sound().underruns : marqueeTest.audio().underruns]);
    const [d0, u0] = await sound();
    const c0 = await rendererCpu();
    const session = await context.newCDPSession(page);
    await session.send('Emulation.setCPUThrottlingRate', { rate });
    await page.waitForTimeout(span * 1000);
    const c1 = await rendererCpu();
    const [d1, u1] = await sound();
    const pictures = (d1 - d0) / span;
    if (rate === 1 || !baseline) baseline = pictures;
    console.log(`${name}, CPU slowed ${rate} times: ran dry ${u1 - u0} times in ${span} s, ` +
                `${pictures.toFixed(1)} pictures a second (${(pictures / baseline).toFixed(3)} of unthrottled), ` +
                `renderer CPU ${((c1 - c0) / span * 100).toFixed(1)} % of a core`);
    await context.close();
  }
}

// A DevTools trace of the page's thread slowed 20 times, from 1 s into the run: its tasks that
// run the worklet's reports, and the gaps between the tasks that run animation frames.
async function traced(file, seconds) {
  const { context, page } = await playingFor(file);
  const session = await context.newCDPSession(page);
  await session.send('Emulation.setCPUThrottlingRate', { rate: 20 });
  const events = [];
  session.on('Tracing.dataCollected', (e) => events.push(...e.value));
  const complete = new Promise((r) => session.once('Tracing.tracingComplete', r));
  await session.send('Tracing.start', { categories: 'devtools.timeline,disabled-by-default-devtools.timeline', transferMode: 'ReportEvents' });
  await page.waitForTimeout(seconds * 1000);
  await session.send('Tracing.end');
  await complete;
  await context.close();
  const main = new Set(events.filter((e) => e.name === 'thread_name' && e.args.name === 'CrRendererMain')
    .map((e) => `${e.pid}:${e.tid}`));
  const spans = events.filter((e) => e.ph === 'X' && main.has(`${e.pid}:${e.tid}`)).sort((a, b) => a.ts - b.ts);
  const tasks = spans.filter((e) => e.name === 'RunTask');
  // Each task with what ran inside it (the spans are in time order, nested ones after theirs).
  const inside = new Map(tasks.map((t) => [t, []]));
  let task = null;
  for (const e of spans) {
    if (e.name === 'RunTask') task = e;
    else if (task && e.ts < task.ts + task.dur) inside.get(task).push(e);
  }
  const within = (t, test) => inside.get(t).some(test);
  const reports = tasks.filter((t) => within(t, (e) => e.args?.data?.functionName === 'node.port.onmessage'));
  const frames = tasks.filter((t) => within(t, (e) => e.name === 'FireAnimationFrame')).map((t) => t.ts);
  const gaps = frames.slice(1).map((t, i) => (t - frames[i]) / 1000).sort((a, b) => a - b);
  const reportMs = reports.reduce((n, t) => n + t.dur, 0) / 1000;
  return `${reports.length} reports taking ${reportMs.toFixed(0)} ms; gaps between animation frames ` +
         `median ${median(gaps).toFixed(1)} ms, 95th percentile ${gaps[Math.floor(gaps.length * 0.95)].toFixed(1)} ms, ` +
         `longest ${gaps.at(-1).toFixed(1)} ms`;
}
if (process.env.TRACE) {
  for (const [name, file] of runs) {
    console.log(`${name}, CPU slowed 20 times, traced over ${process.env.TRACE} s: ${await traced(file, Number(process.env.TRACE))}`);
  }
}
await browser.close();
rmSync(work, { recursive: true, force: true });
