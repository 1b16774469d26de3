// Starts linemac-lsp for .lmac files through VS Code's language client; the
// grammar keeps the colours, the server adds what only linemac's own run
// knows.
'use strict';
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

exports.activate = function activate() {
  const command = vscode.workspace.getConfiguration('linemac').get('serverPath') || 'linemac-lsp';
  client = new LanguageClient('linemac', 'linemac', { command, args: ['--stdio'] },
    { documentSelector: [{ language: 'linemac' }] });
  return client.start();
};

exports.deactivate = function deactivate() {
  return client ? client.stop() : undefined;
};
