// linemac-lsp through vscode-jsonrpc, the JSON-RPC layer of VS Code's own
// language client: the lifecycle, diagnostics and their ranges, definition,
// hover with an expansion, completion, references, a refused rename, a quick
// fix, an unknown method, signature help, folding and highlights, the whole
// expansion of a use and its code action, changes of ranges and of the whole
// text, a large document, and the exit status. LINEMAC_LSP names the server,
// and LINEMAC_RUNNER what starts it (wine, for the Windows build).
'use strict';
const assert = require('assert');
const { spawn } = require('child_process');
let rpc;
try {
  rpc = require('vscode-jsonrpc/node');
} catch (error) {
  console.error('protocol.test.js: vscode-jsonrpc is missing: run "bash tools/install-deps.sh", ' +
                'which installs the npm packages of tests/lsp/package.json');
  process.exit(1);
}

const command = process.env.LINEMAC_LSP || 'linemac-lsp';
const runner = process.env.LINEMAC_RUNNER;
const server = spawn(runner || command, runner ? [command] : [], { stdio: ['pipe', 'pipe', 'inherit'] });
const connection = rpc.createMessageConnection(
  new rpc.StreamMessageReader(server.stdout), new rpc.StreamMessageWriter(server.stdin));
const published = [];
let waiting = null;
connection.onNotification('textDocument/publishDiagnostics', (params) => {
  published.push(params);
  if (waiting) waiting();
});
connection.listen();

// The diagnostics of `version`, once published; those of versions before it
// that came together with it may never be.
function diagnosticsOf(version) {
  return new Promise((resolve) => {
    const check = () => {
      const found = published.find((p) => p.uri === uri && p.version === version);
      if (found) { waiting = null; resolve(found); }
    };
    waiting = check;
    check();
  });
}

function nextDiagnostics() {
  const count = published.length;
  return new Promise((resolve) => {
    waiting = () => { if (published.length > count) { waiting = null; resolve(published[published.length - 1]); } };
  });
}

const uri = 'file:///work/ops.lmac';
const text = [
  '#macro leave', '    popq %rbp', '    rett', '#endmacro',
  'f:', '#usemacro leave', '#Macro wrong', '#usemacro nope', '#usemacro ', '',
].join('\n');

// `text` with `edits` made, their positions counted in UTF-16 units of
// lines that end at LF (the texts here are ASCII without CRs).
function applyEdits(text, edits) {
  const starts = [0];
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) starts.push(at + 1);
  const offset = (position) => starts[position.line] + position.character;
  const sorted = [...edits].sort((a, b) => offset(b.range.start) - offset(a.range.start));
  for (const edit of sorted)
    text = text.slice(0, offset(edit.range.start)) + edit.newText + text.slice(offset(edit.range.end));
  return text;
}

(async () => {
  const init = await connection.sendRequest('initialize', { processId: null, rootUri: null, capabilities: {} });
  assert.strictEqual(init.capabilities.positionEncoding, 'utf-16');
  assert.strictEqual(init.capabilities.textDocumentSync.change, 2);
  connection.sendNotification('initialized', {});

  let diagnostics = nextDiagnostics();
  connection.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'linemac', version: 1, text } });
  let report = await diagnostics;
  assert.deepStrictEqual(report.diagnostics.map((d) => [d.range.start.line, d.code]),
    [[6, 'near-directive'], [7, 'undefined-macro'], [8, 'undefined-macro'], [8, 'empty-name']]);

  const definition = await connection.sendRequest('textDocument/definition',
    { textDocument: { uri }, position: { line: 5, character: 12 } });
  assert.deepStrictEqual(definition.range.start, { line: 0, character: 7 });
  const hover = await connection.sendRequest('textDocument/hover',
    { textDocument: { uri }, position: { line: 5, character: 12 } });
  assert.ok(hover.contents.value.includes('This use writes:\n\n```\n    popq %rbp\n    rett\n```'), hover.contents.value);
  const completion = await connection.sendRequest('textDocument/completion',
    { textDocument: { uri }, position: { line: 8, character: 10 } });
  assert.deepStrictEqual(completion.items.map((i) => i.label), ['leave']);
  const references = await connection.sendRequest('textDocument/references',
    { textDocument: { uri }, position: { line: 0, character: 8 }, context: { includeDeclaration: true } });
  assert.deepStrictEqual(references.map((r) => r.range.start.line), [0, 5]);
  await assert.rejects(connection.sendRequest('textDocument/rename',
    { textDocument: { uri }, position: { line: 6, character: 3 }, newName: 'x' }), /no macro name here/);
  await assert.rejects(connection.sendRequest('linemac/nothing', {}), (error) => error.code === -32601);
  const symbols = await connection.sendRequest('textDocument/documentSymbol', { textDocument: { uri } });
  assert.deepStrictEqual(symbols.map((s) => [s.name, s.range.start.line, s.range.end.line]), [['leave', 0, 3]]);
  // Each diagnostic covers its word: '#Macro' has 'Macro', the use its line.
  assert.deepStrictEqual(report.diagnostics.slice(0, 2).map((d) => [d.range.start.character, d.range.end.character]),
    [[1, 6], [0, 14]]);
  const capabilities = init.capabilities;
  assert.deepStrictEqual(capabilities.signatureHelpProvider.triggerCharacters, [' ', ',']);
  assert.strictEqual(capabilities.foldingRangeProvider, true);
  const swapUri = 'file:///work/swap.lmac';
  diagnostics = nextDiagnostics();
  connection.sendNotification('textDocument/didOpen', { textDocument: { uri: swapUri, languageId: 'linemac', version: 1,
    text: '#macro swap\nxchg \\0, \\1\n#endmacro\n#usemacro swap ax,bx\n#macro open\nx\n' } });
  await diagnostics;
  const help = await connection.sendRequest('textDocument/signatureHelp', { textDocument: { uri: swapUri },
    position: { line: 3, character: 18 }, context: { triggerKind: 2, triggerCharacter: ',', isRetrigger: false } });
  assert.strictEqual(help.signatures[0].label, '#usemacro swap \\0,\\1');
  assert.strictEqual(help.activeParameter, 1);
  assert.deepStrictEqual(help.signatures[0].parameters.map((p) => p.label), [[15, 17], [18, 20]]);
  assert.ok(help.signatures[0].parameters[1].documentation.value.startsWith('Fills `\\1`, on body line 2'));
  const folds = await connection.sendRequest('textDocument/foldingRange', { textDocument: { uri: swapUri } });
  assert.deepStrictEqual(folds.map((f) => [f.startLine, f.endLine]), [[0, 2], [4, 5]]);
  const marks = await connection.sendRequest('textDocument/documentHighlight',
    { textDocument: { uri: swapUri }, position: { line: 3, character: 11 } });
  assert.deepStrictEqual(marks.map((m) => [m.range.start.line, m.kind]), [[0, 3], [3, 2]]);
  assert.strictEqual(completion.items[0].kind, 3);
  const tokens = await connection.sendRequest('textDocument/semanticTokens/full', { textDocument: { uri } });
  assert.deepStrictEqual(tokens.data, []);  // the body has no escape
  // The whole expansion of a use, of a name not defined, and of no use.
  const at = (line, character) => ({ textDocument: { uri }, position: { line, character } });
  const expansion = await connection.sendRequest('linemac/expandMacro', at(5, 3));
  assert.deepStrictEqual(expansion, {
    name: 'leave', line: 5, complete: true,
    lines: [
      { text: '    popq %rbp', line: 1, outputLine: 2, uses: [{ name: 'leave', line: 5 }] },
      { text: '    rett', line: 2, outputLine: 3, uses: [{ name: 'leave', line: 5 }] },
    ],
  });
  const undefinedUse = await connection.sendRequest('linemac/expandMacro', at(7, 12));
  assert.deepStrictEqual(undefinedUse.lines, [{ text: 'NO MACRO nope', line: 7, outputLine: 4, uses: [] }]);
  assert.strictEqual(await connection.sendRequest('linemac/expandMacro', at(4, 0)), null);
  const expandActions = await connection.sendRequest('textDocument/codeAction',
    { textDocument: { uri }, range: { start: { line: 5, character: 3 }, end: { line: 5, character: 3 } },
      context: { diagnostics: [] } });
  assert.deepStrictEqual(expandActions, [{ title: 'Expand this use', kind: 'refactor.inline',
    command: { title: 'Expand this use', command: 'linemac.expandMacro', arguments: [at(5, 3)] } }]);
  assert.deepStrictEqual(await connection.sendRequest('textDocument/codeAction',
    { textDocument: { uri }, range: { start: { line: 4, character: 0 }, end: { line: 4, character: 0 } },
      context: { diagnostics: [] } }), []);
  assert.deepStrictEqual(init.capabilities.codeActionProvider, { codeActionKinds: ['quickfix', 'refactor.inline'] });

  // A request cancelled at once is answered, as cancelled or done.
  const source = new rpc.CancellationTokenSource();
  const pending = connection.sendRequest('textDocument/hover',
    { textDocument: { uri }, position: { line: 5, character: 12 } }, source.token);
  source.cancel();
  await pending.then(() => {}, (error) => assert.strictEqual(error.code, -32800));

  // The quick fix for '#Macro wrong', with the diagnostic the client holds,
  // made as the client makes a WorkspaceEdit.
  const held = report.diagnostics.filter((d) => d.range.start.line === 6);
  const actions = await connection.sendRequest('textDocument/codeAction', {
    textDocument: { uri }, range: { start: { line: 6, character: 3 }, end: { line: 6, character: 3 } },
    context: { diagnostics: held },
  });
  assert.deepStrictEqual(actions.map((a) => [a.title, a.kind, a.diagnostics]), [["Write '#macro'", 'quickfix', held]]);
  assert.strictEqual(applyEdits(text, actions[0].edit.changes[uri]).split('\n')[6], '#macro wrong');

  // A change that mends the mistakes, then a large document with runaway recursion.
  diagnostics = nextDiagnostics();
  connection.sendNotification('textDocument/didChange',
    { textDocument: { uri, version: 2 }, contentChanges: [{ text: '#macro leave\nret\n#endmacro\n#usemacro leave\n' }] });
  report = await diagnostics;
  assert.strictEqual(report.version, 2);
  assert.deepStrictEqual(report.diagnostics, []);
  // Ranges, counted in UTF-16 units: the emoji takes two. Two changes sent
  // together build on each other, the second on the first.
  const range = (line, start, end) => ({ start: { line, character: start }, end: { line, character: end } });
  connection.sendNotification('textDocument/didChange', { textDocument: { uri, version: 3 },
    contentChanges: [{ range: range(1, 0, 0), text: '\u{1F600} ' }, { range: range(1, 3, 6), text: 'rett' }] });
  connection.sendNotification('textDocument/didChange', { textDocument: { uri, version: 4 },
    contentChanges: [{ range: range(3, 10, 15), text: 'nope' }] });
  report = await diagnosticsOf(4);
  assert.deepStrictEqual(report.diagnostics.map((d) => [d.range.start.line, d.code]), [[3, 'undefined-macro']]);
  diagnostics = nextDiagnostics();
  connection.sendNotification('textDocument/didChange', { textDocument: { uri, version: 5 },
    contentChanges: [{ range: range(3, 10, 14), text: 'leave' }] });
  report = await diagnostics;
  assert.deepStrictEqual([report.version, report.diagnostics], [5, []]);
  const edited = await connection.sendRequest('linemac/expandMacro', at(3, 3));
  assert.deepStrictEqual(edited.lines.map((l) => l.text), ['\u{1F600} rett']);
  const large = '#macro r\n#usemacro r\n#endmacro\n' + 'plain line of text\n'.repeat(500000) + '#usemacro r\n';
  const started = Date.now();
  diagnostics = nextDiagnostics();
  connection.sendNotification('textDocument/didChange',
    { textDocument: { uri, version: 6 }, contentChanges: [{ text: large }] });
  report = await diagnostics;
  assert.deepStrictEqual(report.diagnostics.map((d) => d.code), ['runaway-recursion']);
  const seconds = (Date.now() - started) / 1000;
  assert.ok(seconds < 30, `a large document took ${seconds} s`);  // a hang guard only
  // The runaway's expansion: what is written before linemac's run ends, and why.
  const runaway = await connection.sendRequest('linemac/expandMacro',
    { textDocument: { uri }, position: { line: 500003, character: 0 } });
  assert.deepStrictEqual([runaway.lines, runaway.complete], [[], false]);
  assert.match(runaway.note, /Stack overflow/);

  await connection.sendRequest('shutdown');
  connection.sendNotification('exit');
  const status = await new Promise((resolve) => server.on('exit', resolve));
  assert.strictEqual(status, 0);
  console.log(`lsp protocol: 1 passed, 0 failed (a 9 MB document checked in ${seconds.toFixed(2)} s)`);
  process.exit(0);
})().catch((error) => {
  console.error(error);
  server.kill();
  process.exit(1);
});
