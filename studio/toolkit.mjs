// The toolkit in the browser: open a project of named byte arrays, check it, time its text,
// build it, all by the wasm module that `marquee` is made of. No DOM, no timers: it runs in a
// page or a Worker alike, and in Node.
import { decode } from 'fast-png';
import { Gunzip } from 'fflate';
import { deflate } from 'pako/lib/deflate.js';

/**
 * @typedef {{ file: string, line: number, column: number, severity: 'error' | 'warning',
 *             message: string, text: string }} Finding
 *   One finding of `marquee check`; `text` is the line it prints ("file:line:column: error: ...").
 * @typedef {{ line: number, column: number, text: string, effect: string, pass: number,
 *             time: number }} TimelineCommand
 *   A command of the scroll text, with the frame-loop pass (0: not reached) and the virtual
 *   time in nanoseconds at which the intro runs it.
 * @typedef {{ commands: TimelineCommand[], reachedEnd: boolean, endPass: number,
 *             firstRead: number, endTime: number, file: string | null, table: string }} Timeline
 *   The first pass through the text; `file` is the scroll text's file, as findings name it
 *   (null where there is none); `table` is what `marquee check --timeline` prints.
 * @typedef {{ findings: Finding[], notes: string[], ok: boolean, handle: number }} Project
 *   A loaded project; `notes` are the importers' lines ("picture.png: 640x480, ...").
 * @typedef {Object<string, Uint8Array> | Map<string, Uint8Array>} Files
 *   A project's files by their names relative to intro.toml ("intro.toml", "fonts/a.psf").
 * @typedef {'mqi' | 'dos' | 'web'} Target
 *   What build makes: the data set image (.mqi), the DOS program (.EXE) or the web page.
 * @typedef {{ dos?: Uint8Array, web?: Uint8Array }} Templates
 *   The programs that builds start from, as `marquee build` finds them beside it: `dos`, the
 *   DOS program of the same build (dosintro.exe); `web`, the web page template of the same
 *   build (marquee_web.html).
 * @typedef {{ palette: Uint8Array, pixels: Uint8Array, uses: number[], useNames: string[] }} Picture
 *   The picture as the intro shows it: `palette` 256 entries of red, green, blue (0..63),
 *   `pixels` 320x200 entries, rows top to bottom; `uses[e]` the flags of what the intro does
 *   with entry e besides the picture, bit i named `useNames[i]` ("reserved", "set", "text",
 *   "cycle", "mask").
 * @typedef {{ x: number, y: number, width: number, height: number }} Region
 *   A rectangle of the picture, in its pixels.
 * @typedef {{ entries: { entry: number, pixels: number }[], lines: string[] }} RegionEntries
 *   The palette entries a region uses, most used first (the lower entry first among equals),
 *   and the listing that `marquee check --palette X,Y,W,H` prints of it.
 * @typedef {{ title?: string, file?: string }} BuildOptions
 *   `title`: the web page's title, which `marquee build` takes from the project folder's name
 *   ("intro" when not given); `file`: the web page's file name, which its start screen lists
 *   in 8.3 form with the page's size, as `marquee build -o FILE` lists it ("intro.html" when
 *   not given).
 */

/**
 * The samples of a PNG as the C++ side takes them (authoring/png.hpp, PngSamples): a header of
 * four 32-bit little-endian words (width, height, colour type, bit depth), the samples (one byte
 * each up to 8 bits, two big-endian at 16), the palette as RGB triples and the transparent
 * colour of a grey or RGB image as 16-bit little-endian values.
 * @param {Uint8Array} bytes
 * @returns {Uint8Array[]}
 */
function decodePng(bytes) {
  const interlaced = bytes.length > 28 && bytes[28] === 1;
  const png = decode(bytes, { checkCrc: true });
  const { width, height, depth, channels } = png;
  if (interlaced && depth < 8) {
    throw new Error('an interlaced PNG of fewer than 8 bits a sample is not read here; save it ' +
                    'without interlacing');
  }
  const colourType = png.palette ? 3 : [0, 0, 4, 2, 6][channels];
  const header = new Uint8Array(new Uint32Array([width, height, colourType, depth]).buffer);
  const count = width * height * channels;
  let samples;
  if (depth === 16) {
    samples = new Uint8Array(count * 2);
    for (let i = 0; i < count; i++) {
      samples[2 * i] = png.data[i] >> 8;
      samples[2 * i + 1] = png.data[i] & 0xff;
    }
  } else if (depth === 8) {
    samples = new Uint8Array(png.data.buffer, png.data.byteOffset, count);
  } else {
    // Rows of packed samples, each row starting on a byte.
    samples = new Uint8Array(count);
    const perRow = width * channels;
    const rowBytes = Math.ceil(perRow * depth / 8);
    const mask = (1 << depth) - 1;
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < perRow; x++) {
        const bit = x * depth;
        const byte = png.data[y * rowBytes + (bit >> 3)];
        samples[y * perRow + x] = (byte >> (8 - depth - (bit & 7))) & mask;
      }
    }
  }
  const palette = new Uint8Array((png.palette ?? []).flatMap((c) => [c[0], c[1], c[2]]));
  const transparent = colourType === 0 || colourType === 2
    ? new Uint8Array(new Uint16Array(png.transparency ?? []).buffer) : new Uint8Array(0);
  return [header, samples, palette, transparent];
}

/**
 * Every gzip member of `bytes` inflated, refused once past `limit` bytes.
 * @param {Uint8Array} bytes
 * @param {number} limit
 * @returns {Uint8Array[]}
 */
function gunzip(bytes, limit) {
  /** @type {Uint8Array[]} */
  const chunks = [];
  let size = 0;
  let over = false;
  const stream = new Gunzip((chunk) => {
    size += chunk.length;
    if (size > limit) over = true;
    else chunks.push(chunk);
  });
  try {
    for (let at = 0; at < bytes.length && !over; at += 65536) {
      stream.push(bytes.subarray(at, at + 65536), at + 65536 >= bytes.length);
    }
  } catch (e) {
    if (!over) throw new Error('cannot read: ' + (e instanceof Error ? e.message : String(e)));
  }
  if (over) throw new Error(`inflated, the file is larger than ${limit / 1048576} MiB`);
  const out = new Uint8Array(size);
  let at = 0;
  for (const c of chunks) { out.set(c, at); at += c.length; }
  return [out];
}

/**
 * Starts the toolkit.
 * @param {(module: object) => Promise<any>} runtime The factory of marquee_toolkit.js.
 * @param {Uint8Array | ArrayBuffer} wasm The bytes of marquee_toolkit.wasm.
 * @param {Templates} [templates]
 */
export async function load(runtime, wasm, templates = {}) {
  const m = await runtime({ host: { decodePng, gunzip }, wasmBinary: wasm });
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  /** @param {number} b @returns {Uint8Array | null} */
  const take = (b) => {
    if (!b) return null;
    const at = m._toolkit_bytes_data(b);
    const out = m.HEAPU8.slice(at, at + m._toolkit_bytes_size(b));
    m._toolkit_bytes_free(b);
    return out;
  };
  /** @param {number} b */
  const json = (b) => {
    const bytes = take(b);
    return bytes && JSON.parse(decoder.decode(bytes));
  };
  /** @param {Uint8Array} bytes @returns {number} */
  const copyIn = (bytes) => {
    const at = m._malloc(Math.max(1, bytes.length));
    m.HEAPU8.set(bytes, at);
    return at;
  };
  /** @param {Project} p */
  const live = (p) => {
    if (!p.handle) throw new Error('the project is closed');
    return p.handle;
  };

  return {
    /**
     * Loads a project: every file it names is taken from `files`; one that is not there is a
     * finding at the line that names it, as on the command line.
     * @param {Files} files
     * @returns {Project}
     */
    open(files) {
      const set = m._toolkit_files_new();
      const entries = files instanceof Map ? [...files] : Object.entries(files);
      for (const [name, bytes] of entries) {
        const n = copyIn(encoder.encode(name + '\0'));
        const b = copyIn(bytes);
        m._toolkit_files_add(set, n, b, bytes.length);
        m._free(n);
        m._free(b);
      }
      const handle = m._toolkit_open(set);
      m._toolkit_files_free(set);
      return {
        handle,
        findings: json(m._toolkit_findings(handle)),
        notes: json(m._toolkit_notes(handle)),
        ok: m._toolkit_ok(handle) === 1,
      };
    },
    /** @param {Project} p @returns {Finding[]} */
    check(p) {
      live(p);
      return p.findings;
    },
    /**
     * The timeline of a project without errors; null when it has errors.
     * @param {Project} p @returns {Timeline | null}
     */
    timeline(p) {
      return json(m._toolkit_timeline(live(p)));
    },
    /**
     * The file `marquee build` writes, or null for a project with errors.
     * @param {Project} p @param {Target} target @param {BuildOptions} [options]
     * @returns {Uint8Array | null}
     */
    build(p, target, options = {}) {
      if (target === 'mqi') return take(m._toolkit_build_image(live(p)));
      if (target === 'dos') {
        if (!templates.dos) throw new Error('build: no DOS program was handed to load()');
        const program = copyIn(templates.dos);
        const error = m._malloc(4);
        const built = m._toolkit_build_dos(live(p), program, templates.dos.length, error);
        const why = m.HEAPU32[error >> 2];
        m._free(program);
        m._free(error);
        if (why) throw new Error(decoder.decode(take(why) ?? undefined));
        return take(built);
      }
      if (target === 'web') {
        if (!templates.web) throw new Error('build: no web page template was handed to load()');
        const record = take(m._toolkit_image(live(p)));
        if (!record) return null;
        // The zlib stream that `marquee build` writes (compress2 at level 9: window 15 bits,
        // memory level 8, the default strategy); this deflate gives zlib's bytes.
        const packed = deflate(record, { level: 9, windowBits: 15, memLevel: 8 });
        const page = copyIn(templates.web);
        const data = copyIn(packed);
        const title = copyIn(encoder.encode((options.title ?? 'intro') + '\0'));
        const file = copyIn(encoder.encode((options.file ?? 'intro.html') + '\0'));
        const error = m._malloc(4);
        const built = m._toolkit_build_web(live(p), page, templates.web.length, data,
                                           packed.length, title, file, error);
        const why = m.HEAPU32[error >> 2];
        for (const at of [page, data, title, file, error]) m._free(at);
        if (why) throw new Error(decoder.decode(take(why) ?? undefined));
        return take(built);
      }
      throw new Error(`build: no target "${target}" in this toolkit`);
    },
    /**
     * The picture of a project without errors, with what the intro does with each palette
     * entry; null when it has errors.
     * @param {Project} p @returns {Picture | null}
     */
    picture(p) {
      const bytes = take(m._toolkit_picture(live(p)));
      if (!bytes) return null;
      const { names, uses } = json(m._toolkit_palette_uses(p.handle));
      return { palette: bytes.subarray(0, 768), pixels: bytes.subarray(768), uses, useNames: names };
    },
    /**
     * The palette entries that `region` of the picture uses, as `marquee check --palette`
     * lists them; null when the project has errors. A region not inside the 320x200 picture
     * throws, saying why as `check` does.
     * @param {Project} p @param {Region} region @returns {RegionEntries | null}
     */
    paletteRegion(p, { x, y, width, height }) {
      const r = json(m._toolkit_palette_region(live(p), x, y, width, height));
      if (r && 'error' in r) throw new Error(r.error);
      return r;
    },
    /**
     * The data set record (102 665 bytes) that the preview runs, or null with errors.
     * @param {Project} p @returns {Uint8Array | null}
     */
    image(p) {
      return take(m._toolkit_image(live(p)));
    },
    /**
     * The command language's table (studio/command_table.cpp): each command's group and
     * command letter, what it does (`help`, a sentence) and its arguments' names and ranges, as
     * the reader and `check` take them.
     * @returns {{ group: string, letter: string, help: string, more: string | null,
     *             arguments: { what: string | null, lo: number | null, hi: number | null }[] }[]}
     */
    commands() {
      return json(m._toolkit_commands());
    },
    /**
     * The starter project of `marquee new` (studio/starter.cpp): its text files by name, and
     * its picture's pixels (RGB, rows top to bottom).
     * @returns {{ files: Object<string, string>, picture: { width: number, height: number, rgb: Uint8Array } }}
     */
    starter() {
      const files = json(m._toolkit_starter_files());
      const bytes = /** @type {Uint8Array} */ (take(m._toolkit_starter_picture()));
      const words = new DataView(bytes.buffer, bytes.byteOffset, 8);
      return { files, picture: { width: words.getUint32(0, true), height: words.getUint32(4, true), rgb: bytes.subarray(8) } };
    },
    /**
     * The program that the preview's start screen lists for the project `name` (its folder's
     * name), as `marquee render` and `play` of that folder list it: the DOS program that
     * `build` makes of it, with the size of the DOS program handed to `load`.
     * @param {string} name
     * @returns {{ name: string, size: number }}
     */
    startProgram(name) {
      const n = copyIn(encoder.encode(name + '\0'));
      try {
        return json(m._toolkit_start_program(n, templates.dos ? templates.dos.length : 0));
      } finally {
        m._free(n);
      }
    },
    /** Frees the project. @param {Project} p */
    close(p) {
      if (p.handle) m._toolkit_close(p.handle);
      p.handle = 0;
    },
  };
}
