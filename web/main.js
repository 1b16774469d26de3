// The playground page: the input, linemac's output beside it with each line
// tinted by where it comes from, the checker's diagnostics, the examples and
// the link that keeps the input.
import { RangeSetBuilder, StateEffect, StateField } from "@codemirror/state";
import { Decoration, EditorView, hoverTooltip } from "@codemirror/view";
import examples from "linemac-examples";

import { inputView, outputView } from "./editor_setup.js";
import { bytesToText, describeOrigin, tintOf } from "./output_text.js";
import { Runner } from "./runner.js";
import { decodeFragment, encodeFragment } from "./url_state.js";

const kDebounceMs = 150;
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

const inputTints = decorationField();
const inputMarks = decorationField();
const outputTints = decorationField();

let result = null;        // the last finished run's result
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
          expansion.textContent = lines.length ? lines.join("\n") : "(writes no line)";
        });
      }
      return { dom };
    },
  };
});

const input = inputView($("input"), "", [
  inputTints.field, inputMarks.field, diagnosticHover,
  EditorView.domEventHandlers({
    click: (event, view) => {
      const pos = view.posAtCoords(event);
      if (pos !== null) selectInput(view.state.doc.lineAt(pos).number);
    },
  }),
], scheduleRun);

const output = outputView($("output"), [
  outputTints.field,
  EditorView.domEventHandlers({
    mousemove: (event, view) => {
      const pos = view.posAtCoords(event);
      if (pos !== null) showOrigin(view.state.doc.lineAt(pos).number, false);
    },
    click: (event, view) => {
      const pos = view.posAtCoords(event);
      if (pos !== null) showOrigin(view.state.doc.lineAt(pos).number, true);
    },
    keyup: (event, view) => showOrigin(view.state.doc.lineAt(view.state.selection.main.head).number, true),
  }),
]);

// --- running

const runner = new Runner(new URL("worker.js", import.meta.url), showResult);
let timer = 0;
let runningText = null;   // the text of the run under way
let lastRunText = null;   // the text whose result is shown

function scheduleRun() {
  clearTimeout(timer);
  $("status").textContent = "…";
  timer = setTimeout(() => {
    const text = input.state.doc.toString();
    resultInput = encoder.encode(text);
    runningText = text;
    $("status").textContent = "running…";
    document.body.dataset.state = "running";
    runner.run(resultInput);
    encodeFragment(text).then((fragment) => history.replaceState(null, "", fragment));
  }, kDebounceMs);
}

function showResult(next) {
  result = next;
  lastRunText = runningText;
  document.body.dataset.state = "done";
  const text = bytesToText(result.output);
  output.dispatch({ changes: { from: 0, to: output.state.doc.length, insert: text } });
  $("report").textContent = result.report;
  $("report").hidden = result.report === "";
  const lines = output.state.doc.lines - 1;  // the last LF ends the last line
  $("status").textContent = `exit status ${result.status} · ${result.output.length} bytes, ` +
      `${lines} line${lines === 1 ? "" : "s"} · ${result.milliseconds.toFixed(1)} ms`;
  paintOrigins();
  paintDiagnostics();
  showOrigin(Math.min(selectedOutput, output.state.doc.lines), false);
}

// Output lines tinted by their input line; the input lines that write any
// tinted alike; the selected ones stand out.
function paintOrigins() {
  const written = output.state.doc.lines - 1;  // the last LF ends the last line
  const outputBuilder = new RangeSetBuilder();
  for (let n = 1; n <= Math.min(written, result.origins.length); n++) {
    const origin = result.origins[n - 1];
    const chosen = n === selectedOutput ||
        (selectedInput && (origin.line === selectedInput || origin.uses.some((u) => u.line === selectedInput)));
    outputBuilder.add(output.state.doc.line(n).from, output.state.doc.line(n).from, Decoration.line({
      attributes: { style: `background-color: ${tintOf(origin.line)}`, class: chosen ? "chosen" : "" },
    }));
  }
  output.dispatch({ effects: outputTints.set.of(outputBuilder.finish()) });

  const sources = new Set(result.origins.slice(0, written).map((o) => o.line));
  const chosenOrigin = result.origins[selectedOutput - 1];
  const inputBuilder = new RangeSetBuilder();
  for (let n = 1; n <= input.state.doc.lines; n++) {
    const chosen = n === selectedInput || (chosenOrigin &&
        (chosenOrigin.line === n || chosenOrigin.uses.some((u) => u.line === n)));
    if (!sources.has(n) && !chosen) continue;
    inputBuilder.add(input.state.doc.line(n).from, input.state.doc.line(n).from, Decoration.line({
      attributes: { style: sources.has(n) ? `background-color: ${tintOf(n)}` : "",
                    class: chosen ? "chosen" : "" },
    }));
  }
  input.dispatch({ effects: inputTints.set.of(inputBuilder.finish()) });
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
    const from = line.from + Math.min(toOffset(d.column), line.length);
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
  }
  $("diagnostics-heading").textContent = `Diagnostics (${result.diagnostics.length}` +
      (result.omitted ? `, ${result.omitted} more not shown)` : ")");
  input.dispatch({ effects: inputMarks.set.of(Decoration.set(marks, true)) });
}

function showOrigin(line, select) {
  if (!result) return;
  const origin = result.origins[line - 1];
  $("origin").textContent = origin && line < output.state.doc.lines
      ? `output line ${line}: ${describeOrigin(origin)}` : "";
  if (select) {
    selectedOutput = line;
    selectedInput = 0;
    paintOrigins();
  }
}

function selectInput(line) {
  selectedInput = line;
  selectedOutput = 0;
  if (result) {
    paintOrigins();
    const count = result.origins.filter((o) => o.line === line || o.uses.some((u) => u.line === line)).length;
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

const start = await decodeFragment(location.hash);
setInput(start ?? examples[Object.keys(examples).find((n) => n.startsWith("nested"))] ?? "");
// For the browser test and for the curious, from the console.
window.linemacPlayground = {
  input, output, runner, get result() { return result; }, get lastRunText() { return lastRunText; },
};
