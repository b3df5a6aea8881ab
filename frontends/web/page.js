// The page around the web host: the canvas, the sound, the keys and pointer, and the start,
// final and play-again screens. Flags after '#' in the address (any of them, separated by
// '#', ',' or '&'): autostart (start without a click), mute (no sound), test (the hooks that
// the page tests read, window.marqueeTest).
(() => {
  'use strict';
  const flags = new Set(location.hash.slice(1).split(/[#,&]/).filter((f) => f));
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const prompt = document.getElementById('prompt');

  // playing: the intro runs; start and final: a gesture starts a run.
  let state = 'start';
  let exitCode = 0;
  let clock = performance.now();  // the animation clock, as of the last frame
  const keys = [];
  let runtime = null;
  let restartAt = 0;

  const test = flags.has('test') ? {
    holds: new Set(),
    held: null,        // [index, release]
    heldWaiters: [],
    samples: [],
    silence: 0,
    dropped: 0,
    drops: [],   // [samples handed before, samples left out, ms since the start]
    handed: 0,
    times: { ready: 0, click: 0, start: 0, firstPicture: 0, firstPictureDue: 0 },
    draws: 0,
  } : null;

  // The sound: the speaker's samples to the audio worklet (audio_feeder.js).
  const audio = createAudioFeeder(document.getElementById('worklet').textContent);
  // What the page tests read of the samples handed over.
  function handOver(silence, samples, dropped) {
    audio.queue(silence, samples);
    if (!test) return;
    test.samples.push(samples.slice());
    test.silence += silence;
    test.dropped += dropped;
    if (dropped > 0) test.drops.push([test.handed, dropped, Math.round(performance.now() - test.times.start)]);
    test.handed += samples.length;
  }

  let image = null;
  const host = {
    clock: () => clock,
    nextFrame: () => new Promise((resolve) => requestAnimationFrame((t) => {
      clock = Math.max(clock, t);
      resolve(clock);
    })),
    draw(heap, at, wide, high, first, last, due) {
      if (canvas.width !== wide || canvas.height !== high) {
        canvas.width = wide;
        canvas.height = high;
        first = 0;
        last = high;
        image = null;
      }
      const bytes = new Uint8ClampedArray(heap.buffer, at, wide * high * 4);
      if (!image || image.data.buffer !== heap.buffer || image.at !== at) {
        image = new ImageData(bytes, wide, high);
        image.at = at;
      }
      context.putImageData(image, 0, 0, 0, first, wide, last - first);
      if (test) {
        ++test.draws;
        if (state === 'playing' && !test.times.firstPicture) {
          test.times.firstPicture = performance.now();
          test.times.firstPictureDue = due;
        }
      }
    },
    audioQueued: () => audio.queued(),
    audioQueue: handOver,
    takeKey(heap, at, capacity) {
      const key = keys.shift();
      if (!key) return -1;
      const n = Math.min(key.code.length, capacity - 1);
      for (let i = 0; i < n; ++i) heap[at + i] = key.code.charCodeAt(i) & 0x7F;
      heap[at + n] = 0;
      return key.modifiers;
    },
    state(s, code) {
      if (s === 1) {
        state = 'playing';
        showPrompt(null);
      } else {
        state = 'final';
        exitCode = code;
        showPrompt('Click, tap or press Enter to play again');
      }
    },
    held: (index) => (test && test.holds.has(index) ? 1 : 0),
    hold(index) {
      return new Promise((release) => {
        test.held = [index, () => {
          clock = Math.max(clock, performance.now());  // the hold took its time, as a stall
          release();
        }];
        for (const w of test.heldWaiters.splice(0)) w(index);
      });
    },
  };

  function showPrompt(text) {
    prompt.textContent = text || '';
    prompt.style.display = text ? 'block' : 'none';
  }

  // The picture's area: the host's 4:3 fit in device pixels, back in CSS pixels.
  function layout() {
    if (!runtime) return;
    const ratio = window.devicePixelRatio || 1;
    const w = Math.round(window.innerWidth * ratio);
    const h = Math.round(window.innerHeight * ratio);
    const at = runtime._mq_fit(w, h) >> 2;
    const [x, y, rw, rh] = runtime.HEAP32.subarray(at, at + 4);
    canvas.style.left = `${x / ratio}px`;
    canvas.style.top = `${y / ratio}px`;
    canvas.style.width = `${rw / ratio}px`;
    canvas.style.height = `${rh / ratio}px`;
    if (state === 'start') runtime._mq_boot();
  }

  function toggleFullscreen() {
    const d = document;
    if (d.fullscreenElement || d.webkitFullscreenElement) {
      (d.exitFullscreen || d.webkitExitFullscreen).call(d);
    } else {
      const e = d.documentElement;
      const request = e.requestFullscreen || e.webkitRequestFullscreen;
      if (request) Promise.resolve(request.call(e)).catch(() => {});
    }
  }

  // Runs from a gesture at animation-clock time `t` (virtual time 0), again and again.
  let running = false;
  async function begin(t) {
    if (state === 'final') {
      restartAt = t;
      state = 'starting';
      showPrompt(null);
      runtime._mq_restart();
      return;
    }
    if (state !== 'start' || running) return;
    state = 'starting';
    showPrompt(null);
    running = true;
    if (test) test.times.click = t;
    for (;;) {
      // Virtual time 0 is the gesture, or the moment the sound output runs if that comes
      // later, so that the sound starts with the picture.
      await audio.resume();
      t = Math.max(t, performance.now());
      clock = Math.max(clock, t);
      if (test) test.times.start = t;
      audio.flush();
      await runtime.ccall('mq_play', null, ['number'], [t], { async: true });
      t = restartAt;
    }
  }

  function modifiers(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
           (e.getModifierState('CapsLock') ? 8 : 0) | (e.getModifierState('NumLock') ? 16 : 0);
  }

  const startKeys = new Set(['Enter', 'NumpadEnter', 'Space']);
  // Left to the browser: its own fullscreen, reload and developer keys.
  const browserKeys = new Set(['F5', 'F11', 'F12']);
  addEventListener('keydown', (e) => {
    if (e.repeat || e.metaKey || browserKeys.has(e.code)) return;
    if (e.code === 'KeyF' && !e.ctrlKey && !e.altKey) {
      e.preventDefault();
      toggleFullscreen();
      return;
    }
    if (state === 'playing') {
      e.preventDefault();
      audio.allow();
      keys.push({ code: e.code, modifiers: modifiers(e) });
    } else if (startKeys.has(e.code) && runtime) {
      e.preventDefault();
      begin(e.timeStamp);
    }
  });

  // A click or tap while the intro plays is a key (Enter), unless it turns out to be the
  // first half of a double-click, which toggles fullscreen.
  let tap = 0;
  addEventListener('click', (e) => {
    if (!runtime) return;
    if (state === 'start' || state === 'final') {
      begin(e.timeStamp);
    } else if (state === 'playing' && e.detail <= 1) {
      audio.allow();
      clearTimeout(tap);
      tap = setTimeout(() => keys.push({ code: 'Enter', modifiers: 0 }), 300);
    }
  });
  addEventListener('dblclick', (e) => {
    e.preventDefault();
    clearTimeout(tap);
    toggleFullscreen();
  });
  addEventListener('resize', layout);

  if (test) {
    window.marqueeTest = {
      state: () => state,
      exitCode: () => exitCode,
      times: () => test.times,
      draws: () => test.draws,
      // The times the audio output ran dry, and what it holds (ms) as the page estimates it.
      sound: () => ({ underruns: audio.underruns, latency: Math.max(0, audio.queued()) / 48 }),
      holdAt(indices) { for (const i of indices) test.holds.add(i); },
      // Resolves with the index of the refresh on hold.
      nextHeld() {
        if (test.held) return Promise.resolve(test.held[0]);
        return new Promise((r) => test.heldWaiters.push(r));
      },
      release() {
        const [, release] = test.held;
        test.held = null;
        release();
      },
      // The canvas's pixels, RGBA, as base64.
      canvas() {
        const d = context.getImageData(0, 0, canvas.width, canvas.height).data;
        return { wide: canvas.width, high: canvas.height, rgba: toBase64(d) };
      },
      // The samples handed to the audio output so far (16-bit little-endian, base64), with
      // the silence put before them and the samples left out by the queue policy.
      audio() {
        const total = test.samples.reduce((n, s) => n + s.length, 0);
        const all = new Int16Array(total);
        let at = 0;
        for (const s of test.samples) {
          all.set(s, at);
          at += s.length;
        }
        return {
          samples: toBase64(new Uint8Array(all.buffer)),
          silence: test.silence,
          dropped: test.dropped,
          drops: test.drops,
          underruns: audio.underruns,
          running: audio.context ? audio.context.state : 'none',
        };
      },
    };
  }

  function toBase64(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(s);
  }

  // The bytes that the page carries in element `id` as base64.
  function carried(id) {
    const text = atob(document.getElementById(id).textContent.trim());
    return Uint8Array.from(text, (c) => c.charCodeAt(0));
  }

  // The bytes that the page carries in element `id`, deflated, as base64.
  async function inflate(id) {
    const bytes = carried(id);
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  async function main() {
    const [wasm, data] = await Promise.all([inflate('wasm'), inflate('image')]);
    const audioReady = flags.has('mute') ? null : audio.open().catch((e) => console.warn('no sound:', e));
    runtime = await MarqueeRuntime({
      host,
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(wasm, imports).then((r) => done(r.instance, r.module));
        return {};
      },
    });
    if (data.length !== runtime._mq_image_size()) {
      throw new Error(`the page's data set holds ${data.length} bytes, not ${runtime._mq_image_size()}`);
    }
    runtime.HEAPU8.set(data, runtime._mq_image());
    // The intro's own exit line, scrambled as the program keeps it.
    const line = carried('exit-line');
    if (line.length !== runtime._mq_exit_line_size()) {
      throw new Error(`the page's exit line holds ${line.length} bytes, not ${runtime._mq_exit_line_size()}`);
    }
    runtime.HEAPU8.set(line, runtime._mq_exit_line());
    // What the start screen lists: the page itself, as a record of its name in 8.3 form (12
    // bytes, NUL-padded) and its size (32 bits, low byte first).
    const program = carried('program');
    if (program.length !== 16) throw new Error(`the page's program record holds ${program.length} bytes, not 16`);
    runtime.HEAPU8.set([...program.subarray(0, 12), 0], runtime._mq_program_name());
    runtime._mq_set_program(new DataView(program.buffer).getUint32(12, true));
    layout();
    if (test) test.times.ready = performance.now();
    await audioReady;
    if (flags.has('autostart')) {
      begin(performance.now());
    } else {
      showPrompt('Click, tap or press Enter to start');
    }
  }
  // A page that cannot play says why (the bare template, for one, has no data set).
  main().catch((e) => {
    console.error(e);
    showPrompt(`This page cannot play the intro: ${e.message || e}`);
  });
})();
