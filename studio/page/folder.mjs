// A project folder on the disk, where the browser gives the page one (the File System Access
// API): read under the zip reader's caps, and written back file by file, only the files whose
// bytes differ from the disk's. Each file goes through a writable stream, which the browser
// writes aside and puts in the file's place when it is closed: a write that fails is aborted
// and leaves the old file as it was. The handle is kept with the project (IndexedDB), and the
// browser asks the user again before the first write after a reload.
import { limits, safeName } from './zip.mjs';

/** The browser can open a folder to write back to. */
export const canPick = () => typeof (/** @type {any} */ (globalThis).showDirectoryPicker) === 'function';

/** @param {unknown} e */
const message = (e) => (e instanceof Error ? e.message : String(e));

/**
 * A folder the user picks, to read and write; null when the picker is cancelled.
 * @returns {Promise<FileSystemDirectoryHandle | null>}
 */
export async function pick() {
  try {
    return await /** @type {any} */ (globalThis).showDirectoryPicker({ id: 'marquee-project', mode: 'readwrite' });
  } catch (e) {
    if (e instanceof DOMException && e.name === 'AbortError') return null;
    throw e;
  }
}

/**
 * The files of folder `dir` by their names inside it; folders whose names start with a dot
 * (.git) are left out. Throws an Error saying what is wrong, and gives nothing, past the caps.
 * @param {FileSystemDirectoryHandle} dir @param {typeof limits} caps
 * @returns {Promise<Map<string, Uint8Array>>}
 */
export async function readFolder(dir, caps = limits) {
  /** @type {Map<string, Uint8Array>} */
  const files = new Map();
  let total = 0;
  /** @param {FileSystemDirectoryHandle} d @param {string} prefix */
  async function walk(d, prefix) {
    for await (const [name, h] of /** @type {any} */ (d).entries()) {
      if (h.kind === 'directory') {
        if (!name.startsWith('.')) await walk(h, `${prefix}${name}/`);
        continue;
      }
      if (files.size >= caps.files) throw new Error(`${dir.name}: holds more than ${caps.files} files; nothing was opened`);
      const file = await h.getFile();
      if (file.size > caps.fileBytes) throw new Error(`${dir.name}/${prefix}${name}: larger than ${caps.fileBytes >> 20} MiB; nothing was opened`);
      total += file.size;
      if (total > caps.totalBytes) throw new Error(`${dir.name}: larger than ${caps.totalBytes >> 20} MiB; nothing was opened`);
      files.set(prefix + name, new Uint8Array(await file.arrayBuffer()));
    }
  }
  await walk(dir, '');
  return files;
}

/**
 * Whether the page may write to `dir`; with `ask` (in a click) the browser asks the user.
 * @param {FileSystemDirectoryHandle} dir @param {boolean} ask
 */
export async function mayWrite(dir, ask) {
  const d = /** @type {any} */ (dir);
  const mode = { mode: 'readwrite' };
  if (!d.queryPermission) return true;
  if ((await d.queryPermission(mode)) === 'granted') return true;
  return ask && d.requestPermission ? (await d.requestPermission(mode)) === 'granted' : false;
}

/** @param {File} file @param {Uint8Array} bytes */
async function same(file, bytes) {
  if (file.size !== bytes.length) return false;
  const old = new Uint8Array(await file.arrayBuffer());
  for (let i = 0; i < old.length; ++i) if (old[i] !== bytes[i]) return false;
  return true;
}

/**
 * Writes `files` into `dir`, each whose bytes differ from the disk's (folders made as needed).
 * Names outside the folder (a project's "../picture.png") are left alone: the page cannot
 * reach them. A file that fails keeps its old bytes; the others are written all the same.
 * @param {FileSystemDirectoryHandle} dir @param {Map<string, Uint8Array>} files
 * @returns {Promise<{ written: string[], outside: string[], failed: { name: string, why: string }[] }>}
 */
export async function writeBack(dir, files) {
  /** @type {string[]} */ const written = [];
  /** @type {string[]} */ const outside = [];
  /** @type {{ name: string, why: string }[]} */ const failed = [];
  for (const [name, bytes] of [...files].sort(([a], [b]) => a.localeCompare(b))) {
    if (!safeName(name)) {
      outside.push(name);
      continue;
    }
    const parts = name.split('/');
    try {
      let d = dir;
      for (const part of parts.slice(0, -1)) d = await d.getDirectoryHandle(part, { create: true });
      const base = parts[parts.length - 1];
      /** @type {FileSystemFileHandle | null} */
      let handle = await d.getFileHandle(base).catch(() => null);
      if (handle && await same(await handle.getFile(), bytes)) continue;
      const made = !handle;
      handle ??= await d.getFileHandle(base, { create: true });
      const out = await /** @type {any} */ (handle).createWritable();
      try {
        await out.write(bytes);
        await out.close();
      } catch (e) {
        await out.abort().catch(() => {});
        // A file that was not there before is not left there empty.
        if (made) await d.removeEntry(base).catch(() => {});
        throw e;
      }
      written.push(name);
    } catch (e) {
      failed.push({ name, why: message(e) });
    }
  }
  return { written, outside, failed };
}
