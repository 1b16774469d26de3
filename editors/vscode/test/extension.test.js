// Runs extension.js against stand-ins for VS Code's API and the language
// client that record what it does: activation starts the configured server,
// a change of linemac.serverPath stops that client before one on the new path
// starts, changes come into effect one after the other, other settings
// restart nothing, and deactivation stops the last client; the command
// linemac.expandMacro, with the code action's argument or at the cursor, asks
// the client for the expansion and shows it, read-only, beside the source,
// each line's origin after it.
'use strict';
const assert = require('node:assert');
const Module = require('node:module');
const path = require('node:path');

const events = [];
let serverPath = 'linemac-lsp';
let configurationListener;
let clients = 0;

// What the stand-in server answers to linemac/expandMacro, by the line asked.
const expansions = {
  5: {
    name: 'leave', line: 5, complete: true,
    lines: [
      { text: '    popq %rbp', line: 1, outputLine: 2, uses: [{ name: 'leave', line: 5 }] },
      { text: '    rett', line: 2, outputLine: 3,
        uses: [{ name: 'inner', line: 9 }, { name: 'leave', line: 5 }], moreUses: 3 },
    ],
  },
  6: { name: 'r', line: 6, complete: false, lines: [], note: 'linemac\'s run ends here with "Stack overflow"' },
};
const shown = [];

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
  async sendRequest(method, params) {
    shown.push(`request ${this.number} ${method} ${params.textDocument.uri} ${params.position.line}:${params.position.character}`);
    return expansions[params.position.line] || null;
  }
}
FakeClient.prototype.code2ProtocolConverter = {
  asTextDocumentPositionParams: (document, position) => ({
    textDocument: { uri: document.uri.toString() }, position: { line: position.line, character: position.character },
  }),
};

class Uri {
  constructor(scheme, path) { this.scheme = scheme; this.path = path; }
  static parse(text) { const [scheme, rest] = text.split(/:(.*)/s); return new Uri(scheme, rest.replace(/^\/\//, '')); }
  static from({ scheme, path }) { return new Uri(scheme, path); }
  toString() { return this.scheme === 'file' ? `file://${this.path}` : `${this.scheme}:${this.path}`; }
}
const providers = {};
const commands = {};

const disposable = { dispose() {} };
const vscode = {
  Uri,
  Range: class { constructor(...at) { this.at = at; } },
  ThemeColor: class { constructor(id) { this.id = id; } },
  EventEmitter: class {
    constructor() { this.event = (listener) => { this.listener = listener; return disposable; }; }
    fire(value) { if (this.listener) this.listener(value); }
  },
  ViewColumn: { Beside: -2 },
  workspace: {
    getConfiguration: (section) => ({ get: (key) => (section === 'linemac' && key === 'serverPath' ? serverPath : undefined) }),
    onDidChangeConfiguration: (listener) => {
      configurationListener = listener;
      return disposable;
    },
    registerTextDocumentContentProvider: (scheme, provider) => {
      providers[scheme] = provider;
      return disposable;
    },
    openTextDocument: async (uri) => ({ uri, text: await providers[uri.scheme].provideTextDocumentContent(uri) }),
  },
  window: {
    activeTextEditor: undefined,
    createTextEditorDecorationType: (options) => ({ options, dispose() {} }),
    onDidChangeVisibleTextEditors: () => disposable,
    showTextDocument: async (document, options) => {
      shown.push(`show ${document.uri} beside=${options.viewColumn === -2} focus kept=${options.preserveFocus}: ` +
        JSON.stringify(document.text));
      return {
        document,
        setDecorations: (type, decorations) => shown.push(`decorations ${decorations.map((d) =>
          `${d.range.at.join(',')} "${d.renderOptions.after.contentText}"`).join('; ')}`),
      };
    },
    showInformationMessage: (message) => shown.push(`information: ${message}`),
    showWarningMessage: (message) => shown.push(`warning: ${message}`),
    showErrorMessage: (message) => shown.push(`error: ${message}`),
  },
  commands: {
    registerCommand: (name, handler) => {
      commands[name] = handler;
      return disposable;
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
  assert.strictEqual(context.subscriptions.length, 5, 'the listeners and the command are disposed with the extension');
  // The code action's argument, then the cursor, on a use; a runaway; no use.
  const source = 'file:///work/ops.lmac';
  await commands['linemac.expandMacro']({ textDocument: { uri: source }, position: { line: 5, character: 3 } });
  vscode.window.activeTextEditor = { document: { languageId: 'linemac', uri: Uri.parse(source) }, selection: { active: { line: 6, character: 0 } } };
  await commands['linemac.expandMacro']();
  vscode.window.activeTextEditor.selection.active.line = 4;
  await commands['linemac.expandMacro']();
  vscode.window.activeTextEditor.document.languageId = 'plaintext';
  await commands['linemac.expandMacro']();
  assert.deepStrictEqual(shown, [
    'request 1 linemac/expandMacro file:///work/ops.lmac 5:3',
    'show linemac-expansion:/work/ops.lmac.6.expansion beside=true focus kept=true: "    popq %rbp\\n    rett"',
    'decorations 0,13,0,13 "line 2, in leave at line 6"; 1,8,1,8 "line 3, in inner at line 10, … 3 more, in leave at line 6"',
    'request 1 linemac/expandMacro file:///work/ops.lmac 6:0',
    'show linemac-expansion:/work/ops.lmac.7.expansion beside=true focus kept=true: ""',
    'decorations ',
    'warning: linemac: linemac\'s run ends here with "Stack overflow"',
    'request 1 linemac/expandMacro file:///work/ops.lmac 4:0',
    'information: linemac: no macro use at the cursor',
    'information: linemac: put the cursor on a #usemacro line of a linemac file',
  ]);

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
  console.log('extension: the server restarts on a new linemac.serverPath, one change after the other; ' +
    'linemac.expandMacro shows an expansion beside its source');
})().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
