// The playground's WebAssembly module against the native programs: on every
// input, the same output bytes, exit status and report as linemac, the same
// origins as linemac-map's line map and the same diagnostics as
// linemac-check's JSON. Run by ctest with LINEMAC_BIN, LINEMAC_MAP_BIN,
// LINEMAC_CHECK_BIN and LINEMAC_WEB_MODULE (linemac-web.mjs) set.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import test from "node:test";
import { fileURLToPath } from "node:url";

import { wrapModule } from "../../web/linemac.js";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};
const modulePath = env("LINEMAC_WEB_MODULE");
const { default: createLinemac } = await import(modulePath);
const linemac = wrapModule(await createLinemac({
  wasmBinary: fs.readFileSync(modulePath.replace(/\.mjs$/, ".wasm")),
}));

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "linemac-web-"));
process.on("exit", () => fs.rmSync(scratch, { recursive: true, force: true }));

const bytes = (text) => Buffer.from(text, "latin1");  // one char, one byte

function native(program, args) {
  const run = spawnSync(program, args, { cwd: scratch, maxBuffer: 1 << 30 });
  if (run.error) throw run.error;
  return run;
}

// The JSON lines a companion prints, each object without its "file".
function jsonLines(stdout) {
  return stdout.toString("utf8").split("\n").filter((line) => line !== "").map((line) => {
    const { file, ...rest } = JSON.parse(line);
    if (rest.notes) rest.notes = rest.notes.map(({ file: _, ...note }) => note);
    return rest;
  });
}

// What the native programs make of `input`, in the module's terms.
function nativeResult(input) {
  const inputPath = path.join(scratch, "in.lmac");
  const outputPath = path.join(scratch, "out.txt");
  fs.writeFileSync(inputPath, input);
  fs.rmSync(outputPath, { force: true });
  const run = native(env("LINEMAC_BIN"), ["in.lmac", "out.txt"]);
  const map = native(env("LINEMAC_MAP_BIN"), ["in.lmac"]);
  const check = native(env("LINEMAC_CHECK_BIN"), ["--format=json", "in.lmac"]);
  return {
    output: fs.existsSync(outputPath) ? fs.readFileSync(outputPath) : Buffer.alloc(0),
    status: run.status,
    report: run.stdout.toString("latin1"),
    origins: jsonLines(map.stdout),
    diagnostics: jsonLines(check.stdout),
  };
}

function moduleResult(input) {
  const result = linemac.run(new Uint8Array(input));
  return {
    output: Buffer.from(result.output),
    status: result.status,
    report: Buffer.from(result.report, "utf8").toString("latin1"),
    origins: result.origins,
    diagnostics: result.diagnostics.map(({ length, fix, ...rest }) => rest),
  };
}

// Every input of `cases` ([name, bytes]) agrees; a failure names its input.
function agreeOn(cases) {
  assert.ok(cases.length > 0, "no input to compare");
  for (const [name, input] of cases) {
    const expected = nativeResult(input);
    const actual = moduleResult(input);
    const shown = `${name}: ${JSON.stringify(input.toString("latin1"))}`;
    assert.ok(actual.output.equals(expected.output),
              `output differs on ${shown}\nmodule: ${JSON.stringify(actual.output.toString("latin1"))}` +
              `\nnative: ${JSON.stringify(expected.output.toString("latin1"))}`);
    assert.equal(actual.status, expected.status, `status differs on ${shown}`);
    assert.equal(actual.report, expected.report, `report differs on ${shown}`);
    assert.deepEqual(actual.origins, expected.origins, `origins differ on ${shown}`);
    assert.deepEqual(actual.diagnostics, expected.diagnostics, `diagnostics differ on ${shown}`);
  }
}

// A small seeded generator (mulberry32), so that a failing seed reproduces.
function random(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const below = (n) => Math.floor(next() * n);
  return { below, pick: (items) => items[below(items.length)], chance: (p) => next() < p };
}

const kTexts = [
  "plain", "  indented", "x \\0 y", "\\1\\2\\9", "\\\\0 stays", "tail \\", "a\\b", "#", "# note",
  "#usemacr m0", "# macro m0", "#define X 1", "#include <x>", "\x00nul", "ctrl\x1a", "\xff\xfe",
  "caf\xc3\xa9", "half \xe2\x82", "cr\rinside", "\t#usemacro m0", "#endmacro", "#macro",
  "#usemacro", "#usemacro undefined", "#USEMACRO m0", "#usemacro\tm0 t", "x".repeat(150),
];
const kArguments = ["", " a", " a,b", " ,", " a,,c", " \\0", " 1,2,3,4,5,6,7,8,9,10,11", " sp ace",
                    " \xff", " c\rr", " " + "w".repeat(130)];

// Definitions whose bodies use only the macros defined before them, so that
// every expansion ends, then lines at the top level that use them.
function generated(seed) {
  const r = random(seed);
  const names = [];
  const lines = [];
  const definitions = r.below(6);
  for (let i = 0; i < definitions; i++) {
    const name = r.pick(["m", "\xff", "caf\xc3\xa9", "n\x00", "long".repeat(20)]) + i;
    lines.push(`#macro ${name}${r.chance(0.1) ? " extra" : ""}`);
    const bodyLines = r.below(5);
    for (let j = 0; j < bodyLines; j++) {
      if (names.length && r.chance(0.35)) {
        lines.push(`#usemacro ${r.pick(names)}${r.pick(kArguments)}`);
      } else if (r.chance(0.1)) {
        lines.push(`#macro inner${i}`, "from \\0", "#endmacro");
      } else {
        lines.push(r.pick(kTexts));
      }
    }
    if (!r.chance(0.05)) lines.push("#endmacro");
    names.push(name);
  }
  const topLines = 1 + r.below(10);
  for (let j = 0; j < topLines; j++) {
    if (names.length && r.chance(0.5)) {
      lines.push(`#usemacro ${r.pick(names.concat([`inner${r.below(6)}`]))}${r.pick(kArguments)}`);
    } else {
      lines.push(r.pick(kTexts));
    }
  }
  const end = r.chance(0.2) ? "\r\n" : "\n";
  return bytes(lines.join(end) + (r.chance(0.8) ? end : ""));
}

test("generated inputs", () => {
  const cases = [];
  for (let seed = 1; seed <= 400; seed++) cases.push([`seed ${seed}`, generated(seed)]);
  agreeOn(cases);
});

test("runaways at the nesting limit and the memory budget, after output or none", () => {
  const lines = (n) => Array.from({ length: n }, (_, i) => `line ${i}\n`).join("");
  agreeOn([
    ["recursion", bytes("#macro r\n#usemacro r\n#endmacro\n#usemacro r\n")],
    ["recursion after output", bytes(lines(40) + "#macro r\nout\n#usemacro r\n#endmacro\n#usemacro r\n")],
    ["mutual recursion", bytes("#macro a\n#usemacro b\n#endmacro\n#macro b\nb\n#usemacro a\n#endmacro\n#usemacro a\n")],
    ["growing arguments", bytes("#macro g\n#usemacro g \\0\\0\\0\\0\n#endmacro\n#usemacro g x\n")],
    ["growing arguments after output", bytes(lines(3) + "#macro g\nat \\0\n#usemacro g \\0\\0\n#endmacro\n#usemacro g ab\n")],
    ["names defined in a runaway", bytes("#macro d\n#macro n\\0\n#endmacro\n#usemacro d \\0x\n#endmacro\n#usemacro d x\n")],
  ]);
});

test("the examples and the fixtures", () => {
  const files = (folder, extension) => fs.readdirSync(path.join(root, folder))
    .filter((name) => name.endsWith(extension)).sort()
    .map((name) => [`${folder}/${name}`, fs.readFileSync(path.join(root, folder, name))]);
  agreeOn([...files("examples", ".lmac"), ...files("tests/cases", ".in"),
           ...files("tests/check", ".lmac")]);
});

test("the language cases' inputs", () => {
  const text = fs.readFileSync(path.join(root, "tests/language.cases"), "latin1");
  const cases = [];
  for (const block of text.split(/^=== /m).slice(1)) {
    const [name, ...rest] = block.split("\n");
    const end = rest.findIndex((line) => line.startsWith("---"));
    let input = rest.slice(0, end).map((line) => line + "\n").join("");
    if (rest[end].startsWith("--- no final LF")) input = input.slice(0, -1);
    cases.push([name, bytes(input)]);
  }
  agreeOn(cases);
});

test("inputs at the edges: empty, no LF, CRs alone, Ctrl-Z, a 1 MB line, 100,000 uses", () => {
  const uses = "#macro u\n\\0 \xf0\x9f\x98\x80\t\\1\n#endmacro\n" + "#usemacro u a,b\n".repeat(100000);
  agreeOn([
    ["empty", bytes("")],
    ["one line without LF", bytes("#usemacro x")],
    ["CRs alone", bytes("\r\r\r")],
    ["a lone Ctrl-Z", bytes("\x1a")],
    ["Ctrl-Z after a line", bytes("a\r\n\x1a")],
    ["control bytes", bytes("\x00\x01\x07\x08\x0b\x0c\x1b\x7f\n")],
    ["a 1 MB line", bytes("x".repeat(1 << 20) + "\n")],
    ["a 1 MB argument", bytes("#macro e\n<\\0>\n#endmacro\n#usemacro e " + "y".repeat(1 << 20) + "\n")],
    ["100,000 uses", bytes(uses)],
  ]);
});

test("an input the module has no memory for is refused, not written over its memory", () => {
  const memory = new Uint8Array(64);
  const starved = wrapModule({ _linemac_web_alloc: () => 0, _linemac_web_free: () => {}, HEAPU8: memory });
  assert.throws(() => starved.run(new Uint8Array([0x61, 0x0a])), /out of memory/);
  assert.ok(memory.every((b) => b === 0), "nothing was written at address 0");
});
