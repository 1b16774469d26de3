// Bundles extension.js with its client library into dist/extension.js, so
// that the package holds one script instead of node_modules, and writes the
// licences of the bundled packages into ThirdPartyNotices.txt beside it.
'use strict';
const esbuild = require('esbuild');
const fs = require('node:fs');
const path = require('node:path');

async function main() {
  const result = await esbuild.build({
    entryPoints: [path.join(__dirname, 'extension.js')],
    outfile: path.join(__dirname, 'dist', 'extension.js'),
    bundle: true,
    minify: true,
    platform: 'node',
    format: 'cjs',
    target: 'node18',  // VS Code 1.82's
    external: ['vscode'],
    metafile: true,
    logLevel: 'warning',
  });
  const packages = new Set();
  for (const input of Object.keys(result.metafile.inputs)) {
    const match = /^(?:.*\/)?node_modules\/((?:@[^/]+\/)?[^/]+)\//.exec(input);
    if (match) packages.add(match[1]);
  }
  const notices = [...packages].sort().map((name) => {
    const folder = path.join(__dirname, 'node_modules', name);
    const { version, license } = JSON.parse(fs.readFileSync(path.join(folder, 'package.json'), 'utf8'));
    const file = fs.readdirSync(folder).find((entry) => /^licen[cs]e/i.test(entry));
    if (!file) throw new Error(`${name} has no licence file`);
    return `${name} ${version} (${license})\n\n${fs.readFileSync(path.join(folder, file), 'utf8').trim()}\n`;
  });
  fs.writeFileSync(path.join(__dirname, 'ThirdPartyNotices.txt'),
    'The extension bundles these packages:\n\n' + notices.join('\n' + '-'.repeat(72) + '\n\n'));
}

main().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
