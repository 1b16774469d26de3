// The two CodeMirror views: the input, with linemac's highlighting, and the
// read-only output, with its line ends and bytes made visible.
import {
  cursorDocEnd, cursorDocStart, cursorLineDown, cursorLineUp, cursorPageDown, cursorPageUp,
  defaultKeymap, history, historyKeymap, insertNewline,
} from "@codemirror/commands";
import { HighlightStyle, StreamLanguage, syntaxHighlighting } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import {
  EditorView, highlightActiveLine, highlightSpecialChars, keymap, lineNumbers,
} from "@codemirror/view";
import { tags } from "@lezer/highlight";

import { visibleByte } from "./output_text.js";

// linemac's lines: a directive word at the start of a line, the name after
// it, the markers \0 to \9 anywhere, and any other '#' line, which linemac
// drops.
const linemacLanguage = StreamLanguage.define({
  startState: () => ({ afterDirective: false }),
  token(stream, state) {
    if (stream.sol()) {
      state.afterDirective = false;
      if (stream.match(/^#(?:macro|usemacro)(?= |$)/)) {
        state.afterDirective = true;
        return "keyword";
      }
      if (stream.match(/^#endmacro(?= |$)/)) return "keyword";
      if (stream.peek() === "#") {
        stream.skipToEnd();
        return "comment";
      }
    }
    if (state.afterDirective && stream.eat(" ")) {
      state.afterDirective = false;
      if (stream.match(/^[^ ]+/)) return "variableName";
      return null;
    }
    if (stream.match(/^\\[0-9]/)) return "escape";
    if (stream.match(/^\\./)) return null;
    stream.next();
    return null;
  },
});

const highlighting = HighlightStyle.define([
  { tag: tags.keyword, class: "tok-directive" },
  { tag: tags.variableName, class: "tok-name" },
  { tag: tags.escape, class: "tok-marker" },
  { tag: tags.comment, class: "tok-dropped" },
]);

/// The input editor in `parent`, telling `onChange(text)` of each change.
export function inputView(parent, text, extensions, onChange) {
  return new EditorView({
    parent,
    state: EditorState.create({
      doc: text,
      extensions: [
        // Lines end at LF alone, as linemac counts them: a CR stays in its
        // line, shown, and the editor's line numbers are linemac's.
        EditorState.lineSeparator.of("\n"),
        lineNumbers(), history(), highlightActiveLine(),
        // Control characters as \xNN, as the output shows them, a CR too:
        // the default stand-in is a glyph that many fonts lack.
        highlightSpecialChars({ render: inputByteMark }),
        // A line's leading blanks are part of it: Enter starts the next line
        // at its first column, copying no indentation.
        keymap.of([{ key: "Enter", run: insertNewline }, ...defaultKeymap, ...historyKeymap]),
        linemacLanguage, syntaxHighlighting(highlighting),
        EditorView.contentAttributes.of({ "aria-label": "linemac input" }),
        EditorView.updateListener.of((update) => {
          if (update.docChanged) onChange(update.state.doc.toString());
        }),
        ...extensions,
      ],
    }),
  });
}

function inputByteMark(code) {
  const mark = document.createElement("span");
  mark.className = "cm-byte";
  mark.textContent = "\\x" + code.toString(16).toUpperCase().padStart(2, "0");
  mark.title = `byte ${mark.textContent}`;
  return mark;
}

function byteMark(code) {
  const mark = document.createElement("span");
  mark.className = code === 0x0d ? "cm-crlf" : "cm-byte";
  mark.textContent = visibleByte(code);
  mark.title = code === 0x0d ? "CR LF" : `byte ${visibleByte(code)}`;
  return mark;
}

/// The read-only output view in `parent`: only LF ends its lines, so the CR
/// before each stays in the line and shows as a mark, as do control
/// characters and the bytes that are not UTF-8.
export function outputView(parent, extensions) {
  return new EditorView({
    parent,
    state: EditorState.create({
      doc: "",
      extensions: [
        lineNumbers(), EditorState.readOnly.of(true), EditorView.editable.of(false),
        // Not editable, so the view moves no cursor of its own: these keys
        // move it a line or a page at a time, and the page shows the
        // origin of the line they reach.
        keymap.of([
          { key: "ArrowDown", run: cursorLineDown }, { key: "ArrowUp", run: cursorLineUp },
          { key: "PageDown", run: cursorPageDown }, { key: "PageUp", run: cursorPageUp },
          { key: "Mod-Home", run: cursorDocStart }, { key: "Mod-End", run: cursorDocEnd },
        ]),
        EditorState.lineSeparator.of("\n"),
        highlightSpecialChars({
          render: byteMark,
          specialChars: /[\u0000-\u0008\u000b-\u001f\u007f\uf700-\uf7ff]/,
          addSpecialChars: /[\uf700-\uf7ff]/,
        }),
        EditorView.contentAttributes.of({ "aria-label": "linemac output", tabindex: "0" }),
        ...extensions,
      ],
    }),
  });
}
