// Edits of intro.toml's text that keep the rest of it as written (comments, order, spacing):
// each gives the change to make, for the editor to make it, so that undo takes it back.

/**
 * @typedef {{ from: number, to: number, insert: string }} Change
 *   Replace the characters from..to of the text with `insert`.
 */

/**
 * The lines of `text` with where each starts, the table each is in ("" before any table
 * header; "scroller" under [scroller], "cycle" under [[cycle]]) and whether it is a header.
 * Multi-line strings are not followed: intro.toml's keys take none.
 * @param {string} text
 */
function lines(text) {
  const out = [];
  let table = '';
  let at = 0;
  for (const line of text.split('\n')) {
    const header = /^\s*\[\[?\s*([A-Za-z0-9_.\s-]+?)\s*\]\]?\s*(#.*)?$/.exec(line);
    if (header) table = header[1].replace(/\s+/g, '');
    out.push({ at, text: line, table, header: Boolean(header) });
    at += line.length + 1;
  }
  return out;
}

/**
 * Where the array that starts at `open` (its "[") ends (the index of its "]"), and the last
 * character before that end that is neither space nor comment ("[" for an empty array).
 * @param {string} text @param {number} open
 */
function arrayEnd(text, open) {
  let depth = 0;
  let last = '';
  for (let i = open; i < text.length; i++) {
    const c = text[i];
    if (c === '#') {
      while (i < text.length && text[i] !== '\n') i++;
      continue;
    }
    if (c === '"' || c === "'") {
      const end = text.indexOf(c, i + 1);
      if (end < 0) break;
      i = end;
      last = c;
      continue;
    }
    if (c === '[') depth++;
    if (c === ']' && --depth === 0) return { close: i, last };
    if (!/\s/.test(c)) last = c;
  }
  return null;
}

/**
 * The change that adds `region` ([x, y, width, height] of the picture) to scroller.mask_regions
 * of intro.toml's `text`: after the regions already there, in a new mask_regions line under
 * [scroller] (after its masks line, if it has one), or in a new [scroller] table at the end.
 * Throws, saying why, where the text sets the scroller in a form this does not edit.
 * @param {string} text @param {number[]} region
 * @returns {Change}
 */
export function addMaskRegion(text, region) {
  const item = `[${region.join(', ')}]`;
  const all = lines(text);
  const key = (/** @type {string} */ name) => new RegExp(`^\\s*${name}\\s*=`);
  const existing = all.find((l) => l.table === 'scroller' && !l.header && key('mask_regions').test(l.text));
  if (existing) {
    const open = text.indexOf('[', existing.at + existing.text.indexOf('='));
    const end = open >= 0 && open < existing.at + existing.text.length ? arrayEnd(text, open) : null;
    if (!end) throw new Error('intro.toml: scroller.mask_regions is not an array of regions; mend it first');
    const insert = end.last === '[' ? item : end.last === ',' ? ` ${item}` : `, ${item}`;
    return { from: end.close, to: end.close, insert };
  }
  const line = `mask_regions = [${item}]`;
  const header = all.find((l) => l.header && l.table === 'scroller' && !/^\s*\[\[/.test(l.text));
  if (header) {
    const inTable = all.filter((l) => l.table === 'scroller' && !l.header && l.at > header.at);
    const masks = inTable.find((l) => key('masks').test(l.text));
    const after = masks ?? header;
    const end = after.at + after.text.length;
    return end >= text.length ? { from: text.length, to: text.length, insert: `\n${line}\n` }
      : { from: end + 1, to: end + 1, insert: `${line}\n` };
  }
  if (all.some((l) => l.table === '' && /^\s*scroller\s*[.=]/.test(l.text))) {
    throw new Error(`intro.toml sets the scroller without a [scroller] table; add ${line} to it by hand`);
  }
  const gap = text === '' ? '' : text.endsWith('\n\n') ? '' : text.endsWith('\n') ? '\n' : '\n\n';
  return { from: text.length, to: text.length, insert: `${gap}[scroller]\n${line}\n` };
}

/** `text` with `change` made. @param {string} text @param {Change} change */
export const applyChange = (text, change) => text.slice(0, change.from) + change.insert + text.slice(change.to);
