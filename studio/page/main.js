// The studio page: wires the state (state.mjs) to the toolkit, the editor, the preview, the
// timeline, the exports and the browser's storage. Every change goes through dispatch(); the
// panels are drawn from the state.
import { createEditor } from './editor.js';
import { canPick, mayWrite, pick, readFolder, writeBack } from './folder.mjs';
import { createPicturePanel } from './picture.js';
import { createPreview } from './preview.js';
import { webTemplate } from './web_template.js';
import { apply, counts, initial, textFiles } from './state.mjs';
import { createTimeline, refreshAt } from './timeline.js';
import { addMaskRegion } from './toml_edit.mjs';
import { limits, readZip, writeZip } from './zip.mjs';

/** @param {string} id */
const $ = (id) => /** @type {HTMLElement} */ (document.getElementById(id));
const decoder = new TextDecoder();
const maxFileBytes = 64 << 20;  // as the native reader's cap

/** @param {string} text */
const fromBase64 = (text) => Uint8Array.from(atob(text.trim()), (c) => c.charCodeAt(0));
// The web host's wasm, deflated, as base64 (the web page template holds the same text).
async function webWasm() {
  const stream = new Blob([fromBase64($('web-wasm').textContent ?? '')]).stream().pipeThrough(new DecompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}
/** The parts the page carries packed, as boot.js unpacked them (carried.js). @type {Map<string, Uint8Array<ArrayBuffer>>} */
const carried = /** @type {any} */ (globalThis).marqueeCarried ?? new Map();

// The examples: each file's part in `carried`.
/** @type {Record<string, { name: string, files: Record<string, string> }>} */
const projects = JSON.parse($('projects').textContent ?? '{}');
/** @type {Map<string, Uint8Array>} */
let starterFiles = new Map();

// The toolkit in its Worker (worker.js, a script of the page): call(op, arguments) answers.
const workerUrl = URL.createObjectURL(new Blob([carried.get('worker') ?? ''], { type: 'text/javascript' }));
const worker = new Worker(workerUrl);
let calls = 0;
/** @type {Map<number, { resolve: (v: any) => void, reject: (e: Error) => void }>} */
const waiting = new Map();
worker.onmessage = (/** @type {MessageEvent} */ e) => {
  const w = waiting.get(e.data.id);
  waiting.delete(e.data.id);
  if (!w) return;
  if ('error' in e.data) w.reject(new Error(e.data.error));
  else w.resolve(e.data.result);
};
/** @param {string} op @param {object} [args] @returns {Promise<any>} */
const call = (op, args = {}) => new Promise((resolve, reject) => {
  const id = ++calls;
  waiting.set(id, { resolve, reject });
  worker.postMessage({ id, op, ...args });
});
/** @param {string} key */
const projectFiles = (key) => (key === 'starter' ? new Map(starterFiles)
  : new Map(Object.entries(projects[key].files).map(([n, part]) => [n, (carried.get(part) ?? new Uint8Array()).slice()])));

// --- Storage: the project in IndexedDB between visits ----------------------------------
const store = {
  /** @type {Promise<IDBDatabase> | null} */ db: null,
  open() {
    this.db ??= new Promise((resolve, reject) => {
      const r = indexedDB.open('marquee-studio', 1);
      r.onupgradeneeded = () => r.result.createObjectStore('work');
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
    return this.db;
  },
  /**
   * The project, with the folder it is saved to where the browser keeps such a handle.
   * @param {string} name @param {Map<string, Uint8Array>} files @param {FileSystemDirectoryHandle | null} folder
   * @param {string[]} unsaved the files the folder does not hold as they are
   */
  async save(name, files, folder, unsaved) {
    const db = await this.open();
    const put = (/** @type {object} */ record) => new Promise((resolve, reject) => {
      const t = db.transaction('work', 'readwrite');
      t.objectStore('work').put(record, 'project');
      t.oncomplete = resolve;
      t.onerror = t.onabort = () => reject(t.error);
    });
    try {
      await put({ name, files: [...files], folder, unsaved });
    } catch (e) {
      if (!(folder && e instanceof DOMException && e.name === 'DataCloneError')) throw e;
      await put({ name, files: [...files], folder: null });
    }
  },
  /** @returns {Promise<{ name: string, files: [string, Uint8Array][], folder?: FileSystemDirectoryHandle | null, unsaved?: string[] } | undefined>} */
  async load() {
    const db = await this.open();
    return new Promise((resolve, reject) => {
      const r = db.transaction('work').objectStore('work').get('project');
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
  },
};

async function main() {
  const flags = new Set(location.hash.slice(1).split(/[#,&]/).filter((f) => f));
  const web = await webWasm();
  const toolkitWasm = carried.get('toolkit-wasm');
  if (!toolkitWasm) throw new Error('the page holds no toolkit');
  const dos = carried.get('dos-program') ?? null;
  const template = webTemplate(carried.get('web-template'), JSON.parse($('carried').dataset.templatePieces ?? '[]'), (id) => $(id).textContent ?? '');
  // The starter project comes from the toolkit, made by the same code as `marquee new`'s.
  const { commands, starter } = await call('init', { wasm: toolkitWasm, dos, web: template });
  URL.revokeObjectURL(workerUrl);  // the Worker has loaded it
  starterFiles = starter;
  projects.starter = { name: 'The starter project', files: {} };
  const preview = createPreview({
    canvas: /** @type {HTMLCanvasElement} */ ($('screen')),
    // @ts-ignore: the web host's runtime, a script of the page
    runtime: MarqueeRuntime,
    wasm: await WebAssembly.compile(web),
    worklet: $('worklet').textContent ?? '',
    onRefresh: (index) => {
      refreshShown = index;
      showMoment();
      if (starting) { starting = false; times.shown = performance.now(); }
    },
    onExit: (code) => dispatch({ type: 'preview', exit: code }),
  });
  let refreshShown = 0;
  // The refresh shown and the timeline's mark, drawn once a frame at most and only when a
  // refresh, the timeline or the run's end changed: a paused studio draws nothing.
  let momentDue = false;
  function showMoment() {
    if (momentDue) return;
    momentDue = true;
    const draw = () => {
      momentDue = false;
      const label = $('refresh');
      const text = `refresh ${refreshShown}`;
      if (label.textContent !== text) label.textContent = text;
      timeline.follow(state.preview.exit === null ? refreshShown : -1);
    };
    if (document.hidden) setTimeout(draw, 500); else requestAnimationFrame(draw);
  }
  let starting = false;  // a run was started and has shown no refresh yet

  let state = initial();
  let good = false;   // the worker holds a project without errors: what plays and exports build
  let goodRevision = 0;
  let checking = false;  // a check is with the worker
  let again = false;     // and the files changed since it was sent
  let checkTimer = 0;
  let saveTimer = 0;
  let timelineTimer = 0;
  // When the last change was made, checked, and its run started and showed its first refresh.
  const times = { changed: 0, checked: 0, played: 0, shown: 0 };

  const editor = createEditor({
    parent: $('editor'),
    commands,
    onChange: (text) => dispatch({ type: 'edit', file: editor.file, text }),
    onSelect: (anchor, head) => { state = apply(state, { type: 'select', anchor, head }); },
    where: (line, column, text) => (editor.file === scrollFile() ? timeline.where(line, column, text) : null),
  });
  // The scroll text: the file that the last timeline names; before the first one, the starter's
  // name or the first text file that is neither intro.toml nor a tune.
  /** @type {string | null} */
  let timedFile = null;
  const scrollFile = () => timedFile ?? (state.files.has('scroll_text.txt') ? 'scroll_text.txt'
    : textFiles(state).find((n) => !n.endsWith('.toml') && !n.endsWith('.mml')) ?? state.open);
  /** The command acting at the preview's moment, marked in the text. @param {import('../toolkit.mjs').TimelineCommand | null} c */
  const markText = (c) => {
    if (c && editor.file === scrollFile()) editor.mark(c.line, c.column, c.text.length);
    else editor.mark(0, 0, 0);
  };
  const timeline = createTimeline({
    list: $('timeline'),
    label: $('timeline-now'),
    onPick: (c) => {
      const file = scrollFile();
      if (file !== state.open) dispatch({ type: 'show', file });
      editor.goTo(c.line, c.column);
      // The first refresh at or after the moment the command acts.
      if (c.pass) seek(refreshAt(c.time));
    },
    onMark: markText,
  });

  // The picture with its palette; a region kept in front of the text is an edit of intro.toml
  // in the editor, so that undo takes it back.
  const picture = createPicturePanel({
    parent: $('picture'),
    call,
    onKeep: (r) => editToml((text) => addMaskRegion(text, [r.x, r.y, r.width, r.height])),
  });
  /** @param {(text: string) => import('./toml_edit.mjs').Change} edit */
  function editToml(edit) {
    if (!state.files.has('intro.toml')) return notice('the project has no intro.toml');
    if (state.open !== 'intro.toml') dispatch({ type: 'show', file: 'intro.toml' });
    try {
      const change = edit(editor.view.state.doc.toString());
      editor.view.dispatch({ changes: change, selection: { anchor: change.from + change.insert.length }, scrollIntoView: true });
    } catch (e) {
      notice(e instanceof Error ? e.message : String(e));
    }
  }

  /** @param {{ type: string, [key: string]: any }} t */
  function dispatch(t) {
    const before = state;
    state = apply(state, t);
    if (state.revision !== before.revision) {
      times.changed = performance.now();
      clearTimeout(checkTimer);
      checkTimer = window.setTimeout(check, t.type === 'edit' ? 40 : 0);
      clearTimeout(saveTimer);
      saveTimer = window.setTimeout(save, 300);
    } else if (state.folder !== before.folder || state.unsaved !== before.unsaved) {
      saveTimer = window.setTimeout(save, 0);
    }
    render(before, t.type === 'open');
  }

  // check's findings for the files as they stand; a clean project plays from its start. One
  // check at a time: changes made meanwhile are checked when it answers.
  /** The program that the preview's start screen lists for the last good project. */
  /** @type {{ name: string, size: number } | undefined} */
  let program;
  async function check() {
    if (checking) {
      again = true;
      return;
    }
    checking = true;
    const revision = state.revision;
    try {
      const r = await call('check', { files: state.files, name: state.name });
      // Before the transaction, so that the view it draws enables the exports.
      if (r.ok) {
        good = true;
        goodRevision = revision;
      }
      dispatch({ type: 'checked', revision, findings: r.findings, ok: r.ok });
      times.checked = performance.now();
      if (r.ok) {
        starting = true;
        program = r.program;
        preview.play(r.image, 0, program).then(() => { times.played = performance.now(); }, (e) => notice(String(e)));
        showNotes(r.notes);
        picture.refresh().catch((e) => notice(`the picture: ${e instanceof Error ? e.message : e}`));
        // The timeline runs a pass of the text headless: once the typing has paused.
        clearTimeout(timelineTimer);
        timelineTimer = window.setTimeout(() => { if (goodRevision === revision) showTimeline(); }, 250);
      }
    } catch (e) {
      notice(`the check failed: ${e instanceof Error ? e.message : e}`);
    } finally {
      checking = false;
    }
    if (again) {
      again = false;
      check();
    }
  }

  async function save() {
    try {
      await store.save(state.name, state.files, state.folder, state.unsaved);
    } catch (e) {
      // The quota reached, or storage refused: the work stays open here, and is said to be unsaved.
      dispatch({ type: 'refuse', notice: `not kept in this browser: ${e instanceof Error ? e.message : e}` });
    }
  }

  /** @param {string} text */
  const notice = (text) => dispatch({ type: 'refuse', notice: text });

  // --- Drawing the panels from the state --------------------------------------------------
  /** @param {import('./state.mjs').State} before @param {boolean} opened */
  function render(before, opened) {
    if (state.files !== before.files || state.open !== before.open) {
      const tabs = $('tabs');
      tabs.replaceChildren(...textFiles(state).map((name) => {
        const b = document.createElement('button');
        b.textContent = name;
        b.setAttribute('aria-pressed', String(name === state.open));
        b.onclick = () => dispatch({ type: 'show', file: name });
        return b;
      }));
      $('files').replaceChildren(...[...state.files].sort(([a], [b]) => a.localeCompare(b)).map(([name, bytes]) => {
        const li = document.createElement('li');
        li.dataset.file = name;
        const size = document.createElement('span');
        size.className = 'size';
        size.textContent = bytes.length >= 10240 ? `${Math.round(bytes.length / 1024)} KB` : `${bytes.length} B`;
        li.append(Object.assign(document.createElement('span'), { textContent: name }), size);
        // A file dropped here takes this file's place, under its name.
        li.ondragover = (e) => { e.preventDefault(); li.classList.add('target'); };
        li.ondragleave = () => li.classList.remove('target');
        li.ondrop = (e) => {
          e.preventDefault();
          e.stopPropagation();
          li.classList.remove('target');
          document.body.classList.remove('dragging');
          const dropped = [...(e.dataTransfer?.files ?? [])];
          if (dropped.length !== 1) return notice(`${name}: drop one file to take its place`);
          take(dropped, name);
        };
        return li;
      }));
    }
    if (opened || state.open !== editor.file) {
      editor.show(state.open, decoder.decode(state.files.get(state.open) ?? new Uint8Array()));
      markText(timeline.acting);
    }
    if (state.findings !== before.findings || state.open !== before.open) {
      editor.findings(state.findings.filter((f) => f.file === state.open && f.line > 0));
      $('findings').replaceChildren(...state.findings.map((f) => {
        const li = document.createElement('li');
        li.className = f.severity;
        li.textContent = f.text;
        li.onclick = () => {
          if (f.file !== state.open) dispatch({ type: 'show', file: f.file });
          if (f.line) editor.goTo(f.line, f.column);
        };
        return li;
      }));
    }
    const c = counts(state);
    const status = $('status');
    status.className = c.errors ? 'broken' : '';
    status.textContent = c.errors
      ? `${c.errors} error${c.errors > 1 ? 's' : ''}${c.warnings ? `, ${c.warnings} warning${c.warnings > 1 ? 's' : ''}` : ''}: ` +
        (state.good ? 'the preview plays the last version without errors' : 'nothing to play yet')
      : c.warnings ? `no errors, ${c.warnings} warning${c.warnings > 1 ? 's' : ''}` : state.checked ? 'no errors' : '';
    $('notice').textContent = state.notice;
    $('play').textContent = state.preview.mode === 'pause' ? 'Play' : 'Pause';
    /** @type {HTMLButtonElement} */ ($('step')).disabled = state.preview.mode !== 'pause';
    for (const id of ['export-mqi', 'export-dos', 'export-web']) {
      /** @type {HTMLButtonElement} */ ($(id)).disabled = !good;
    }
    /** @type {HTMLButtonElement} */ ($('export-dos')).disabled = !good || !dos;
    /** @type {HTMLButtonElement} */ ($('export-web')).disabled = !good || !web;
    if (state.revision !== before.revision) $('saved').textContent = '';
    const ended = state.preview.exit;
    $('ended').hidden = ended === null;
    showMoment();
    $('ended-text').textContent = ended === null ? '' : `A key ended the intro (return code ${ended}).`;
    $('save').textContent = state.folder ? `Save to ${state.folder.name}${state.unsaved.length ? ` (${state.unsaved.length} changed)` : ''}`
      : canPick() ? 'Save to a folder…' : 'Kept in this browser: save a .zip';
    $('save').title = state.unsaved.length ? `not saved yet: ${state.unsaved.join(', ')}` : '';
  }

  /** @param {string[]} notes */
  function showNotes(notes) {
    $('notes').replaceChildren(...notes.map((n) => Object.assign(document.createElement('li'), { textContent: n })));
  }

  async function showTimeline() {
    /** @type {import('../toolkit.mjs').Timeline | null} */
    const t = await call('timeline');
    if (t) { timedFile = t.file; timeline.show(t); showMoment(); }
  }

  // The preview from refresh `index` of the last good project (the virtual PC runs headless up
  // to it), in the mode it is in.
  /** @param {number} index */
  async function seek(index) {
    if (!good) return;
    // The run on show stops now, not once the Worker (perhaps busy timing the text) answers.
    preview.stop();
    const image = await call('image');
    if (!image) return;
    dispatch({ type: 'preview', refresh: index });
    starting = true;
    preview.play(image, index, program).catch((e) => notice(String(e)));
  }

  // --- Opening --------------------------------------------------------------------------
  const openSelect = /** @type {HTMLSelectElement} */ ($('open'));
  for (const [key, p] of Object.entries(projects)) {
    openSelect.append(Object.assign(document.createElement('option'), { value: key, textContent: p.name }));
  }
  openSelect.onchange = () => {
    const key = openSelect.value;
    openSelect.value = '';
    if (key) dispatch({ type: 'open', name: key, files: projectFiles(key) });
  };

  /** @param {File[]} list @param {string} [place] the file it replaces, under that name */
  async function take(list, place) {
    const big = list.find((f) => f.size > maxFileBytes);
    if (big) return notice(`${big.name}: ${(big.size / 1048576).toFixed(0)} MiB, larger than ${maxFileBytes >> 20} MiB; nothing was taken`);
    if (place) {
      dispatch({ type: 'put', files: [[place, new Uint8Array(await list[0].arrayBuffer())]] });
      return;
    }
    if (list.length === 1 && /\.zip$/i.test(list[0].name)) {
      try {
        const files = readZip(new Uint8Array(await list[0].arrayBuffer()), list[0].name);
        dispatch({ type: 'open', name: list[0].name.replace(/\.zip$/i, ''), files });
      } catch (e) {
        notice(e instanceof Error ? e.message : String(e));
      }
      return;
    }
    /** @type {[string, Uint8Array][]} */
    const files = [];
    for (const f of list) files.push([f.name, new Uint8Array(await f.arrayBuffer())]);
    if (files.some(([n]) => n === 'intro.toml')) dispatch({ type: 'open', name: state.name || 'project', files: new Map(files) });
    else dispatch({ type: 'put', files });
  }
  // A project folder: its files by their names inside it, under the zip reader's caps.
  const folderInput = /** @type {HTMLInputElement} */ ($('folder'));
  // Where the browser can write to a folder, "Open folder" opens one to save back to.
  folderInput.addEventListener('click', async (e) => {
    if (!canPick()) return;
    e.preventDefault();
    try {
      const dir = await pick();
      if (dir) dispatch({ type: 'open', name: dir.name, files: await readFolder(dir), folder: dir });
    } catch (err) {
      notice(err instanceof Error ? err.message : String(err));
    }
  });
  folderInput.onchange = async () => {
    const list = [...(folderInput.files ?? [])];
    folderInput.value = '';
    if (list.length === 0) return;
    const folder = list[0].webkitRelativePath.split('/')[0] || 'project';
    if (list.length > limits.files) return notice(`${folder}: holds more than ${limits.files} files; nothing was opened`);
    const total = list.reduce((n, f) => n + f.size, 0);
    const big = list.find((f) => f.size > limits.fileBytes);
    if (big) return notice(`${folder}/${big.webkitRelativePath}: larger than ${limits.fileBytes >> 20} MiB; nothing was opened`);
    if (total > limits.totalBytes) return notice(`${folder}: larger than ${limits.totalBytes >> 20} MiB; nothing was opened`);
    /** @type {Map<string, Uint8Array>} */
    const files = new Map();
    for (const f of list) {
      files.set(f.webkitRelativePath.split('/').slice(1).join('/'), new Uint8Array(await f.arrayBuffer()));
    }
    dispatch({ type: 'open', name: folder, files });
  };
  const zipInput = /** @type {HTMLInputElement} */ ($('zip'));
  zipInput.onchange = () => { take([...(zipInput.files ?? [])]); zipInput.value = ''; };
  const addInput = /** @type {HTMLInputElement} */ ($('add'));
  addInput.onchange = () => { take([...(addInput.files ?? [])]); addInput.value = ''; };
  addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dragging'); });
  addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    take([...(e.dataTransfer?.files ?? [])]);
  });

  // --- Preview controls -----------------------------------------------------------------
  $('play').onclick = () => {
    const mode = state.preview.mode === 'pause' ? 'play' : 'pause';
    if (mode === 'pause') preview.pause(); else preview.resume();
    dispatch({ type: 'preview', mode });
  };
  $('step').onclick = () => preview.step();
  $('restart').onclick = () => seek(0);
  $('play-again').onclick = () => seek(0);
  $('key').onclick = () => preview.press('Enter');
  $('sound').onclick = () => preview.sound().then(() => { $('sound').textContent = 'Sound is on'; }, (e) => notice(`no sound: ${e}`));
  addEventListener('resize', () => preview.fit());

  // --- Exports: bytes as `marquee build` writes them, handed over as a download ------------
  /** @param {Uint8Array} bytes @param {string} name */
  function download(bytes, name) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([/** @type {BlobPart} */ (bytes)]));
    a.download = name;
    a.click();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }
  // The exports' name, and the folder the zip unpacks to; `marquee build` of that folder takes
  // it as the web page's title, and so does the page's export.
  const base = () => (state.name || 'intro').replace(/[^A-Za-z0-9_-]/g, '_');
  /** @param {'mqi' | 'dos' | 'web'} target @param {string} name */
  const exportBuild = async (target, name) => {
    if (!good) return;
    try {
      const bytes = await call('build', { target, title: base(), file: name });
      if (bytes) download(bytes, name);
    } catch (e) {
      notice(e instanceof Error ? e.message : String(e));
    }
  };
  $('export-mqi').onclick = () => exportBuild('mqi', `${base()}.mqi`);
  $('export-dos').onclick = () => exportBuild('dos', `${base().toUpperCase().slice(0, 8)}.EXE`);
  $('export-web').onclick = () => exportBuild('web', `${base()}.html`);
  // Save: the changed files into the project's folder (asking for it where there is none yet);
  // where the browser cannot write to folders, the project as a zip.
  $('save').onclick = async () => {
    if (!canPick()) return $('export-zip').click();
    try {
      let dir = state.folder;
      if (!dir) {
        dir = await pick();
        if (!dir) return;
        dispatch({ type: 'folder', folder: dir });
      }
      if (!await mayWrite(dir, true)) return notice(`${dir.name}: not allowed to write there; the work is kept in this browser`);
      const files = state.files;
      const r = await writeBack(dir, files);
      dispatch({ type: 'saved', files, kept: [...files.keys()].filter((n) => !r.failed.some((f) => f.name === n)) });
      const said = [`${dir.name}: ${r.written.length ? `saved ${r.written.join(', ')}` : 'nothing had changed'}`];
      if (r.outside.length) said.push(`left alone, outside the folder: ${r.outside.join(', ')}`);
      if (r.failed.length) said.push(`not saved, the old file kept: ${r.failed.map((f) => `${f.name}: ${f.why}`).join('; ')}`);
      $('saved').textContent = said.join('; ');
      if (r.failed.length) notice(said.join('; '));
    } catch (e) {
      notice(e instanceof Error ? e.message : String(e));
    }
  };
  $('export-zip').onclick = () => {
    try {
      download(writeZip(state.files, base()), `${base()}.zip`);
    } catch (e) {
      notice(e instanceof Error ? e.message : String(e));
    }
  };

  // The tests' view of the page.
  if (flags.has('test')) {
    Object.assign(window, {
      marqueeStudio: {
        state: () => ({ name: state.name, open: state.open, revision: state.revision, checked: state.checked,
                        good: state.good, findings: state.findings, notice: state.notice, files: [...state.files.keys()],
                        preview: state.preview, folder: state.folder?.name ?? null }),
        times: () => ({ ...times }),
        refresh: () => refreshShown,
        /** @param {number[]} indices */
        holdAt: (indices) => preview.holdAt(indices),
        nextHeld: () => preview.nextHeld(),
        release: () => preview.release(),
        /** @param {number} index */
        seek: (index) => seek(index),
        pause: () => { if (state.preview.mode !== 'pause') $('play').click(); },
        canvas: () => {
          const d = preview.canvas();
          let s = '';
          for (let i = 0; i < d.data.length; i += 0x8000) s += String.fromCharCode.apply(null, Array.from(d.data.subarray(i, i + 0x8000)));
          return { wide: d.width, high: d.height, rgba: btoa(s) };
        },
        // `file`: the web page's file name, which its start screen lists.
        build: async (/** @type {'mqi' | 'dos' | 'web'} */ target, file = `${base()}.html`) => {
          if (!good || goodRevision !== state.good) return null;
          /** @type {Uint8Array | null} */
          const b = await call('build', { target, title: base(), file });
          return b && btoa(Array.from(b, (x) => String.fromCharCode(x)).join(''));
        },
        picture: () => picture.shown(),
        /** @param {import('../toolkit.mjs').Region} r */
        choose: (r) => picture.choose(r),
        zip: () => btoa(Array.from(writeZip(state.files, base()), (x) => String.fromCharCode(x)).join('')),
        /** @param {string} name @param {string} base64 */
        take: (name, base64) => take([new File([fromBase64(base64)], name)]),
      },
    });
  }

  // The work of the last visit, or the starter project.
  let kept;
  try {
    kept = await store.load();
  } catch {
    kept = undefined;
  }
  const query = new URLSearchParams(location.search).get('project');
  // The project `marquee studio PROJECT` put into the page it serves comes first.
  const opened = document.getElementById('opened');
  if (opened) {
    /** @type {{ name: string, files: Record<string, string> }} */
    const p = JSON.parse(opened.textContent ?? '{}');
    dispatch({ type: 'open', name: p.name, files: new Map(Object.entries(p.files).map(([n, b]) => [n, fromBase64(b)])) });
  } else if (kept && !flags.has('fresh')) {
    dispatch({ type: 'open', name: kept.name, files: new Map(kept.files), folder: kept.folder ?? null, unsaved: kept.unsaved });
  }
  else dispatch({ type: 'open', name: query && projects[query] ? query : 'starter', files: projectFiles(query && projects[query] ? query : 'starter') });
}

main().catch((e) => {
  console.error(e);
  $('notice').textContent = `The studio cannot start: ${e instanceof Error ? e.message : e}`;
});
