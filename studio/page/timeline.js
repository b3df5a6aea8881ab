// The timeline panel: when each command of the first pass through the text acts (the toolkit's
// timeline), the command acting at the preview's refresh marked, in the list and through
// `onMark` in the text, and followed while the preview plays; a click on a command picks it.
import { refreshMs } from './preview.js';

/** The first refresh at or after virtual time `ns`: the one that shows what acted then. @param {number} ns */
export const refreshAt = (ns) => Math.ceil(ns / 1e6 / refreshMs);

/** @typedef {import('../toolkit.mjs').TimelineCommand} TimelineCommand */

/**
 * The commands acting at refresh `index`: those of the last moment at or before it, as indices
 * into `commands` (reached ones are in the order they act); none before the first or past the
 * end of the pass.
 * @param {TimelineCommand[]} commands @param {number} index @param {number | null} end the refresh of the end marker
 * @returns {number[]}
 */
export function actingAt(commands, index, end) {
  if (end !== null && index > end) return [];
  let at = -1;
  for (const c of commands) {
    const r = refreshAt(c.time);
    if (c.pass && r <= index && r > at) at = r;
  }
  if (at < 0) return [];
  return commands.flatMap((c, i) => (c.pass && refreshAt(c.time) === at ? [i] : []));
}

/**
 * Scrolls `list` so that its row `li` is in view; the page itself stays where it is (on a
 * phone the timeline is below the editor).
 * @param {HTMLElement} list @param {HTMLElement} li
 */
function reveal(list, li) {
  const row = li.getBoundingClientRect();
  const box = list.getBoundingClientRect();
  if (row.top < box.top) list.scrollTop += row.top - box.top;
  else if (row.bottom > box.bottom) list.scrollTop += Math.min(row.bottom - box.bottom, row.top - box.top);
}

/**
 * @param {{ list: HTMLElement, label: HTMLElement, onPick: (c: TimelineCommand) => void,
 *           onMark: (c: TimelineCommand | null) => void }} options
 *   `label` says where the preview is against the timeline.
 */
export function createTimeline({ list, label, onPick, onMark }) {
  /** @type {TimelineCommand[]} */
  let commands = [];
  /** @type {HTMLElement[]} */
  let items = [];
  let end = /** @type {number | null} */ (null);
  let shown = -2;     // the refresh the mark is for
  let marked = '';    // the indices marked, joined
  return {
    /** The commands of a new timeline, none marked. @param {import('../toolkit.mjs').Timeline} t */
    show(t) {
      commands = t.commands;
      end = t.reachedEnd ? refreshAt(t.endTime) : null;
      items = commands.map((c) => {
        const li = document.createElement('li');
        if (!c.pass) li.className = 'unreached';
        const time = document.createElement('span');
        time.className = 'time';
        time.textContent = c.pass ? `${(c.time / 1e9).toFixed(2)} s` : '—';
        const what = document.createElement('span');
        what.textContent = `${c.line}:${c.column} ${c.text} ${c.effect}`;
        li.append(time, what);
        li.onclick = () => onPick(c);
        return li;
      });
      list.replaceChildren(...items);
      shown = -2;
      marked = '';
      label.textContent = '';
    },
    /**
     * The mark for refresh `index` of the preview (-1: the run has ended); the list scrolls to
     * keep it in view.
     * @param {number} index
     */
    follow(index) {
      if (index === shown) return;
      shown = index;
      const now = index < 0 ? [] : actingAt(commands, index, end);
      const key = now.join();
      label.textContent = index < 0 ? 'the run has ended'
        : `${(index * refreshMs / 1000).toFixed(2)} s` +
          (end !== null && index > end ? ', past the first pass: the text has started again' : '');
      if (key === marked) return;
      marked = key;
      for (const li of list.querySelectorAll('li.acting')) li.classList.remove('acting');
      for (const i of now) items[i].classList.add('acting');
      if (now.length) reveal(list, items[now[now.length - 1]]);
      onMark(now.length ? commands[now[now.length - 1]] : null);
    },
    /** The command marked, or null. */
    get acting() {
      const i = marked ? Number(marked.split(',').pop()) : -1;
      return i >= 0 ? commands[i] : null;
    },
    /**
     * What command `text`, written at `line` and `column`, did in the pass timed, or null (a
     * timeline of other text: the text has changed since).
     * @param {number} line @param {number} column @param {string} text
     */
    where(line, column, text) {
      const c = commands.find((x) => x.line === line && x.column === column && x.text === text);
      if (!c) return null;
      return c.pass ? `Here: ${c.effect}, at ${(c.time / 1e9).toFixed(2)} s` : `Here: ${c.effect}; not reached in the pass timed`;
    },
  };
}
