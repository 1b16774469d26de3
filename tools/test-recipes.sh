#!/usr/bin/env bash
# Runs the Make and Meson recipes of the README (tests/recipes) with the
# linemac of the default build, on copies of the examples: the outputs must
# be the expected ones, a second make must do nothing, and a failing input
# must fail make and leave neither an output nor a temporary file.
set -euo pipefail
cd "$(dirname "$0")/.."
linemac="$PWD/build/default/linemac"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "test-recipes: $*" >&2
  exit 1
}

same() {  # same OUTPUT EXPECTED: equal but for the CR of each line end
  cmp -s <(tr -d '\r' <"$1") "$2" || fail "$1 differs from $2"
}

# Make
make_dir="$scratch/make"
mkdir -p "$make_dir"
cp tests/recipes/make/Makefile examples/swap.lmac examples/nested.lmac "$make_dir/"
make -C "$make_dir" LINEMAC="$linemac" >/dev/null
same "$make_dir/swap.out" examples/swap.out
same "$make_dir/nested.out" examples/nested.out
make -C "$make_dir" LINEMAC="$linemac" | grep -q "Nothing to be done" || fail "make: a second run did work"
mkdir "$make_dir/broken.lmac"  # a directory: linemac cannot read it
if make -C "$make_dir" LINEMAC="$linemac" >"$scratch/make.log" 2>&1; then
  fail "make: a failing input did not fail the build"
fi
grep -q "File access denied." "$scratch/make.log" || { cat "$scratch/make.log"; fail "make: no report"; }
[ ! -e "$make_dir/broken.out" ] && [ ! -e "$make_dir/broken.out.tmp" ] || fail "make: a failed run left files"
echo "test-recipes: make: outputs, no second run, failures leave nothing"

# Meson
meson_dir="$scratch/meson"
mkdir -p "$meson_dir/bin"
cp tests/recipes/meson/meson.build examples/swap.lmac examples/nested.lmac "$meson_dir/"
ln -s "$linemac" "$meson_dir/bin/linemac"
PATH="$meson_dir/bin:$PATH" meson setup "$meson_dir/build" "$meson_dir" >/dev/null
meson compile -C "$meson_dir/build" >/dev/null
same "$meson_dir/build/swap.out" examples/swap.out
same "$meson_dir/build/nested.out" examples/nested.out
echo "test-recipes: meson: outputs as expected"
