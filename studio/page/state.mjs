// The studio's one state: the project's files, the file open in the editor and its selection,
// the preview's position and the findings. It changes only by transactions (apply); the panels
// read it and send transactions, none keeps a copy of its own.

/**
 * @typedef {{ file: string, line: number, column: number, severity: string, message: string,
 *             text: string }} Finding
 * @typedef {{ name: string, files: Map<string, Uint8Array>, open: string,
 *             selection: { anchor: number, head: number }, revision: number,
 *             findings: Finding[], checked: number, good: number,
 *             preview: { mode: 'play' | 'pause', refresh: number, exit: number | null },
 *             notice: string, folder: FileSystemDirectoryHandle | null, unsaved: string[] }} State
 *   `revision` counts the changes to the files; `checked` is the revision that `findings`
 *   belong to and `good` the last revision without errors (what the preview plays, 0: none).
 *   `notice` is the last refusal (a zip that is not taken, a file too large), shown until the
 *   next change. `preview.exit` is the return code of a run that a key ended (null while it
 *   runs). `folder` is the folder the project was opened from or saved to, where the browser
 *   can write to one (null: none), and `unsaved` the files changed since it was read or
 *   written, sorted.
 */

import { safeName } from './zip.mjs';

const encoder = new TextEncoder();

/** @returns {State} */
export function initial() {
  return {
    name: '', files: new Map(), open: '', selection: { anchor: 0, head: 0 }, revision: 0,
    findings: [], checked: 0, good: 0, preview: { mode: 'play', refresh: 0, exit: null }, notice: '',
    folder: null, unsaved: [],
  };
}

/** The files a project is edited by, in the order the editor offers them. */
export const textFiles = (/** @type {State} */ s) =>
  [...s.files.keys()].filter((n) => /\.(toml|txt|mml)$/i.test(n) && !n.startsWith('../')).sort(
    (a, b) => Number(b === 'intro.toml') - Number(a === 'intro.toml') || a.localeCompare(b));

/**
 * The state after transaction `t`. A state is never changed in place.
 * @param {State} s
 * @param {{ type: string, [key: string]: any }} t
 * @returns {State}
 */
export function apply(s, t) {
  switch (t.type) {
    case 'open': {
      // A whole project replaces the one open; it needs its intro.toml.
      if (!t.files.has('intro.toml')) return { ...s, notice: `${t.name}: holds no intro.toml; the open project stays` };
      const files = new Map(t.files);
      const first = files.has('scroll_text.txt') ? 'scroll_text.txt' : 'intro.toml';
      return { ...initial(), name: t.name, files, open: t.open && files.has(t.open) ? t.open : first,
               revision: s.revision + 1, folder: t.folder ?? null,
               unsaved: t.folder ? (t.unsaved ?? []).filter((/** @type {string} */ n) => files.has(n)).sort() : [] };
    }
    case 'edit': {
      // The text of one file, as the editor holds it.
      const files = new Map(s.files);
      files.set(t.file, encoder.encode(t.text));
      return { ...s, files, revision: s.revision + 1, notice: '', unsaved: changed(s, [t.file]) };
    }
    case 'put': {
      // Files dropped on the page or on a file's place: added or replaced, the rest kept.
      const files = new Map(s.files);
      for (const [name, bytes] of t.files) files.set(name, bytes);
      return { ...s, files, revision: s.revision + 1, notice: '', unsaved: changed(s, t.files.map((/** @type {[string, Uint8Array]} */ [n]) => n)) };
    }
    case 'show':
      if (!s.files.has(t.file)) return s;
      return { ...s, open: t.file, selection: { anchor: 0, head: 0 } };
    case 'select':
      return { ...s, selection: { anchor: t.anchor, head: t.head } };
    case 'checked': {
      // The findings of a revision; those of an older one than already shown are dropped.
      if (t.revision < s.checked || t.revision > s.revision) return s;
      const good = t.ok ? t.revision : s.good;
      const preview = t.ok && t.revision !== s.good ? { ...s.preview, refresh: 0, exit: null } : s.preview;
      return { ...s, findings: t.findings, checked: t.revision, good, preview };
    }
    case 'refuse':
      return { ...s, notice: t.notice };
    case 'preview':
      return { ...s, preview: { mode: t.mode ?? s.preview.mode, refresh: t.refresh ?? s.preview.refresh,
                                exit: 'exit' in t ? t.exit : s.preview.exit } };
    case 'folder':
      // The folder the project is saved to from now on: nothing of it is there yet.
      return { ...s, folder: t.folder, unsaved: [...s.files.keys()].filter(safeName).sort() };
    case 'saved': {
      // The files of `t.files` (the project as it was sent) that the folder now holds, by
      // `t.kept` (their names); a file changed since it was sent stays unsaved.
      const kept = new Set(t.kept);
      return { ...s, unsaved: s.unsaved.filter((n) => !(kept.has(n) && s.files.get(n) === t.files.get(n))) };
    }
    default:
      throw new Error(`no transaction "${t.type}"`);
  }
}

/**
 * The unsaved names after a change to `names`: those of them that a folder can hold, where
 * there is one.
 * @param {State} s @param {string[]} names
 */
const changed = (s, names) => (s.folder ? [...new Set([...s.unsaved, ...names.filter(safeName)])].sort() : s.unsaved);

/** Errors and warnings of the last check, as the status line counts them. */
export function counts(/** @type {State} */ s) {
  const errors = s.findings.filter((f) => f.severity === 'error').length;
  return { errors, warnings: s.findings.length - errors, stale: s.checked !== s.revision };
}
