// The code editor: CodeMirror with the command language and TOML highlighted, `check`'s
// findings underlined where they are, completion of command letters and hover help from the
// toolkit's command table, undo and search.
import { autocompletion } from '@codemirror/autocomplete';
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { HighlightStyle, StreamLanguage, syntaxHighlighting } from '@codemirror/language';
import { lintGutter, setDiagnostics } from '@codemirror/lint';
import { highlightSelectionMatches, search, searchKeymap } from '@codemirror/search';
import { EditorState } from '@codemirror/state';
import { EditorView, highlightActiveLine, hoverTooltip, keymap, lineNumbers } from '@codemirror/view';
import { tags } from '@lezer/highlight';

/** @typedef {{ group: string, letter: string, more: string | null,
 *              arguments: { what: string | null, lo: number | null, hi: number | null }[] }} Command */

/** The help line of a command: "[Tc colour 0-255]". @param {Command} c */
export function commandHelp(c) {
  const args = c.arguments.map((a) => (a.what ? `${a.what} ${a.lo}-${a.hi}` : 'value'));
  if (c.more) args.push(`then ${c.more}`);
  return `[${c.group}${c.letter}${args.length ? ' ' + args.join(', ') : ''}]`;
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

/**
 * @param {{ parent: HTMLElement, commands: Command[], onChange: (text: string) => void,
 *           onSelect: (anchor: number, head: number) => void }} options
 */
export function createEditor({ parent, commands, onChange, onSelect }) {
  const byName = new Map(commands.map((c) => [c.group + c.letter, c]));
  /** @param {import('@codemirror/autocomplete').CompletionContext} ctx */
  const complete = (ctx) => {
    const word = ctx.matchBefore(/\[[A-Z]?[a-z]?$/);
    if (!word || (word.from === word.to && !ctx.explicit)) return null;
    return {
      from: word.from,
      options: commands.map((c) => ({ label: `[${c.group}${c.letter}`, detail: commandHelp(c), type: 'keyword' })),
      validFor: /^\[[A-Z]?[a-z]?$/,
    };
  };
  const hover = hoverTooltip((view, pos) => {
    const line = view.state.doc.lineAt(pos);
    const at = pos - line.from;
    for (const m of line.text.matchAll(/\[([A-Z][a-z]?)[^\]]*\]?/g)) {
      const from = m.index ?? 0;
      if (at < from || at > from + m[0].length) continue;
      const c = byName.get(m[1]) ?? byName.get(m[1][0]);
      if (!c) return null;
      return {
        pos: line.from + from, end: line.from + from + m[0].length, above: true,
        create() {
          const dom = document.createElement('div');
          dom.className = 'cm-command-help';
          dom.textContent = commandHelp(c);
          return { dom };
        },
      };
    }
    return null;
  });
  /** @param {string} file */
  const language = (file) => (file.endsWith('.toml') ? toml : scrollText);
  /** @param {string} text @param {string} file */
  const make = (text, file) => EditorState.create({
    doc: text,
    extensions: [
      lineNumbers(), EditorView.lineWrapping, history(), highlightActiveLine(), search({ top: true }), highlightSelectionMatches(),
      lintGutter(), autocompletion({ override: [complete] }), hover, language(file), syntaxHighlighting(colours),
      keymap.of([...defaultKeymap, ...historyKeymap, ...searchKeymap]),
      EditorView.theme({ '&': { height: '100%', fontSize: '13px' }, '.cm-scroller': { fontFamily: 'ui-monospace, monospace' },
                         '.cm-command-help': { padding: '2px 6px', fontFamily: 'ui-monospace, monospace' } }, { dark: true }),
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
    /** @param {number} line @param {number} column */
    goTo(line, column) {
      const l = view.state.doc.line(Math.min(Math.max(line, 1), view.state.doc.lines));
      const at = Math.min(l.from + Math.max(column - 1, 0), l.to);
      view.dispatch({ selection: { anchor: at }, scrollIntoView: true });
      view.focus();
    },
  };
}
