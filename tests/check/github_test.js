// linemac-check on GitHub Actions, read as the runner reads a step's output:
//
// - editors/github/linemac-check-matcher.json, the problem matcher for the
//   gcc format: checked as the runner checks a matcher when it is added
//   (distinct owners, default severities it knows, groups that exist), then
//   applied to each line of the checker's real output here and as the
//   Windows build prints it (editors/vscode/test/check-output.windows.txt,
//   made under Wine). Every line must be taken by exactly one matcher, with
//   a severity that the runner keeps (error, warning, notice).
// - --format=github, on files whose names hold the characters that the
//   workflow commands escape: each line is read back as a command the way the
//   runner takes one apart (the first "::" after the name ends the
//   properties, ',' separates them, '=' ends a key, then the escapes are
//   undone), and must give the file, place, title and message that the JSON
//   format gives.
//
// Usage: node github_test.js LINEMAC_CHECK
'use strict';
const assert = require('node:assert');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const checker = path.resolve(process.argv[2]);
const root = path.join(__dirname, '..', '..');
const editorTests = path.join(root, 'editors', 'tests');

function check(cwd, args) {
  return childProcess.spawnSync(checker, args, { cwd, encoding: 'utf8' });
}

// The problem matcher.
const matchers = JSON.parse(
  fs.readFileSync(path.join(root, 'editors', 'github', 'linemac-check-matcher.json'), 'utf8'))
  .problemMatcher;
const kept = ['error', 'warning', 'notice'];
assert.strictEqual(new Set(matchers.map((m) => m.owner.toLowerCase())).size, matchers.length);
for (const matcher of matchers) {
  assert.ok(['', ...kept].includes((matcher.severity || '').toLowerCase()), matcher.owner);
  assert.strictEqual(matcher.pattern.length, 1, matcher.owner);
  const pattern = matcher.pattern[0];
  const groups = new RegExp(`${pattern.regexp}|`).exec('').length;
  for (const field of ['file', 'line', 'column', 'severity', 'code', 'message']) {
    if (pattern[field] !== undefined) assert.ok(pattern[field] < groups, `${matcher.owner} ${field}`);
  }
}

// The issue that each matcher makes of `line`, as [owner, fields].
function issues(line) {
  const found = [];
  for (const matcher of matchers) {
    const pattern = matcher.pattern[0];
    const match = new RegExp(pattern.regexp).exec(line);
    if (!match) continue;
    const field = (name) => (pattern[name] === undefined ? '' : match[pattern[name]] || '');
    found.push([matcher.owner, {
      file: field('file'), line: field('line'), column: field('column'),
      severity: field('severity') || matcher.severity || 'error', code: field('code'),
      message: field('message'),
    }]);
  }
  return found;
}

// OWNER FILE LINE COLUMN SEVERITY CODE for each line of the checker's output on
// notes.lmac, sample.lmac, a missing file and a folder ('' for the folder).
const expected = [
  ['linemac-check-note', 'notes.lmac', '2', '1', 'notice', 'marker-never-given'],
  ['linemac-check', 'notes.lmac', '5', '1', 'warning', 'undefined-macro'],
  ['linemac-check-note', 'notes.lmac', '8', '', 'notice', ''],
  ['linemac-check', 'sample.lmac', '2', '14', 'warning', 'bad-escape'],
  ['linemac-check', 'sample.lmac', '5', '2', 'warning', 'near-directive'],
  ['linemac-check-file', 'missing.lmac', '', '', 'error', 'io-error'],
  ['linemac-check-file', '', '', '', 'error', 'io-error'],
];

function checkMatchers(form, output, place) {
  const lines = output.split(/\r?\n/).filter((line) => line !== '');
  assert.strictEqual(lines.length, expected.length, `${form}: the checker's lines:\n${output}`);
  lines.forEach((line, index) => {
    const [owner, file, lineNumber, column, severity, code] = expected[index];
    const found = issues(line);
    assert.deepStrictEqual(found.map(([name]) => name), [owner], `${form}: who takes ${line}`);
    const issue = found[0][1];
    assert.deepStrictEqual(
      [issue.file, issue.line, issue.column, issue.severity, issue.code],
      [place(file), lineNumber, column, severity, code], `${form}: ${line}`);
    assert.ok(kept.includes(issue.severity), `${form}: ${line}`);
    const tail = code ? ` [${code}]` : '';
    assert.ok(issue.message && line.endsWith(`: ${issue.message}${tail}`), `${form}: ${line}`);
  });
}

const linux = check(path.join(root, 'tests'), [
  path.join('..', 'editors', 'tests', 'notes.lmac'), path.join('..', 'editors', 'tests', 'sample.lmac'),
  'missing.lmac', '.']);
assert.strictEqual(linux.status, 1, `${checker}: ${linux.error || linux.stderr}`);
checkMatchers('Linux', linux.stdout,
  (file) => (file === '' ? '.' : file === 'missing.lmac' ? file : `../editors/tests/${file}`));
checkMatchers('Windows',
  fs.readFileSync(path.join(root, 'editors', 'vscode', 'test', 'check-output.windows.txt'), 'utf8'),
  (file) => (file ? `C:\\x\\${file}` : 'C:\\x'));

// The workflow commands, read back.
function unescape(text, escapes) {
  for (const [escape, character] of escapes) text = text.replaceAll(escape, character);
  return text;
}
const dataEscapes = [['%0D', '\r'], ['%0A', '\n'], ['%25', '%']];
const propertyEscapes = [['%0D', '\r'], ['%0A', '\n'], ['%3A', ':'], ['%2C', ','], ['%25', '%']];

function readCommand(line) {
  const text = line.trimStart();
  assert.ok(text.startsWith('::'), line);
  const end = text.indexOf('::', 2);
  assert.ok(end > 0, line);
  const info = text.slice(2, end);
  const space = info.indexOf(' ');
  const properties = {};
  if (space > 0) {
    for (const pair of info.slice(space + 1).trim().split(',').filter((p) => p !== '')) {
      const equals = pair.indexOf('=');
      if (equals > 0 && equals < pair.length - 1) {
        properties[pair.slice(0, equals).toLowerCase()] = unescape(pair.slice(equals + 1), propertyEscapes);
      }
    }
  }
  return {
    name: space < 0 ? info : info.slice(0, space), properties,
    message: unescape(text.slice(end + 2), dataEscapes),
  };
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'linemac-github-'));
try {
  const names = ['100%25 done,a:b.lmac', 'two\nlines\r.lmac', 'plain.lmac'];
  for (const name of names) {
    fs.writeFileSync(path.join(scratch, name),
      '#usemacro later\n#macro later\n\\q\n#endmacro\n#macro p\n\\0 \\1\n#endmacro\n#usemacro p a\n' +
      '#usemacro 100%0A\n');
  }
  const commands = check(scratch, ['--format=github', ...names, 'missing.lmac']);
  const json = check(scratch, ['--format=json', ...names, 'missing.lmac']);
  assert.strictEqual(commands.status, 1, commands.stderr);
  const want = [];
  for (const line of json.stdout.split('\n').filter((l) => l !== '')) {
    const d = JSON.parse(line);
    const name = { error: 'error', warning: 'warning', note: 'notice' }[d.severity];
    const properties = { file: d.file, title: d.tag };
    if (d.line > 0) Object.assign(properties, { line: String(d.line), col: String(d.column) });
    want.push({ name, properties, message: d.message });
    for (const note of d.notes) {
      want.push({
        name: 'notice', properties: { file: d.file, line: String(note.line), title: d.tag },
        message: note.message,
      });
    }
  }
  const lines = commands.stdout.split('\n');
  assert.strictEqual(lines.pop(), '', 'the last command ends its line');
  assert.deepStrictEqual(lines.map(readCommand), want);
  assert.strictEqual(want.length, 3 * 5 + 1);
} finally {
  fs.rmSync(scratch, { recursive: true, force: true });
}
console.log("github_test: the problem matcher and the workflow commands read as the runner reads them");
