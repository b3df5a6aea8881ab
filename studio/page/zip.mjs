// A project as a zip: read with caps on what it may hold (a refusal names what was wrong and
// nothing is taken), and written with fixed times, so that the same project gives the same
// bytes.
import { Unzip, UnzipInflate, zipSync } from 'fflate';

/** The caps of a zip's contents; a file as large as the native reader's cap. */
export const limits = { files: 1000, fileBytes: 64 << 20, totalBytes: 128 << 20 };

/** A name a project may hold: relative, of plain parts, no backslash, no drive. */
export function safeName(/** @type {string} */ name) {
  if (name === '' || name.startsWith('/') || name.includes('\\') || /^[a-zA-Z]:/.test(name)) return false;
  return name.split('/').every((part, i, all) => part !== '..' && part !== '.' &&
    (part !== '' || i === all.length - 1));
}

/**
 * The files of a zip by their names, with the folder they all share (a project zipped with
 * its folder) taken off. Throws an Error saying what is wrong, and gives nothing, for a zip
 * with a name outside the project, too many files, a file or a whole past the caps (counted as
 * it inflates, not by what the zip claims), or one that is no zip.
 * @param {Uint8Array} bytes
 * @param {string} what the zip's name, for the message
 * @param {typeof limits} caps
 * @returns {Map<string, Uint8Array>}
 */
export function readZip(bytes, what, caps = limits) {
  if (bytes.length < 22 || bytes[0] !== 0x50 || bytes[1] !== 0x4b) throw new Error(`${what}: is not a zip file`);
  /** @type {Map<string, Uint8Array>} */
  const files = new Map();
  let total = 0;
  let count = 0;
  /** @type {string | null} */
  let refused = null;
  const unzip = new Unzip((file) => {
    if (refused) return;
    if (file.name.endsWith('/')) return;  // a folder entry
    if (!safeName(file.name)) {
      refused = `${what}: holds "${file.name}", a name outside the project; nothing was opened`;
      return;
    }
    if (++count > caps.files) {
      refused = `${what}: holds more than ${caps.files} files; nothing was opened`;
      return;
    }
    /** @type {Uint8Array[]} */
    const chunks = [];
    let size = 0;
    file.ondata = (err, chunk, final) => {
      if (refused) return;
      if (err) {
        refused = `${what}: ${file.name}: cannot be read (${err.message}); nothing was opened`;
        return;
      }
      size += chunk.length;
      total += chunk.length;
      if (size > caps.fileBytes) {
        refused = `${what}: ${file.name}: larger than ${caps.fileBytes >> 20} MiB inflated; nothing was opened`;
      } else if (total > caps.totalBytes) {
        refused = `${what}: larger than ${caps.totalBytes >> 20} MiB inflated; nothing was opened`;
      }
      if (refused) { file.terminate(); return; }
      chunks.push(chunk);
      if (final) {
        const out = new Uint8Array(size);
        let at = 0;
        for (const c of chunks) { out.set(c, at); at += c.length; }
        files.set(file.name, out);
      }
    };
    try {
      file.start();
    } catch (e) {
      refused = `${what}: ${file.name}: ${e instanceof Error ? e.message : e}; nothing was opened`;
    }
  });
  unzip.register(UnzipInflate);
  try {
    for (let at = 0; at < bytes.length && !refused; at += 65536) {
      unzip.push(bytes.subarray(at, at + 65536), at + 65536 >= bytes.length);
    }
  } catch (e) {
    if (!refused) refused = `${what}: cannot be read as a zip (${e instanceof Error ? e.message : e}); nothing was opened`;
  }
  if (!refused && files.size < count) refused = `${what}: is cut short; nothing was opened`;
  if (refused) throw new Error(refused);
  if (files.size === 0) throw new Error(`${what}: holds no files`);
  // One folder around everything: its name is the project's.
  const names = [...files.keys()];
  const top = names[0].split('/')[0];
  if (names.every((n) => n.startsWith(top + '/')) && !files.has('intro.toml')) {
    return new Map([...files].map(([n, b]) => [n.slice(top.length + 1), b]));
  }
  return files;
}

/**
 * The zip of a project's files, each under `folder/`, with a fixed time.
 * @param {Map<string, Uint8Array>} files
 * @param {string} folder
 */
export function writeZip(files, folder) {
  /** @type {Record<string, [Uint8Array, { mtime: Date }]>} */
  const entries = {};
  const mtime = new Date(1980, 0, 1);
  for (const [name, bytes] of [...files].sort(([a], [b]) => (a < b ? -1 : 1))) {
    if (!safeName(name)) throw new Error(`${name}: lies outside the project folder; a zip holds only what is inside it`);
    entries[`${folder}/${name}`] = [bytes, { mtime }];
  }
  return zipSync(entries, { level: 9 });
}
