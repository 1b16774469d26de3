#!/usr/bin/env bash
# Builds the Debian package from the default build, installs it on this
# machine, checks that the installed linemac passes the examples and that its
# man page is found, then removes the package again. Needs root.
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
(cd build/default && cpack -G DEB >/dev/null)
deb=$(ls build/default/linemac_*.deb | head -n 1)
dpkg -i "$deb" >/dev/null
trap 'dpkg -r linemac >/dev/null' EXIT
work=$(mktemp -d)
for input in examples/*.in; do
  name=$(basename "$input" .in)
  (cd "$work" && /usr/bin/linemac "$OLDPWD/$input" "$name.out")
  if ! cmp -s <(tr -d '\r' <"$work/$name.out") "examples/$name.out"; then
    echo "test-deb: installed linemac gives a different output for $input" >&2
    exit 1
  fi
done
rm -rf "$work"
man -w linemac | grep -q '/usr/share/man/man1/linemac.1' || { echo "test-deb: man page not found" >&2; exit 1; }
echo "test-deb: $deb installs, passes the examples, and man linemac finds its page"
