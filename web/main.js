// The playground page: the input, linemac's output beside it with each line
// tinted by where it comes from, the checker's diagnostics, the examples and
// the link that keeps the input.
import { RangeSetBuilder, StateEffect, StateField } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, hoverTooltip, keymap } from "@codemirror/view";
import examples from "linemac-examples";

import { inputView, outputView } from "./editor_setup.js";
import { bytesToText, describeOrigin, tintOf } from "./output_text.js";
import { Runner } from "./runner.js";
import { decodeFragment, encodeFragment } from "./url_state.js";

const kDebounceMs = 150;
// The longest input kept in the link: browsers take addresses of about 2 MB.
const kLinkLimit = 1 << 20;
const encoder = new TextEncoder();
const $ = (id) => document.getElementById(id);

// Decorations that the page sets from outside a view's own state.
function decorationField() {
  const set = StateEffect.define();
  const field = StateField.define({
    create: () => Decoration.none,
    update: (value, transaction) => {
      for (const effect of transaction.effects) if (effect.is(set)) return effect.value;
      return transaction.docChanged ? value.map(transaction.changes) : value;
    },
    provide: (f) => EditorView.decorations.from(f),
  });
  return { field, set };
}

const inputMarks = decorationField();

// Tells the tint plugins that what they show has changed.
const repaint = StateEffect.define();

// Line tints for the lines in view only, so that a long input or output
// costs nothing for the lines off screen. `decorationOf(lineNumber)` gives
// a line's decoration, or null.
function tintPlugin(decorationOf) {
  return ViewPlugin.fromClass(class {
    constructor(view) { this.decorations = this.build(view); }
    update(update) {
      if (update.docChanged || update.viewportChanged ||
          update.transactions.some((t) => t.effects.some((e) => e.is(repaint)))) {
        this.decorations = this.build(update.view);
      }
    }
    build(view) {
      const builder = new RangeSetBuilder();
      for (const { from, to } of view.visibleRanges) {
        for (let pos = from; pos <= to;) {
          const line = view.state.doc.lineAt(pos);
          const decoration = decorationOf(line.number);
          if (decoration) builder.add(line.from, line.from, decoration);
          pos = line.to + 1;
        }
      }
      return builder.finish();
    }
  }, { decorations: (plugin) => plugin.decorations });
}

const lineDecorations = new Map();
function tinted(line, chosen) {
  const key = `${line}:${chosen}`;
  let decoration = lineDecorations.get(key);
  if (!decoration) {
    decoration = Decoration.line({
      attributes: { style: line ? `background-color: ${tintOf(line)}` : "", class: chosen ? "chosen" : "" },
    });
    if (lineDecorations.size > 10000) lineDecorations.clear();
    lineDecorations.set(key, decoration);
  }
  return decoration;
}

// What the tints show: the input lines that write output lines, and the
// lines chosen by a click in either pane.
let writtenLines = 0;           // the output lines that reached the file
let sourceLines = new Set();    // the input lines they come from
let chosenInputLines = new Set();
let chosenOutputLines = new Set();

function outputDecoration(n) {
  return result && n <= writtenLines
      ? tinted(result.packedOrigins.lines[n - 1], chosenOutputLines.has(n)) : null;
}

function inputDecoration(n) {
  const source = sourceLines.has(n);
  const chosen = chosenInputLines.has(n);
  return source || chosen ? tinted(source ? n : 0, chosen) : null;
}

let result = null;        // the last finished run's result

// The origin of output line `n` (from 1), as linemac-map gives it.
function originAt(n) {
  const { lines, moreUses, useStart, useLine, useName, names } = result.packedOrigins;
  const uses = [];
  for (let k = useStart[n - 1]; k < useStart[n]; k++) uses.push({ macro: names[useName[k]], line: useLine[k] });
  return { line: lines[n - 1], uses, more_uses: moreUses[n - 1] };
}
let resultInput = null;   // the bytes it ran on
let selectedOutput = 0;   // the output line whose origin is shown, from 1
let selectedInput = 0;    // the input line whose output lines are shown

// --- the views

const diagnosticHover = hoverTooltip((view, pos) => {
  if (!result) return null;
  const line = view.state.doc.lineAt(pos).number;
  const here = result.diagnostics.filter((d) => d.line === line);
  const isUse = /^#usemacro /.test(view.state.doc.line(line).text);
  if (!here.length && !isUse) return null;
  return {
    pos, above: true,
    create: () => {
      const dom = document.createElement("div");
      dom.className = "tooltip";
      for (const d of here) {
        const item = dom.appendChild(document.createElement("div"));
        item.className = `diag-${d.severity}`;
        item.textContent = `${d.severity}: ${d.message} [${d.tag}]`;
        for (const note of d.notes) {
          const noteItem = dom.appendChild(document.createElement("div"));
          noteItem.className = "note";
          noteItem.textContent = `line ${note.line}: ${note.message}`;
        }
      }
      if (isUse) {
        const expansion = dom.appendChild(document.createElement("pre"));
        expansion.className = "expansion";
        expansion.textContent = "…";
        runner.expand(encoder.encode(view.state.doc.toString()), line).then((lines) => {
          expansion.textContent = lines === null ? "(not known: the input changed)"
              : lines.length ? lines.join("\n") : "(writes no line)";
        });
      }
      return { dom };
    },
  };
});

const input = inputView($("input"), "", [
  tintPlugin(inputDecoration), inputMarks.field, diagnosticHover,
  // The keyboard's click on an input line: marks the output lines it wrote.
  keymap.of([{
    key: "Alt-Enter",
    run: (view) => {
      selectInput(view.state.doc.lineAt(view.state.selection.main.head).number);
      return true;
    },
  }]),
  EditorView.domEventHandlers({
    click: (event, view) => {
      const pos = view.posAtCoords(event);
      if (pos !== null) selectInput(view.state.doc.lineAt(pos).number);
    },
  }),
], scheduleRun);

const output = outputView($("output"), [
  tintPlugin(outputDecoration),
  EditorView.domEventHandlers({
    mousemove: (event, view) => {
      const pos = view.posAtCoords(event);
      if (pos !== null) showOrigin(view.state.doc.lineAt(pos).number, false);
    },
    mouseleave: () => {
      if (!selectedInput) showOrigin(keptOutput, true);
    },
    click: (event, view) => {
      const pos = view.posAtCoords(event);
      if (pos !== null) showOrigin(view.state.doc.lineAt(pos).number, true);
    },
  }),
  // The line the keys move to shows its origin, as a click does.
  EditorView.updateListener.of((update) => {
    if (update.selectionSet && !update.docChanged && update.view.hasFocus) {
      showOrigin(update.state.doc.lineAt(update.state.selection.main.head).number, true);
    }
  }),
]);

// --- running

const runner = new Runner(showResult, showFailure);
let timer = 0;
let runningText = null;   // the text of the run under way
let lastRunText = null;   // the text whose result is shown

function scheduleRun() {
  clearTimeout(timer);
  $("status").textContent = "…";
  timer = setTimeout(() => {
    timer = 0;
    const text = input.state.doc.toString();
    resultInput = encoder.encode(text);
    runningText = text;
    $("status").textContent = "running…";
    document.body.dataset.state = "running";
    // The output shown is an earlier input's until the run ends.
    $("download").disabled = true;
    runner.run(resultInput);
    keepInLink(text);
  }, kDebounceMs);
}

// The link follows the input. Compressing takes longer the longer the text,
// so a link made for an earlier text can be ready after a later one's: only
// the latest text's link is kept.
let linkTurn = 0;
function keepInLink(text) {
  const turn = ++linkTurn;
  if (text.length > kLinkLimit) {
    if (location.hash) history.replaceState(null, "", location.pathname + location.search);
    return;
  }
  encodeFragment(text).then((fragment) => {
    if (turn === linkTurn) history.replaceState(null, "", fragment);
  });
}

function showResult(next) {
  result = next;
  lastRunText = runningText;
  document.body.dataset.state = "done";
  $("download").disabled = false;
  const text = bytesToText(result.output);
  output.dispatch({ changes: { from: 0, to: output.state.doc.length, insert: text } });
  $("report").textContent = result.report;
  $("report").hidden = result.report === "";
  const lines = output.state.doc.lines - 1;  // the last LF ends the last line
  $("status").textContent = `exit status ${result.status} · ${result.output.length} bytes, ` +
      `${lines} line${lines === 1 ? "" : "s"} · ${result.milliseconds.toFixed(1)} ms`;
  findSources();
  paintOrigins();
  paintDiagnostics();
  showOrigin(Math.min(selectedOutput, output.state.doc.lines), false);
}

// A run that gave no result: the message where the report goes, and the
// last result's output left as it was.
function showFailure(message) {
  lastRunText = runningText;
  document.body.dataset.state = "failed";
  $("status").textContent = "no output";
  $("report").textContent = message;
  $("report").hidden = false;
}

// The input lines that write output lines, once for each result.
function findSources() {
  const { lines } = result.packedOrigins;
  writtenLines = Math.min(output.state.doc.lines - 1, lines.length);
  sourceLines = new Set();
  for (let n = 0; n < writtenLines; n++) sourceLines.add(lines[n]);
}

// Output lines tinted by their input line; the input lines that write any
// tinted alike; the chosen ones stand out: an output line with its input
// line and uses, or an input line with every output line it wrote.
function paintOrigins() {
  chosenInputLines = new Set();
  chosenOutputLines = new Set();
  const chosenOrigin = selectedOutput >= 1 && selectedOutput <= writtenLines ? originAt(selectedOutput) : null;
  if (chosenOrigin) {
    chosenOutputLines.add(selectedOutput);
    chosenInputLines.add(chosenOrigin.line);
    for (const use of chosenOrigin.uses) chosenInputLines.add(use.line);
  }
  if (selectedInput) {
    chosenInputLines.add(selectedInput);
    const { lines, useStart, useLine } = result.packedOrigins;
    for (let n = 1; n <= writtenLines; n++) {
      let chosen = lines[n - 1] === selectedInput;
      for (let k = useStart[n - 1]; !chosen && k < useStart[n]; k++) chosen = useLine[k] === selectedInput;
      if (chosen) chosenOutputLines.add(n);
    }
  }
  output.dispatch({ effects: repaint.of(null) });
  input.dispatch({ effects: repaint.of(null) });
}

// Each diagnostic underlined at its column, and listed under the panes.
function paintDiagnostics() {
  const marks = [];
  const list = $("diagnostics");
  list.replaceChildren();
  for (const d of result.diagnostics) {
    const item = list.appendChild(document.createElement("li"));
    item.className = `diag-${d.severity}`;
    item.textContent = `${d.line ? `line ${d.line}: ` : ""}${d.severity}: ${d.message} [${d.tag}]` +
        d.notes.map((n) => `\n    line ${n.line}: ${n.message}`).join("");
    item.tabIndex = 0;
    if (d.line < 1 || d.line > input.state.doc.lines) continue;
    const line = input.state.doc.line(d.line);
    // Columns count bytes; the editor counts UTF-16 units.
    const bytes = encoder.encode(line.text);
    const toOffset = (column) =>
        new TextDecoder().decode(bytes.subarray(0, Math.max(0, column - 1))).length;
    let from = line.from + Math.min(toOffset(d.column), line.length);
    // A column past the line's end, where a missing name would go, marks the
    // line's last character (both halves of a surrogate pair).
    if (from === line.to && line.length > 0) from -= /[\udc00-\udfff]$/.test(line.text) && line.length > 1 ? 2 : 1;
    const to = Math.max(from + 1, line.from + Math.min(toOffset(d.column + Math.max(d.length, 1)), line.length));
    if (to <= line.to) {
      marks.push(Decoration.mark({
        class: `underline-${d.severity}`, attributes: { title: d.message },
      }).range(from, to));
    } else if (line.length === 0) {
      marks.push(Decoration.line({ class: `underline-${d.severity}` }).range(line.from));
    }
    item.onclick = () => {
      input.dispatch({ selection: { anchor: line.from }, scrollIntoView: true });
      input.focus();
    };
    item.onkeydown = (event) => {
      if (event.key === "Enter") item.onclick();
    };
  }
  $("diagnostics-heading").textContent = `Diagnostics (${result.diagnostics.length}` +
      (result.omitted ? `, ${result.omitted} more not shown)` : ")");
  input.dispatch({ effects: inputMarks.set.of(Decoration.set(marks, true)) });
}

// Names the origin of output line `line` and marks its lines: for as long as
// the pointer is over it, or until the next choice where `keep`.
let keptOutput = 0;
function showOrigin(line, keep) {
  if (!result) return;
  const origin = line >= 1 && line <= writtenLines ? originAt(line) : null;
  const unkept = !origin && result.more_origins > 0 && line > writtenLines && line < output.state.doc.lines;
  $("origin").textContent = origin ? `output line ${line}: ${describeOrigin(origin)}`
      : unkept ? `output line ${line}: the page keeps the origins of the first ${writtenLines} lines only`
      : "";
  if (keep) keptOutput = line;
  if (!origin && !keep) line = keptOutput;
  if (line !== selectedOutput || selectedInput) {
    selectedOutput = line;
    selectedInput = 0;
    paintOrigins();
  }
}

function selectInput(line) {
  keptOutput = 0;
  selectedInput = line;
  selectedOutput = 0;
  if (result) {
    paintOrigins();
    const count = chosenOutputLines.size;
    $("origin").textContent = `input line ${line} writes ${count} output line${count === 1 ? "" : "s"}`;
  }
}

// --- the menu, the link, the download

function setInput(text) {
  input.dispatch({ changes: { from: 0, to: input.state.doc.length, insert: text } });
}

const menu = $("examples");
for (const name of Object.keys(examples)) menu.add(new Option(name, name));
menu.onchange = () => {
  if (menu.value) setInput(examples[menu.value]);
  menu.value = "";
};

$("download").onclick = () => {
  if (!result) return;
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([result.output], { type: "application/octet-stream" }));
  link.download = "output.txt";
  link.click();
  URL.revokeObjectURL(link.href);
};

$("share").onclick = async () => {
  if (input.state.doc.length > kLinkLimit) {
    $("status").textContent = "the input is too long for a link";
    return;
  }
  const url = location.href.split("#")[0] + (await encodeFragment(input.state.doc.toString()));
  history.replaceState(null, "", url);
  try {
    await navigator.clipboard.writeText(url);
    $("status").textContent = "link copied";
  } catch {
    $("status").textContent = "the address bar holds the link";
  }
};

window.addEventListener("hashchange", async () => {
  const text = await decodeFragment(location.hash);
  if (text !== null && text !== input.state.doc.toString()) setInput(text);
});

decodeFragment(location.hash).then((start) => {
  // A link of ours that holds no input was cut short or damaged on its way:
  // say so, since the example in its place soon takes its address.
  if (start === null && /^#[zt]=/.test(location.hash)) {
    $("notice").textContent = "This link's input could not be read (it is cut short, damaged or too long): " +
        "the page starts with an example instead.";
    $("notice").hidden = false;
  }
  setInput(start ?? examples[Object.keys(examples).find((n) => n.startsWith("nested"))] ?? "");
});
// For the browser test and for the curious, from the console.
window.linemacPlayground = {
  input, output, runner, get result() { return result; }, get lastRunText() { return lastRunText; },
  // Whether an edit waits for its run to start.
  get runPending() { return timer !== 0; },
};
