// The preview: the intro on the studio's canvas by the web page's host (the web host's wasm,
// the same pacing, picture and sound), one fresh instance of it for each data set. A run is
// never stopped from inside (the host runs to the intro's end); a restart retires the old
// instance, whose waits then never resolve, and starts a new one. Pause holds the refresh on
// show through the host's hold hooks; step lets one more refresh through. A seek runs the new
// instance headless up to the refresh asked for: until then the host's clock says each
// refresh is half a second late, so the shared pacer drops it (no wait, no picture) and the
// machine runs as fast as it can; from there the clock runs on, shifted by what was skipped.
// A key pressed while the canvas has the focus goes to the intro, as on the web page (any key
// ends it); keys pressed elsewhere stay with the page. Once the run has ended the host shows
// the text screen it left until the next run.

import { createAudioFeeder } from '../../frontends/web/audio_feeder.js';

/** A refresh of the virtual PC in milliseconds (359200 dots at 25.175 MHz). */
export const refreshMs = 14.268123;

/**
 * @param {{ canvas: HTMLCanvasElement, runtime: (m: object) => Promise<any>,
 *           wasm: WebAssembly.Module, worklet: string,
 *           onRefresh?: (index: number) => void, onExit?: (code: number | null) => void }} options
 *   `onExit` hears the return code of a run that has ended, and null when one starts.
 */
export function createPreview({ canvas, runtime, wasm, worklet, onRefresh = () => {}, onExit = () => {} }) {
  const context = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d', { alpha: false }));
  let clock = performance.now();
  let paused = false;
  /** @type {null | (() => void)} */
  let release = null;
  let generation = 0;
  let refresh = 0;
  let seekTo = 0;    // the refresh a seek runs to; 0: none
  let start = 0;     // the run's virtual time 0 on the shifted clock
  let offset = 0;    // the shifted clock less the animation clock
  /** @type {any} */
  let current = null;
  // Refreshes the tests hold until they have looked at them, and who waits for one.
  /** @type {Set<number>} */
  const holds = new Set();
  let holdsFrom = 0;  // the first run they are for: a run already on show may be past them
  /** @type {((index: number) => void)[]} */
  let heldWaiters = [];
  let heldIndex = -1;
  // Keys for the intro, as the web page hands them over: the key's code and its modifiers.
  /** @type {{ code: string, modifiers: number }[]} */
  const keys = [];
  // Left to the browser and the page: reload, fullscreen, the developer keys and Tab, which
  // moves the focus on.
  const pageKeys = new Set(['F5', 'F11', 'F12', 'Tab']);
  canvas.tabIndex = 0;
  canvas.addEventListener('keydown', (e) => {
    if (e.repeat || e.metaKey || pageKeys.has(e.code)) return;
    e.preventDefault();
    e.stopPropagation();
    keys.push({ code: e.code, modifiers: (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
                (e.getModifierState('CapsLock') ? 8 : 0) | (e.getModifierState('NumLock') ? 16 : 0) });
  });

  // The speaker's samples to an audio worklet at 48 kHz, by the web page's own feeder.
  const audio = createAudioFeeder(worklet);

  /** @type {ImageData & { at?: number } | null} */
  let image = null;
  const never = new Promise(() => {});

  // The host of one run; once retired it draws nothing and its waits never end.
  /** @param {number} mine */
  function host(mine) {
    const live = () => mine === generation;
    const seeking = () => seekTo > 0 && refresh + 1 < seekTo;
    return {
      clock() {
        if (live() && seeking()) {
          const late = start + (refresh + 1) * refreshMs + 500;
          offset = late - clock;
          return late;
        }
        if (live() && seekTo > 0) {
          // The refresh sought: on time from here on.
          offset = start + seekTo * refreshMs - clock;
          seekTo = 0;
        }
        return clock + offset;
      },
      nextFrame: () => (live() ? new Promise((resolve) => requestAnimationFrame((t) => {
        clock = Math.max(clock, t);
        resolve(clock + offset);
      })) : never),
      /** @param {Uint8Array} heap @param {number} at */
      draw(heap, at, /** @type {number} */ wide, /** @type {number} */ high, /** @type {number} */ first,
           /** @type {number} */ last) {
        if (!live()) return;
        if (canvas.width !== wide || canvas.height !== high) {
          canvas.width = wide;
          canvas.height = high;
          first = 0;
          last = high;
          image = null;
        }
        if (!image || image.data.buffer !== heap.buffer || image.at !== at) {
          image = new ImageData(new Uint8ClampedArray(/** @type {ArrayBuffer} */ (heap.buffer), at, wide * high * 4), wide, high);
          image.at = at;
        }
        context.putImageData(image, 0, 0, 0, first, wide, last - first);
      },
      audioQueued: () => (live() && !seeking() && !paused ? audio.queued() : -1),
      /** @param {number} silence @param {Int16Array} samples */
      audioQueue: (silence, samples) => { if (live()) audio.queue(silence, samples); },
      /** @param {Uint8Array} heap @param {number} at @param {number} capacity */
      takeKey(heap, at, capacity) {
        const key = live() && !seeking() ? keys.shift() : undefined;
        if (!key) return -1;
        const n = Math.min(key.code.length, capacity - 1);
        for (let i = 0; i < n; ++i) heap[at + i] = key.code.charCodeAt(i) & 0x7F;
        heap[at + n] = 0;
        return key.modifiers;
      },
      // 1: the run plays; otherwise it has ended with return code `code`.
      /** @param {number} s @param {number} code */
      state(s, code) { if (live()) onExit(s === 1 ? null : code); },
      /** @param {number} index */
      held(index) {
        if (!live()) return 0;
        refresh = index;
        if (seekTo > 0 && index < seekTo) return 0;  // a held refresh would not be dropped
        onRefresh(index);
        return paused || (holds.has(index) && mine >= holdsFrom) ? 1 : 0;
      },
      hold: (/** @type {number} */ index) => (live() ? new Promise((r) => {
        heldIndex = index;
        for (const w of heldWaiters.splice(0)) w(index);
        release = () => {
          heldIndex = -1;
          const now = performance.now();
          offset -= Math.max(0, now - clock);  // the pause took no virtual time
          clock = Math.max(clock, now);
          r(undefined);
        };
      }) : never),
    };
  }

  // Retires the run on show (it draws no more and its waits never end); the refresh it held is
  // no longer the one held. @returns {number} the generation of the next run
  function retire() {
    release = null;
    heldIndex = -1;
    refresh = 0;
    keys.length = 0;  // keys meant for the run replaced
    return ++generation;
  }

  function let_go() {
    const r = release;
    release = null;
    if (r) r();
  }

  return {
    /**
     * Plays the data set `data` from its start, or from refresh `from`, in place of what ran
     * before; the start screen lists `program` (the web host's own listing without it).
     * @param {Uint8Array} data
     * @param {number} [from]
     * @param {{ name: string, size: number }} [program]
     */
    async play(data, from = 0, program = undefined) {
      const mine = retire();
      const instance = await runtime({
        host: host(mine),
        /** @param {WebAssembly.Imports} imports @param {(i: WebAssembly.Instance, m: WebAssembly.Module) => void} done */
        instantiateWasm(imports, done) {
          WebAssembly.instantiate(wasm, imports).then((i) => done(i, wasm));
          return {};
        },
      });
      if (mine !== generation) return;
      if (data.length !== instance._mq_image_size()) throw new Error(`a data set of ${data.length} bytes`);
      instance.HEAPU8.set(data, instance._mq_image());
      if (program) {
        const name = new TextEncoder().encode(program.name).subarray(0, instance._mq_program_name_capacity() - 1);
        instance.HEAPU8.set([...name, 0], instance._mq_program_name());
        instance._mq_set_program(program.size);
      }
      current = instance;
      this.fit();
      audio.flush();
      clock = Math.max(clock, performance.now());
      offset = 0;
      start = clock;
      seekTo = from;
      instance.ccall('mq_play', null, ['number'], [start], { async: true });
    },
    // The picture's layout (720 or 640 wide text) for the canvas's size on the page.
    fit() {
      if (!current) return;
      const ratio = window.devicePixelRatio || 1;
      const box = canvas.getBoundingClientRect();
      current._mq_fit(Math.round(box.width * ratio), Math.round(box.height * ratio));
    },
    /** A key for the intro, as if pressed on the canvas (a phone has none). @param {string} code */
    press(code) { keys.push({ code, modifiers: 0 }); },
    // Stops the run on show, its last picture left up: a new one is on its way.
    stop() { retire(); },
    pause() { paused = true; },
    resume() { paused = false; let_go(); },
    step() { if (paused) let_go(); },
    get paused() { return paused; },
    // For the tests: hold these refreshes of the next runs; the index of the one on hold.
    /** @param {number[]} indices */
    holdAt(indices) { holds.clear(); for (const i of indices) holds.add(i); holdsFrom = generation + 1; },
    /** @returns {Promise<number>} */
    nextHeld() { return heldIndex >= 0 ? Promise.resolve(heldIndex) : new Promise((r) => heldWaiters.push(r)); },
    release() { let_go(); },
    canvas() { return context.getImageData(0, 0, canvas.width, canvas.height); },
    get refresh() { return refresh; },
    // Sound starts from a gesture, as browsers want.
    async sound() {
      await audio.open();
      if (audio.context && audio.context.state !== 'running') await audio.context.resume();
    },
  };
}
