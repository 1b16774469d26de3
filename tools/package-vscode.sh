#!/usr/bin/env bash
# Packages editors/vscode as build/linemac-vscode.vsix with @vscode/vsce: the
# extension bundled with its one dependency, vscode-languageclient, by esbuild
# (both pinned in its package.json) into dist/extension.js, with the licences
# of what the bundle holds, its own licence, the grammar and the language
# configuration; then checks what the package holds, and that the bundle needs
# nothing but VS Code and node's own modules.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
stage=build/vscode/extension
tool=build/vscode/tool
rm -rf "$stage"
mkdir -p "$stage" "$tool"
cp -r editors/vscode/. "$stage/"
rm -rf "$stage/test" "$stage/node_modules" "$stage/dist"
cp LICENSE "$stage/LICENSE"
(cd "$stage" && npm install --no-package-lock --no-audit --no-fund --silent)
[ -x "$tool/node_modules/.bin/vsce" ] ||
  (cd "$tool" && npm install --no-save --no-package-lock --no-audit --no-fund --silent @vscode/vsce@3.2.1)
# vsce runs the bundling (vscode:prepublish); the bundle replaces node_modules.
(cd "$stage" && "$root/$tool/node_modules/.bin/vsce" package --no-dependencies \
  --out "$root/build/linemac-vscode.vsix" >/dev/null)
listing=$(unzip -Z1 build/linemac-vscode.vsix | grep '^extension/' | sort)
expected="extension/LICENSE.txt
extension/ThirdPartyNotices.txt
extension/dist/extension.js
extension/language-configuration.json
extension/package.json
extension/readme.md
extension/syntaxes/linemac.tmLanguage.json"
[ "$listing" = "$expected" ] ||
  { printf 'package-vscode: the package holds:\n%s\n' "$listing" >&2; exit 1; }
unzip -p build/linemac-vscode.vsix extension/ThirdPartyNotices.txt | grep -q '^vscode-languageclient 9\.0\.1 (MIT)$' ||
  { echo "package-vscode: no notice for vscode-languageclient" >&2; exit 1; }
unzip -p build/linemac-vscode.vsix extension/dist/extension.js | node -e '
  const builtins = new Set(require("node:module").builtinModules);
  const text = require("node:fs").readFileSync(0, "utf8");
  const needed = [...text.matchAll(/\brequire\(\s*["'"'"'`]([^"'"'"'`]+)["'"'"'`]\s*\)/g)].map((m) => m[1]);
  const outside = needed.filter((name) => name !== "vscode" && !builtins.has(name.replace(/^node:/, "")));
  if (!needed.includes("vscode") || outside.length) {
    console.error("package-vscode: the bundle needs " + (outside.join(", ") || "no vscode"));
    process.exit(1);
  }'
echo "package-vscode: build/linemac-vscode.vsix holds the bundled extension and its notices, and needs only VS Code and node"
