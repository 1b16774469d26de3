#!/usr/bin/env bash
# Builds the Debian package from the default build, checks it with lintian
# (any error or warning fails), installs it on this machine, checks that the
# installed linemac passes the installed examples, that its man page and its
# CMake package are found, then removes the package again. Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  echo "test-deb: needs root to install the package; skipped"
  exit 0
fi
if dpkg -s linemac >/dev/null 2>&1; then
  echo "test-deb: a linemac package is already installed; leaving it alone, skipped"
  exit 0
fi
rm -f build/default/linemac_*.deb
(cd build/default && cpack -G DEB >/dev/null)
deb=$(ls build/default/linemac_*.deb | head -n 1)
findings=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true)
if [ -n "$findings" ]; then
  echo "test-deb: lintian on $deb:" >&2
  echo "$findings" >&2
  exit 1
fi
dpkg -i "$deb" >/dev/null
trap 'dpkg -r linemac >/dev/null' EXIT
work=$(mktemp -d)
examples=/usr/share/doc/linemac/examples
for input in "$examples"/*.lmac; do
  name=$(basename "$input" .lmac)
  (cd "$work" && /usr/bin/linemac "$input" "$name.out")
  if ! cmp -s "$work/$name.out" "$examples/$name.out"; then
    echo "test-deb: installed linemac gives a different output for $input" >&2
    exit 1
  fi
done
rm -rf "$work"
man -w linemac | grep -q '/usr/share/man/man1/linemac.1' || { echo "test-deb: man page not found" >&2; exit 1; }
[ -f /usr/lib/cmake/linemac/linemacConfig.cmake ] || { echo "test-deb: no CMake package" >&2; exit 1; }
man -w linemac-check | grep -q '/usr/share/man/man1/linemac-check.1' ||
  { echo "test-deb: linemac-check's man page not found" >&2; exit 1; }
/usr/bin/linemac-check --werror "$examples/nested.lmac" || { echo "test-deb: linemac-check failed" >&2; exit 1; }
man -w linemac-map | grep -q '/usr/share/man/man1/linemac-map.1' ||
  { echo "test-deb: linemac-map's man page not found" >&2; exit 1; }
/usr/bin/linemac-map "$examples/nested.lmac" | grep -q '"output":1,' ||
  { echo "test-deb: linemac-map failed" >&2; exit 1; }
[ -f /usr/share/vim/vimfiles/syntax/linemac.vim ] || { echo "test-deb: no Vim syntax file" >&2; exit 1; }
echo "test-deb: $deb is lintian-clean, installs, passes its examples, and man linemac finds its page"
