// Applies the problem matchers of package.json as VS Code does, each pattern
// to each line of a task's output, to linemac-check's real output in both
// forms: run here (LINEMAC_CHECK, default build/default/linemac-check) on
// editors/tests/notes.lmac, sample.lmac, a missing file and a folder; and as
// the Windows build prints it, in check-output.windows.txt, made with
//   wine linemac-check.exe C:\x\notes.lmac C:\x\sample.lmac C:\x\missing.lmac C:\x
// with the two fixtures in C:\x. Every line must be taken by exactly one
// matcher, which must read the expected place, severity and code from it.
'use strict';
const assert = require('node:assert');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const here = __dirname;
const tests = path.join(here, '..', '..', 'tests');
const checker = process.env.LINEMAC_CHECK ||
  path.join(here, '..', '..', '..', 'build', 'default', 'linemac-check');
const manifest = JSON.parse(fs.readFileSync(path.join(here, '..', 'package.json'), 'utf8'));
const matchers = manifest.contributes.problemMatchers;

// MATCHER FILE LINE COLUMN SEVERITY CODE for each output line, in order; FILE
// is a fixture's name, or '' for the folder.
const expected = [
  ['linemac-check', 'notes.lmac', '2', '1', 'note', 'marker-never-given'],
  ['linemac-check', 'notes.lmac', '5', '1', 'warning', 'undefined-macro'],
  ['linemac-check-note', 'notes.lmac', '8', undefined, 'info', undefined],
  ['linemac-check', 'sample.lmac', '2', '14', 'warning', 'bad-escape'],
  ['linemac-check', 'sample.lmac', '5', '2', 'warning', 'near-directive'],
  ['linemac-check-file', 'missing.lmac', undefined, undefined, 'error', 'io-error'],
  ['linemac-check-file', '', undefined, undefined, 'error', 'io-error'],
];

// What each matcher reads from `line`, as [name, fields].
function readings(line) {
  const found = [];
  for (const matcher of matchers) {
    const pattern = matcher.pattern;
    const match = new RegExp(pattern.regexp).exec(line);
    if (!match) continue;
    const field = (name) => (pattern[name] === undefined ? undefined : match[pattern[name]]);
    found.push([matcher.name, {
      file: field('file'), line: field('line'), column: field('column'),
      severity: field('severity') || matcher.severity, code: field('code'), message: field('message'),
    }]);
  }
  return found;
}

function checkOutput(form, output, place) {
  const lines = output.split(/\r?\n/).filter((line) => line !== '');
  assert.strictEqual(lines.length, expected.length, `${form}: the checker's lines:\n${output}`);
  lines.forEach((line, index) => {
    const [name, file, lineNumber, column, severity, code] = expected[index];
    const found = readings(line);
    assert.deepStrictEqual(found.map(([matcher]) => matcher), [name], `${form}: who takes ${line}`);
    const fields = found[0][1];
    assert.deepStrictEqual(
      [fields.file, fields.line, fields.column, fields.severity, fields.code],
      [place(file), lineNumber, column, severity, code], `${form}: ${line}`);
    const tail = code ? ` [${code}]` : '';
    assert.ok(fields.message && line.endsWith(`: ${fields.message}${tail}`), `${form}: message of ${line}`);
  });
}

const linux = childProcess.spawnSync(checker, ['notes.lmac', 'sample.lmac', 'missing.lmac', '.'],
  { cwd: tests, encoding: 'utf8' });
assert.strictEqual(linux.status, 1, `${checker}: ${linux.error || linux.stderr}`);
checkOutput('Linux', linux.stdout, (file) => file || '.');
checkOutput('Windows', fs.readFileSync(path.join(here, 'check-output.windows.txt'), 'utf8'),
  (file) => (file ? `C:\\x\\${file}` : 'C:\\x'));
for (const matcher of matchers) assert.strictEqual(matcher.fileLocation[0], 'autoDetect', matcher.name);
assert.strictEqual(matchers.find((m) => m.name === 'linemac-check-file').pattern.kind, 'file');
console.log("problem matchers: linemac-check's Linux and Windows output read as expected");
