// Starts linemac-lsp for .lmac files through VS Code's language client; the
// grammar keeps the colours, the server adds what only linemac's own run
// knows. A new linemac.serverPath takes effect at once: the client on the
// old program stops and one on the new program starts. The command
// linemac.expandMacro (also the code action "Expand this use") shows the
// whole expansion of a use in a read-only document beside the source, each
// line's origin after it.
'use strict';
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;
// Restarts run one after the other, however fast the setting changes.
let restarting = Promise.resolve();

function startClient() {
  const command = vscode.workspace.getConfiguration('linemac').get('serverPath') || 'linemac-lsp';
  client = new LanguageClient('linemac', 'linemac', { command, args: ['--stdio'] },
    { documentSelector: [{ language: 'linemac' }] });
  // A program that does not start is shown by the client itself; the
  // extension stays active so that a corrected path can start it.
  return client.start().catch(() => {});
}

async function restartClient() {
  const old = client;
  client = undefined;
  if (old) await old.stop().catch(() => {});
  await startClient();
}

// The expansions' documents: their own scheme, their texts and their lines'
// origins, by URI.
const expansionScheme = 'linemac-expansion';
const expansionTexts = new Map();
const expansionOrigins = new Map();
const expansionChanged = new vscode.EventEmitter();
let originDecoration;

// Where a line of an expansion comes from, as people count lines.
function originText(line) {
  const parts = [`line ${line.line + 1}`];
  line.uses.forEach((use, index) => {
    if (index === line.uses.length - 1 && line.moreUses) parts.push(`… ${line.moreUses} more`);
    parts.push(`in ${use.name} at line ${use.line + 1}`);
  });
  return parts.join(', ');
}

function decorate(editor) {
  const origins = expansionOrigins.get(editor.document.uri.toString());
  if (origins) editor.setDecorations(originDecoration, origins);
}

// `params` names the use (a document and a place in it): the code action's
// argument, or else the cursor in the active linemac editor.
async function expandMacro(params) {
  const editor = vscode.window.activeTextEditor;
  if (!params) {
    if (!editor || editor.document.languageId !== 'linemac') {
      vscode.window.showInformationMessage('linemac: put the cursor on a #usemacro line of a linemac file');
      return;
    }
    params = client.code2ProtocolConverter.asTextDocumentPositionParams(editor.document, editor.selection.active);
  }
  if (!client) {
    vscode.window.showErrorMessage('linemac: linemac-lsp is not running');
    return;
  }
  let result;
  try {
    result = await client.sendRequest('linemac/expandMacro', params);
  } catch (error) {
    vscode.window.showErrorMessage(`linemac: ${error.message}`);
    return;
  }
  if (!result) {
    vscode.window.showInformationMessage('linemac: no macro use at the cursor');
    return;
  }
  const source = vscode.Uri.parse(params.textDocument.uri);
  const uri = vscode.Uri.from({ scheme: expansionScheme, path: `${source.path}.${result.line + 1}.expansion` });
  const key = uri.toString();
  expansionTexts.set(key, result.lines.map((line) => line.text).join('\n'));
  expansionOrigins.set(key, result.lines.map((line, index) => ({
    range: new vscode.Range(index, line.text.length, index, line.text.length),
    renderOptions: { after: { contentText: originText(line) } },
  })));
  expansionChanged.fire(uri);
  const document = await vscode.workspace.openTextDocument(uri);
  decorate(await vscode.window.showTextDocument(document,
    { viewColumn: vscode.ViewColumn.Beside, preview: true, preserveFocus: true }));
  if (result.note) vscode.window.showWarningMessage(`linemac: ${result.note}`);
}

exports.activate = function activate(context) {
  originDecoration = vscode.window.createTextEditorDecorationType({
    after: { color: new vscode.ThemeColor('editorCodeLens.foreground'), margin: '0 0 0 2em' },
  });
  context.subscriptions.push(
    vscode.workspace.onDidChangeConfiguration((event) => {
      if (event.affectsConfiguration('linemac.serverPath')) restarting = restarting.then(restartClient);
    }),
    originDecoration,
    vscode.workspace.registerTextDocumentContentProvider(expansionScheme, {
      onDidChange: expansionChanged.event,
      provideTextDocumentContent: (uri) => expansionTexts.get(uri.toString()) || '',
    }),
    // An editor shown again has lost its decorations.
    vscode.window.onDidChangeVisibleTextEditors((editors) => editors.forEach(decorate)),
    vscode.commands.registerCommand('linemac.expandMacro', expandMacro));
  return startClient();
};

exports.deactivate = function deactivate() {
  return restarting.then(() => (client ? client.stop() : undefined));
};
