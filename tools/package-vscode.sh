#!/usr/bin/env bash
# Packages editors/vscode as build/linemac-vscode.vsix with @vscode/vsce: the
# extension with its licence and its one dependency, vscode-languageclient,
# and without its tests; then checks what the package holds.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
stage=build/vscode/extension
tool=build/vscode/tool
rm -rf "$stage"
mkdir -p "$stage" "$tool"
cp -r editors/vscode/. "$stage/"
rm -rf "$stage/test"
cp LICENSE "$stage/LICENSE"
(cd "$stage" && npm install --omit=dev --no-package-lock --no-audit --no-fund --silent)
[ -x "$tool/node_modules/.bin/vsce" ] ||
  (cd "$tool" && npm install --no-save --no-package-lock --no-audit --no-fund --silent @vscode/vsce@3.2.1)
(cd "$stage" && "$root/$tool/node_modules/.bin/vsce" package --out "$root/build/linemac-vscode.vsix" >/dev/null)
listing=$(unzip -l build/linemac-vscode.vsix)
for file in extension/package.json extension/extension.js extension/LICENSE.txt \
    extension/syntaxes/linemac.tmLanguage.json extension/node_modules/vscode-languageclient/package.json; do
  grep -q " $file\$" <<<"$listing" || { echo "package-vscode: $file is missing" >&2; exit 1; }
done
! grep -q "extension/test/" <<<"$listing" || { echo "package-vscode: the tests were packaged" >&2; exit 1; }
echo "package-vscode: build/linemac-vscode.vsix holds the extension, its licence and its client, not its tests"
