#!/usr/bin/env bash
# Makes the Windows zip from the mingw build and checks it as a user would
# get it: the files it must hold, CR LF in its text, its checksums, that
# linemac.exe needs no DLL beyond the system's own, and that every example
# gives its expected output, byte for byte, run from the unpacked folder
# under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
rm -f build/mingw/linemac-*-win64.zip
(cd build/mingw && cpack -G ZIP >/dev/null)
zip=$(ls build/mingw/linemac-*-win64.zip)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "test-zip: $*" >&2
  exit 1
}

unzip -q "$zip" -d "$scratch"
top="$scratch/$(basename "$zip" .zip)"
for file in linemac.exe README.txt LICENSE.txt linemac.html SHA256SUMS; do
  [ -f "$top/$file" ] || fail "$file missing"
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

# Only DLLs that every Windows has.
imports=$(x86_64-w64-mingw32-objdump -p "$top/linemac.exe" | awk '/DLL Name:/ {print $3}' | sort -u)
for dll in $imports; do
  case "${dll,,}" in
    kernel32.dll | user32.dll | msvcrt.dll | bcrypt.dll) ;;
    *) fail "linemac.exe imports $dll" ;;
  esac
done

for input in "$top"/examples/*.lmac; do
  name=$(basename "$input" .lmac)
  (cd "$top/examples" && wine ../linemac.exe "$name.lmac" "$scratch/$name.out")
  cmp -s "$scratch/$name.out" "$top/examples/$name.out" || fail "example $name gives another output"
done
echo "test-zip: $(basename "$zip") holds its files, its checksums match, it needs only system DLLs" \
  "($(echo $imports)), and every example passes under Wine"
