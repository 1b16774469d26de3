// Runs extension.js against stand-ins for VS Code's API and the language
// client that record what it does: activation starts the configured server,
// a change of linemac.serverPath stops that client before one on the new path
// starts, changes come into effect one after the other, other settings
// restart nothing, and deactivation stops the last client.
'use strict';
const assert = require('node:assert');
const Module = require('node:module');
const path = require('node:path');

const events = [];
let serverPath = 'linemac-lsp';
let configurationListener;
let clients = 0;

class FakeClient {
  constructor(id, name, server) {
    this.number = ++clients;
    this.command = server.command;
    events.push(`new ${this.number} ${server.command} ${server.args.join(' ')}`);
  }
  async start() {
    await new Promise((resolve) => setTimeout(resolve, 5));
    events.push(`start ${this.number}`);
  }
  async stop() {
    await new Promise((resolve) => setTimeout(resolve, 5));
    events.push(`stop ${this.number}`);
  }
}

const vscode = {
  workspace: {
    getConfiguration: (section) => ({ get: (key) => (section === 'linemac' && key === 'serverPath' ? serverPath : undefined) }),
    onDidChangeConfiguration: (listener) => {
      configurationListener = listener;
      return { dispose() {} };
    },
  },
};
const load = Module._load;
Module._load = function loadStandIn(request, ...rest) {
  if (request === 'vscode') return vscode;
  if (request === 'vscode-languageclient/node') return { LanguageClient: FakeClient };
  return load.call(this, request, ...rest);
};
const extension = require(path.join(__dirname, '..', 'extension.js'));

function change(...keys) {
  configurationListener({ affectsConfiguration: (key) => keys.includes(key) });
}

(async () => {
  const context = { subscriptions: [] };
  await extension.activate(context);
  assert.strictEqual(context.subscriptions.length, 1, 'the listener is disposed with the extension');
  change('editor.fontSize');
  serverPath = '/opt/a/linemac-lsp';
  change('linemac', 'linemac.serverPath');
  await new Promise((resolve) => setTimeout(resolve, 50));
  // Two changes at once: each restart starts the path in force when it runs.
  serverPath = '/opt/b/linemac-lsp';
  change('linemac', 'linemac.serverPath');
  serverPath = '/opt/c/linemac-lsp';
  change('linemac', 'linemac.serverPath');
  await extension.deactivate();
  assert.deepStrictEqual(events, [
    'new 1 linemac-lsp --stdio', 'start 1',
    'stop 1', 'new 2 /opt/a/linemac-lsp --stdio', 'start 2',
    'stop 2', 'new 3 /opt/c/linemac-lsp --stdio', 'start 3',
    'stop 3', 'new 4 /opt/c/linemac-lsp --stdio', 'start 4',
    'stop 4',
  ]);
  console.log('extension: the server restarts on a new linemac.serverPath, one change after the other');
})().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
