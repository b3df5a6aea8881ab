// `marquee studio` without a browser: the address it serves on 127.0.0.1, the page at "/" with
// the project's files put in by the names intro.toml gives them (those above its folder too),
// nothing else served, the address printed when no browser can be started, and the refusals.
// A stand-in page is served, so no emscripten build is needed.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';

const marquee = process.env.MARQUEE ?? '';
const source = process.env.SOURCE_DIR ?? '';
const work = mkdtempSync(path.join(os.tmpdir(), 'marquee-studio-command-'));
after(() => rmSync(work, { recursive: true, force: true }));
const page = path.join(work, 'page.html');
writeFileSync(page, '<!doctype html><html><body><p>studio</p></body></html>');

// Starts `marquee studio ARGS`; resolves with the process and its printed lines once it has
// printed `lines` of them.
function start(args, env = process.env, lines = 1) {
  const child = spawn(marquee, ['studio', '--page', page, ...args], { env });
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const got = out.split('\n').filter((l) => l);
      if (got.length >= lines) resolve({ child, lines: got });
    });
    child.on('exit', (code) => reject(new Error(`marquee studio ended with ${code}: ${out}`)));
  });
}

test('serves the page with the project at an address on 127.0.0.1, and nothing else', async () => {
  const { child, lines } = await start([path.join(source, 'examples/shipped'), '--no-open']);
  try {
    const [, url] = /^marquee studio: (http:\/\/127\.0\.0\.1:\d+\/) /.exec(lines[0]) ?? [];
    assert.ok(url, lines[0]);
    const r = await fetch(url);
    assert.equal(r.status, 200);
    assert.match(r.headers.get('content-type') ?? '', /^text\/html/);
    const html = await r.text();
    assert.ok(html.startsWith('<!doctype html><html><body><p>studio</p>'));
    const [, json] = /<script type="application\/json" id="opened">(.*?)<\/script>\n<\/body>/.exec(html) ?? [];
    const opened = JSON.parse(json);
    assert.equal(opened.name, 'shipped');
    const shipped = path.join(source, 'examples/shipped');
    const toml = readFileSync(path.join(shipped, 'intro.toml'), 'utf8');
    const named = [...toml.matchAll(/^\s*\w+\s*=\s*"([^"]+)"/gm)].map((m) => m[1]).filter((n) => /\//.test(n));
    assert.deepEqual(Object.keys(opened.files).sort(), ['intro.toml', ...named].sort());
    for (const [name, b64] of Object.entries(opened.files)) {
      assert.ok(Buffer.from(b64, 'base64').equals(readFileSync(path.join(shipped, name))), name);
    }
    assert.equal((await fetch(new URL('/picture.png', url))).status, 404);
  } finally {
    child.kill();
  }
});

test('says where to go when no browser can be started', async () => {
  const { child, lines } = await start([], { ...process.env, PATH: path.join(work, 'nothing') }, 2);
  child.kill();
  assert.match(lines[1], /^no browser could be opened: open http:\/\/127\.0\.0\.1:\d+\/ in one$/);
});

test('refuses what it cannot serve, naming it', () => {
  const cases = [
    [['--page', page, path.join(work, 'none')], /none: no project folder or intro\.toml/],
    [['--page', path.join(work, 'missing.html')], /missing\.html.*the studio page/],
    [['--page', path.join(source, 'examples/shipped/intro.toml'), path.join(source, 'examples/shipped')], /is no studio page/],
  ];
  for (const [args, message] of cases) {
    const r = spawnSync(marquee, ['studio', '--no-open', ...args], { encoding: 'utf8', timeout: 10000 });
    assert.equal(r.status, 1, r.stdout + r.stderr);
    assert.match(r.stderr, message);
  }
});
