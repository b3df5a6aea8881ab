// The toolkit in a Worker: checks, timelines and builds off the page's thread, so that a long
// import (a large picture) never holds the editor up. Messages are { id, op, ...arguments };
// each is answered { id, result } or { id, error }, in the order they came. The last project
// without errors is kept here: what the preview plays and the exports build.
import { encode } from 'fast-png';
import MarqueeToolkit from 'marquee-toolkit-runtime';
import { load } from '../toolkit.mjs';

/** @type {Awaited<ReturnType<typeof load>> | null} */
let toolkit = null;
/** @type {import('../toolkit.mjs').Project | null} */
let good = null;

const ops = {
  // Starts the toolkit; gives the command table and the starter project (its picture as a PNG).
  /** @param {{ wasm: Uint8Array, dos: Uint8Array | null, web: Uint8Array | null }} a */
  async init({ wasm, dos, web }) {
    toolkit = await load(MarqueeToolkit, wasm, { ...(dos ? { dos } : {}), ...(web ? { web } : {}) });
    const starter = toolkit.starter();
    const encoder = new TextEncoder();
    /** @type {Map<string, Uint8Array>} */
    const files = new Map(Object.entries(starter.files).map(([n, t]) => [n, encoder.encode(t)]));
    const { width, height, rgb } = starter.picture;
    files.set('picture.png', encode({ width, height, data: rgb, channels: 3, depth: 8 }));
    return { commands: toolkit.commands(), starter: files };
  },
  // check's findings; for a project without errors its data set too, and the program that the
  // start screen lists for it (as `render` of the folder `name` lists it), and it is kept.
  /** @param {{ files: Map<string, Uint8Array>, name: string }} a */
  check({ files, name }) {
    const t = live();
    const p = t.open(files);
    if (!p.ok) {
      t.close(p);
      return { findings: p.findings, notes: p.notes, ok: false, image: null, program: null };
    }
    if (good) t.close(good);
    good = p;
    return { findings: p.findings, notes: p.notes, ok: true, image: t.image(p), program: t.startProgram(name) };
  },
  timeline: () => (good ? live().timeline(good) : null),
  image: () => (good ? live().image(good) : null),
  // The picture panel's: the picture with its palette's uses, and the entries of a region.
  picture: () => (good ? live().picture(good) : null),
  /** @param {{ region: import('../toolkit.mjs').Region }} a */
  region: ({ region }) => (good ? live().paletteRegion(good, region) : null),
  /** @param {{ target: 'mqi' | 'dos' | 'web', title: string, file?: string }} a */
  build: ({ target, title, file }) => (good ? live().build(good, target, { title, file }) : null),
};

function live() {
  if (!toolkit) throw new Error('the toolkit has not started');
  return toolkit;
}

/** @param {unknown} value @returns {Transferable[]} */
const transfers = (value) => (value instanceof Uint8Array ? [value.buffer]
  : value && typeof value === 'object' && 'image' in value && value.image instanceof Uint8Array ? [value.image.buffer] : []);

/** @type {Promise<unknown>} */
let queue = Promise.resolve();
self.onmessage = (e) => {
  const { id, op, ...args } = e.data;
  // In order: a check never overtakes the start.
  queue = queue.then(async () => {
    try {
      const result = await /** @type {any} */ (ops)[op](args);
      self.postMessage({ id, result }, { transfer: transfers(result) });
    } catch (err) {
      self.postMessage({ id, error: err instanceof Error ? err.message : String(err) });
    }
  });
};
