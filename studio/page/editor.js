// The code editor: CodeMirror with the command language and TOML highlighted, `check`'s
// findings underlined where they are, completion of command letters and hover help from the
// toolkit's command table, undo and search.
import { autocompletion } from '@codemirror/autocomplete';
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { HighlightStyle, StreamLanguage, syntaxHighlighting } from '@codemirror/language';
import { lintGutter, setDiagnostics } from '@codemirror/lint';
import { highlightSelectionMatches, search, searchKeymap } from '@codemirror/search';
import { EditorState, StateEffect, StateField } from '@codemirror/state';
import { Decoration, EditorView, highlightActiveLine, hoverTooltip, keymap, lineNumbers } from '@codemirror/view';
import { tags } from '@lezer/highlight';

/** @typedef {{ group: string, letter: string, help: string, more: string | null,
 *              arguments: { what: string | null, lo: number | null, hi: number | null }[] }} Command */

/** The help line of a command: "[Tc colour 0-255]". @param {Command} c */
export function commandHelp(c) {
  const args = c.arguments.map((a) => (a.what ? `${a.what} ${a.lo}-${a.hi}` : 'value'));
  if (c.more) args.push(`then ${c.more}`);
  return `[${c.group}${c.letter}${args.length ? ' ' + args.join(', ') : ''}]`;
}

/**
 * The command written around column `at` (from 0) of `text`: its place, the table's entry and
 * the argument under `at` (-1: none). Arguments follow the name and one separator, split by
 * commas, as the reader takes them.
 * @param {string} text @param {number} at @param {Map<string, Command>} byName
 * @returns {{ from: number, to: number, command: Command, values: string[], argument: number } | null}
 */
export function commandAt(text, at, byName) {
  for (const m of text.matchAll(/\[\[|\[([A-Z])([a-z]?)([^\]]*)\]?/g)) {
    const from = m.index ?? 0;
    if (m[0] === '[[' || at < from || at > from + m[0].length) continue;
    const command = byName.get(m[1] + m[2]) ?? byName.get(m[1]);
    if (!command) return null;
    // "[M 1]": the group's one command has no letter; the lower-case letter is its separator.
    const name = 1 + command.group.length + command.letter.length;
    const rest = m[0].slice(name + 1).replace(/\]$/, '');
    const values = rest === '' ? [] : rest.split(',');
    let argument = -1;
    if (at >= from + name + 1 && values.length) {
      argument = m[0].slice(name + 1, at - from).split(',').length - 1;
      if (argument >= values.length) argument = -1;
    }
    return { from, to: from + m[0].length, command, values, argument };
  }
  return null;
}

/** The name and range of argument `i` of `c`. @param {Command} c @param {number} i */
function argumentName(c, i) {
  const a = c.arguments[Math.min(i, c.arguments.length - 1)];
  if (!a) return 'value';
  if (c.more && i >= c.arguments.length) return c.more;
  return a.what ? `${a.what} ${a.lo}..${a.hi}` : 'value';
}

/**
 * The hover help of a command: its signature, what it does, its arguments as written with
 * their names and ranges (the one under the pointer marked), and what it did in the intro.
 * @param {NonNullable<ReturnType<typeof commandAt>>} found @param {string | null} here
 */
function helpView({ command, values, argument }, here) {
  const dom = document.createElement('div');
  dom.className = 'cm-command-help';
  const element = (/** @type {string} */ tag, /** @type {string} */ className, /** @type {string} */ text) =>
    dom.appendChild(Object.assign(document.createElement(tag), { className, textContent: text }));
  element('div', 'cm-command-signature', commandHelp(command));
  element('div', 'cm-command-prose', command.help);
  if (values.length) {
    const list = element('ul', 'cm-command-arguments', '');
    values.forEach((v, i) => {
      const li = list.appendChild(document.createElement('li'));
      li.textContent = `${argumentName(command, i)}: ${v.trim() || '(empty)'}`;
      if (i === argument) li.setAttribute('aria-current', 'true');
    });
  }
  if (here) element('div', 'cm-command-here', here);
  return dom;
}

// The scroll text: commands in brackets, the doubled bracket as text.
const scrollText = StreamLanguage.define({
  token(stream) {
    if (stream.match('[[')) return null;
    if (stream.match(/^\[[A-Z][a-z]?[^\]\n]*\]/)) return 'keyword';
    stream.next();
    while (!stream.eol() && stream.peek() !== '[') stream.next();
    return null;
  },
});
const toml = StreamLanguage.define({
  token(stream) {
    if (stream.match(/^#.*/)) return 'comment';
    if (stream.sol() && stream.match(/^\s*\[[^\]]*\]/)) return 'heading';
    if (stream.match(/^"(?:[^"\\]|\\.)*"?/)) return 'string';
    if (stream.match(/^-?\d[\d_.]*/)) return 'number';
    if (stream.match(/^(true|false)\b/)) return 'bool';
    if (stream.match(/^[A-Za-z0-9_-]+(?=\s*=)/)) return 'propertyName';
    stream.next();
    return null;
  },
});
const colours = HighlightStyle.define([
  { tag: tags.keyword, color: '#e0b050' },
  { tag: tags.comment, color: '#6a737d' },
  { tag: tags.heading, color: '#79b8ff', fontWeight: 'bold' },
  { tag: tags.string, color: '#9ecbff' },
  { tag: tags.number, color: '#f9a26c' },
  { tag: tags.bool, color: '#f9a26c' },
  { tag: tags.propertyName, color: '#b392f0' },
]);

// The command acting at the preview's moment, marked in the text: a range, or null.
/** @type {import('@codemirror/state').StateEffectType<{ from: number, to: number } | null>} */
const setActing = StateEffect.define();
const acting = StateField.define({
  create: () => Decoration.none,
  update(marks, tr) {
    marks = marks.map(tr.changes);
    for (const e of tr.effects) {
      if (e.is(setActing)) {
        marks = e.value ? Decoration.set([Decoration.mark({ class: 'cm-acting' }).range(e.value.from, e.value.to)]) : Decoration.none;
      }
    }
    return marks;
  },
  provide: (f) => EditorView.decorations.from(f),
});

/**
 * @param {{ parent: HTMLElement, commands: Command[], onChange: (text: string) => void,
 *           onSelect: (anchor: number, head: number) => void,
 *           where?: (line: number, column: number, text: string) => string | null }} options
 *   `where` says what command `text`, written at a line and column, does in the intro as it
 *   ran (the timeline's effect and time), or null.
 */
export function createEditor({ parent, commands, onChange, onSelect, where = () => null }) {
  const byName = new Map(commands.map((c) => [c.group + c.letter, c]));
  /** @param {import('@codemirror/autocomplete').CompletionContext} ctx */
  const complete = (ctx) => {
    const word = ctx.matchBefore(/\[[A-Z]?[a-z]?$/);
    if (!word || (word.from === word.to && !ctx.explicit)) return null;
    return {
      from: word.from,
      options: commands.map((c) => ({ label: `[${c.group}${c.letter}`, detail: commandHelp(c), info: c.help, type: 'keyword' })),
      validFor: /^\[[A-Z]?[a-z]?$/,
    };
  };
  const hover = hoverTooltip((view, pos) => {
    const line = view.state.doc.lineAt(pos);
    const found = commandAt(line.text, pos - line.from, byName);
    if (!found) return null;
    return {
      pos: line.from + found.from, end: line.from + found.to, above: true,
      create: () => ({ dom: helpView(found, where(line.number, found.from + 1, line.text.slice(found.from, found.to))) }),
    };
  });
  /** @param {string} file */
  const language = (file) => (file.endsWith('.toml') ? toml : scrollText);
  /** @param {string} text @param {string} file */
  const make = (text, file) => EditorState.create({
    doc: text,
    extensions: [
      lineNumbers(), EditorView.lineWrapping, history(), highlightActiveLine(), search({ top: true }), highlightSelectionMatches(),
      lintGutter(), autocompletion({ override: [complete] }), hover, acting, language(file), syntaxHighlighting(colours),
      keymap.of([...defaultKeymap, ...historyKeymap, ...searchKeymap]),
      EditorView.theme({ '&': { height: '100%', fontSize: '13px' }, '.cm-scroller': { fontFamily: 'ui-monospace, monospace' },
                         '.cm-command-help': { padding: '4px 8px', maxWidth: '28em', lineHeight: '1.4' },
                         '.cm-command-signature': { fontFamily: 'ui-monospace, monospace', color: '#e0b050' },
                         '.cm-command-arguments': { margin: '2px 0', paddingLeft: '1.2em', fontFamily: 'ui-monospace, monospace' },
                         '.cm-command-arguments li[aria-current]': { color: '#e0b050', fontWeight: 'bold' },
                         '.cm-command-here': { color: '#8b949e' },
                         '.cm-acting': { backgroundColor: 'rgba(224, 176, 80, 0.25)', outline: '1px solid rgba(224, 176, 80, 0.6)' } },
                       { dark: true }),
      EditorView.updateListener.of((u) => {
        if (u.docChanged) onChange(u.state.doc.toString());
        if (u.selectionSet) onSelect(u.state.selection.main.anchor, u.state.selection.main.head);
      }),
    ],
  });
  // In a shadow root the editor's styles are constructed style sheets, which the page's
  // policy allows; in the document they would be style elements it does not.
  const root = parent.attachShadow({ mode: 'open' });
  const box = document.createElement('div');
  box.style.height = '100%';
  root.append(box);
  const view = new EditorView({ parent: box, root, state: make('', '') });
  let file = '';
  return {
    view,
    get file() { return file; },
    /** A file's text in place of what is shown, with an undo history of its own. @param {string} name @param {string} text */
    show(name, text) {
      file = name;
      view.setState(make(text, name));
    },
    /** The findings of the file shown, underlined. @param {{ line: number, column: number, severity: string, message: string }[]} findings */
    findings(findings) {
      const doc = view.state.doc;
      const diagnostics = findings.map((f) => {
        const line = doc.line(Math.min(Math.max(f.line, 1), doc.lines));
        const from = Math.min(line.from + Math.max(f.column - 1, 0), line.to);
        // The rest of the word at the place, at least one character.
        const word = /^\S*/.exec(doc.sliceString(from, line.to))?.[0].length ?? 0;
        return { from, to: Math.min(line.to, from + Math.max(word, 1)), severity: /** @type {'error' | 'warning'} */ (f.severity),
                 message: f.message };
      });
      view.dispatch(setDiagnostics(view.state, diagnostics));
    },
    /**
     * Marks the command written at `line` and `column` (from 1) of the file shown, `length`
     * characters; line 0: no mark.
     * @param {number} line @param {number} column @param {number} length
     */
    mark(line, column, length) {
      const doc = view.state.doc;
      let value = null;
      if (line >= 1 && line <= doc.lines) {
        const l = doc.line(line);
        const from = Math.min(l.from + column - 1, l.to);
        const to = Math.min(from + length, l.to);
        // A mark takes at least one character (a place past the line's end: a text changed since).
        if (to > from) value = { from, to };
      }
      view.dispatch({ effects: setActing.of(value) });
    },
    /** @param {number} line @param {number} column */
    goTo(line, column) {
      const l = view.state.doc.line(Math.min(Math.max(line, 1), view.state.doc.lines));
      const at = Math.min(l.from + Math.max(column - 1, 0), l.to);
      view.dispatch({ selection: { anchor: at }, scrollIntoView: true });
      view.focus();
    },
  };
}
