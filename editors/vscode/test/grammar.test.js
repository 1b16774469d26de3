// Tokenizes editors/tests/sample.lmac with the TextMate grammar, as VS Code
// would, and compares each token's scopes with sample.tm-scopes. Needs only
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

(async () => {
  const actual = await tokenLines();
  const expectedPath = path.join(tests, 'sample.tm-scopes');
  if (process.argv.includes('--print')) {
    console.log(actual.join('\n'));
    return;
  }
  const expected = fs.readFileSync(expectedPath, 'utf8').split('\n').filter((l) => l && !l.startsWith('#'));
  assert.deepStrictEqual(actual, expected);
  console.log(`grammar: ${actual.length} tokens as expected`);
})().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
