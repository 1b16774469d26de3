// Tokenizes editors/tests/sample.lmac with the TextMate grammar, as VS Code
// would, and compares each token's scopes with sample.tm-scopes; then checks
// the problem matcher's pattern on linemac-check's output format. Needs only
// node and the two packages of package.json.
'use strict';
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const textmate = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

const here = __dirname;
const tests = path.join(here, '..', '..', 'tests');
const grammarPath = path.join(here, '..', 'syntaxes', 'linemac.tmLanguage.json');

async function tokenLines() {
  const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const registry = new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async () =>
      textmate.parseRawGrammar(fs.readFileSync(grammarPath, 'utf8'), grammarPath),
  });
  const grammar = await registry.loadGrammar('source.linemac');
  const lines = fs.readFileSync(path.join(tests, 'sample.lmac'), 'latin1').split('\n');
  if (lines[lines.length - 1] === '') lines.pop();
  const out = [];
  let state = textmate.INITIAL;
  lines.forEach((line, index) => {
    const result = grammar.tokenizeLine(line, state);
    for (const token of result.tokens) {
      const text = line.slice(token.startIndex, token.endIndex);
      const scopes = token.scopes.filter((scope) => scope !== 'source.linemac');
      out.push(`${index + 1} ${token.startIndex + 1} ${JSON.stringify(text)} ${scopes.join(' ') || '-'}`);
    }
    state = result.ruleStack;
  });
  return out;
}

function checkProblemMatcher() {
  const manifest = JSON.parse(fs.readFileSync(path.join(here, '..', 'package.json'), 'utf8'));
  const matcher = manifest.contributes.problemMatchers[0];
  const pattern = new RegExp(matcher.pattern.regexp);
  const line =
    "a.lmac:5:2: warning: '#Macro' is not a directive: directive words are case-sensitive, " +
    "so the line is dropped; write '#macro' [near-directive]";
  const match = pattern.exec(line);
  assert.ok(match, 'the problem matcher reads a diagnostic');
  assert.strictEqual(match[matcher.pattern.file], 'a.lmac');
  assert.strictEqual(match[matcher.pattern.line], '5');
  assert.strictEqual(match[matcher.pattern.column], '2');
  assert.strictEqual(match[matcher.pattern.severity], 'warning');
  assert.strictEqual(match[matcher.pattern.code], 'near-directive');
  assert.strictEqual(pattern.exec('a.lmac:7: note: in the expansion of \'m\' used here'), null);
  assert.strictEqual(matcher.fileLocation[0], 'autoDetect');
  // Notes, and errors about the file as a whole, reach the Problems view too.
  const [note, file] = ['linemac-check-note', 'linemac-check-file'].map((name) =>
    manifest.contributes.problemMatchers.find((m) => m.name === name));
  const noted = new RegExp(note.pattern.regexp).exec("a.lmac:7: note: in the expansion of 'm' used here");
  assert.ok(noted, 'the note matcher reads a note');
  assert.strictEqual(noted[note.pattern.line], '7');
  assert.strictEqual(noted[note.pattern.message], "in the expansion of 'm' used here");
  const whole = new RegExp(file.pattern.regexp).exec('missing.lmac: error: File not found. [io-error]');
  assert.ok(whole, 'the file matcher reads an error about the whole file');
  assert.strictEqual(whole[file.pattern.file], 'missing.lmac');
  assert.strictEqual(whole[file.pattern.code], 'io-error');
  assert.strictEqual(file.pattern.kind, 'file');
  assert.strictEqual(new RegExp(file.pattern.regexp).exec(line), null);
}

(async () => {
  const actual = await tokenLines();
  const expectedPath = path.join(tests, 'sample.tm-scopes');
  if (process.argv.includes('--print')) {
    console.log(actual.join('\n'));
    return;
  }
  const expected = fs.readFileSync(expectedPath, 'utf8').split('\n').filter((l) => l && !l.startsWith('#'));
  assert.deepStrictEqual(actual, expected);
  checkProblemMatcher();
  console.log(`grammar: ${actual.length} tokens as expected; problem matcher reads linemac-check's output`);
})().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
