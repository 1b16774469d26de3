// Starts linemac-lsp for .lmac files through VS Code's language client; the
// grammar keeps the colours, the server adds what only linemac's own run
// knows. A new linemac.serverPath takes effect at once: the client on the
// old program stops and one on the new program starts.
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

exports.activate = function activate(context) {
  context.subscriptions.push(vscode.workspace.onDidChangeConfiguration((event) => {
    if (event.affectsConfiguration('linemac.serverPath')) restarting = restarting.then(restartClient);
  }));
  return startClient();
};

exports.deactivate = function deactivate() {
  return restarting.then(() => (client ? client.stop() : undefined));
};
