#!/usr/bin/env bash
# Makes the Windows zip from the mingw build and checks it as a user would
# get it: the files it must hold, CR LF in its text, its checksums, that no
# program needs a DLL beyond the system's own, and that every example gives
# its expected output, byte for byte, run from the unpacked folder under
# Wine. The unpacked folder stays in build/mingw/unpacked, where the Windows
# end-to-end tests run every program from it.
set -euo pipefail
cd "$(dirname "$0")/.."
rm -f build/mingw/linemac-*-win64.zip
(cd build/mingw && cpack -G ZIP >/dev/null)
zip=$(ls build/mingw/linemac-*-win64.zip)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unpacked=build/mingw/unpacked
rm -rf "$unpacked"

source tools/test-lib.sh

unzip -q "$zip" -d "$unpacked"
top="$PWD/$unpacked/$(basename "$zip" .zip)"
programs="linemac linemac-check linemac-map linemac-lsp"
for file in README.txt LICENSE.txt SHA256SUMS lib/cmake/linemac/linemacConfig.cmake \
    include/linemac/linemac.h include/linemac/linemac_c.h lib/liblinemac-core.a \
    lib/pkgconfig/linemac.pc editors/vim/syntax/linemac.vim editors/vim/compiler/linemac.vim \
    editors/nvim/linemac-lsp.lua editors/emacs/linemac-mode.el editors/github/linemac-check-matcher.json \
    editors/vscode/linemac-vscode.vsix; do
  [ -f "$top/$file" ] || fail "$file missing"
done
for program in $programs; do
  [ -f "$top/$program.exe" ] || fail "$program.exe missing"
  grep -q "<html" "$top/$program.html" || fail "the manual $program.html is missing"
done
for file in README.txt LICENSE.txt $(cd "$top" && ls examples/*); do
  # Every LF comes after a CR.
  [ "$(tr -cd '\n' <"$top/$file" | wc -c)" = "$(grep -c $'\r$' "$top/$file")" ] ||
    fail "$file has line ends without CR"
done
(cd "$top" && sha256sum --quiet -c SHA256SUMS) || fail "checksums do not match"
# README.txt is written for Windows users: it names every top-level file and
# folder of the zip, and no Linux build step.
for entry in $(cd "$top" && ls); do
  grep -q "^  $entry" "$top/README.txt" || fail "README.txt does not say what $entry is"
done
! grep -qiE "apt-get|cmake --preset|bash tools" "$top/README.txt" || fail "README.txt has Linux build steps"
# Every input its commands run on is in the zip.
for input in $(grep -E '^  (\.\\)?(linemac[-a-z]*(\.exe)?|nasm) ' "$top/README.txt" | grep -oE '[^ ]+\.lmac' | sort -u); do
  [ -f "$top/${input//\\//}" ] || fail "README.txt runs a command on $input, which the zip has not"
done

# Only DLLs that every Windows has.
for program in $programs; do
  imports=$(x86_64-w64-mingw32-objdump -p "$top/$program.exe" | awk '/DLL Name:/ {print $3}' | sort -u)
  for dll in $imports; do
    case "${dll,,}" in
      kernel32.dll | user32.dll | msvcrt.dll | bcrypt.dll | shell32.dll) ;;
      *) fail "$program.exe imports $dll" ;;
    esac
  done
done

for input in "$top"/examples/*.lmac; do
  name=$(basename "$input" .lmac)
  (cd "$top/examples" && wine ../linemac.exe "$name.lmac" "$scratch/$name.out")
  cmp -s "$scratch/$name.out" "$top/examples/$name.out" || fail "example $name gives another output"
done
# The library from C, as a mingw-w64 user links it: through the zip's
# pkg-config file, statically, then run under Wine on every example.
x86_64-w64-mingw32-gcc -std=c99 -Wall -Wextra -pedantic -Werror -static \
  -o "$scratch/preprocess-c.exe" tests/consumer-lib-c/main.c \
  $(PKG_CONFIG_PATH="$top/lib/pkgconfig" pkg-config --cflags --libs linemac) ||
  fail "a C program did not build with the zip's library and pkg-config file"
for input in "$top"/examples/*.lmac; do
  wine "$scratch/preprocess-c.exe" <"$input" | cmp -s - "${input%.lmac}.out" ||
    fail "the library from C gives another output for $(basename "$input")"
done
# The checker, as README.txt shows it.
(cd "$top" && wine linemac-check.exe examples\\swap.lmac >"$scratch/check.txt")
grep -q "^examples.swap.lmac:6:1: warning: 'nope' is not defined here" "$scratch/check.txt" ||
  fail "linemac-check on examples\\swap.lmac says: $(cat "$scratch/check.txt")"
# The Scoop and winget manifests, made from the zip, carry its hash and version.
version=$(basename "$zip" | sed 's/^linemac-\(.*\)-win64\.zip$/\1/')
python3 packaging/windows/manifests.py "$zip" "$version" "$scratch/manifests"
sum=$(sha256sum "$zip" | cut -d' ' -f1)
python3 - "$scratch/manifests/linemac.json" "$sum" "$version" <<'PY' || fail "the Scoop manifest is wrong"
import json, sys
manifest = json.load(open(sys.argv[1]))
assert manifest["hash"] == sys.argv[2] and manifest["version"] == sys.argv[3], manifest
programs = ["linemac-check.exe", "linemac-lsp.exe", "linemac-map.exe", "linemac.exe"]
assert manifest["bin"] == programs and manifest["url"].endswith("-win64.zip"), manifest
PY
winget="$scratch/manifests/winget"
grep -q "InstallerSha256: ${sum^^}" "$winget/linemac.linemac.installer.yaml" || fail "the winget installer has another hash"
for program in $programs; do
  grep -q "^    PortableCommandAlias: $program\$" "$winget/linemac.linemac.installer.yaml" ||
    fail "the winget installer has no command $program"
done
for kind in "" .installer .locale.en-US; do
  grep -q "^PackageVersion: $version\$" "$winget/linemac.linemac$kind.yaml" || fail "winget$kind: wrong version"
done
echo "test-zip: $(basename "$zip") holds every program, manual and editor file, its checksums" \
  "match, its programs need only system DLLs, and every example passes under Wine"
