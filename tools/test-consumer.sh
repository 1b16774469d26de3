#!/usr/bin/env bash
# Builds the consumer project in tests/consumer with linemac_preprocess(),
# against the installed package and with linemac as a subdirectory, with
# Ninja and with Unix Makefiles, and checks what a build must do: the right
# outputs; nothing rerun by a second build; only the touched input's output
# rerun; everything rerun after linemac itself changed; a failing input fails
# the build with linemac's report shown, leaving no output and no temporary
# file, and an earlier good output untouched. Then the same project is built
# for Windows with the mingw toolchain, its linemac.exe run under Wine.
# Needs the default build (for the installed package) and the mingw compilers.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
jobs=$(nproc)

source "$root/tools/test-lib.sh"

# The project with its inputs, in a folder of its own, so that touching an
# input touches nothing of the repository.
lay_out() {  # lay_out DIR
  mkdir -p "$1/inputs/a-directory"
  cp tests/consumer/CMakeLists.txt "$1/"
  cp examples/swap.lmac examples/nested.lmac "$1/inputs/"
  echo "Listed in DEPENDS: a change here reruns nested.out." >"$1/inputs/extra.txt"
}

stamp() { stat -c %Y.%y "$1"; }

expect_outputs() {  # expect_outputs BUILD
  cmp -s <(tr -d '\r' <"$1/swap.out") examples/swap.out || fail "$1: swap.out differs"
  cmp -s <(tr -d '\r' <"$1/generated/nested.out") examples/nested.out || fail "$1: nested.out differs"
}

# expect_marked BUILD SOURCE: the LINE_MARKERS output names the input's lines
# and is linemac's output once its markers are taken out.
expect_marked() {
  grep -q "^# [0-9]* \"$2/inputs/nested.lmac\"" "$1/marked.s" || fail "$1: marked.s has no markers"
  cmp -s <(grep -v '^# [0-9]* "' "$1/marked.s" | tr -d '\r') examples/nested.out ||
    fail "$1: marked.s is not linemac's output with markers"
}

# expect_checked NAME BUILD: CHECK let the clean input through and failed the
# one with a warning, with the diagnostic in the log and no output left.
expect_checked() {
  [ -f "$2/checked.out" ] || fail "$1: the checked output was not made"
  if cmake --build "$2" --target unchecked >"$scratch/check.log" 2>&1; then
    fail "$1: an input with a warning passed CHECK"
  fi
  # on one line, as an editor reads it
  grep -q "inputs/swap.lmac:6:1: warning: 'nope' is not defined here: .* \[undefined-macro\]\$" \
    "$scratch/check.log" ||
    { cat "$scratch/check.log"; fail "$1: no diagnostic from CHECK"; }
  [ ! -e "$2/unchecked.out" ] || fail "$1: CHECK left an output"
}

# build BUILD: builds, then says which of the two outputs were written anew.
build() {
  local before_swap before_nested
  before_swap=$(stamp "$1/swap.out" 2>/dev/null || echo none)
  before_nested=$(stamp "$1/generated/nested.out" 2>/dev/null || echo none)
  cmake --build "$1" -j "$jobs" >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; fail "$1: build failed"; }
  rerun=""
  [ "$(stamp "$1/swap.out")" = "$before_swap" ] || rerun+="swap "
  [ "$(stamp "$1/generated/nested.out")" = "$before_nested" ] || rerun+="nested "
  echo "${rerun% }"
}

expect_rerun() {  # expect_rerun WHAT EXPECTED ACTUAL
  [ "$3" = "$2" ] || fail "$1: expected [$2] to rerun, got [$3]"
}

check() {  # check NAME LINEMAC_BINARY CONFIGURE_ARGS...
  local name=$1 binary=$2
  shift 2
  local source="$scratch/$name/src" build="$scratch/$name/build"
  lay_out "$source"
  cmake -S "$source" -B "$build" "$@" >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log"; fail "$name: configure failed"; }
  local rerun
  rerun=$(build "$build")
  expect_rerun "$name: first build" "swap nested" "$rerun"
  expect_outputs "$build"
  expect_marked "$build" "$source"
  expect_checked "$name" "$build"
  expect_rerun "$name: second build" "" "$(build "$build")"
  sleep 1.1  # past the file systems' and make's time resolution
  touch "$source/inputs/swap.lmac"
  expect_rerun "$name: touched swap.lmac" "swap" "$(build "$build")"
  sleep 1.1
  touch "$source/inputs/extra.txt"
  expect_rerun "$name: touched a DEPENDS file" "nested" "$(build "$build")"
  sleep 1.1
  touch "$binary"
  expect_rerun "$name: changed linemac" "swap nested" "$(build "$build")"
  expect_outputs "$build"

  # A failing input fails the step, shows the report, and leaves nothing behind.
  if cmake --build "$build" --target failing >"$scratch/fail.log" 2>&1; then
    fail "$name: a failing input did not fail the build"
  fi
  grep -q "Exception EInOutError in module linemac at 00401A10." "$scratch/fail.log" &&
    grep -q "File access denied." "$scratch/fail.log" || { cat "$scratch/fail.log"; fail "$name: no report in the build log"; }
  [ ! -e "$build/failed.out" ] || fail "$name: a failed run left an output"
  ! ls "$build"/failed.out.linemac-tmp* >/dev/null 2>&1 || fail "$name: a failed run left its temporary file"
  # An earlier good output stays as it was.
  echo "earlier good output" >"$build/failed.out"
  touch -d 2000-01-01 "$build/failed.out"
  cmake --build "$build" --target failing >/dev/null 2>&1 && fail "$name: a failing input did not fail the build"
  [ "$(cat "$build/failed.out")" = "earlier good output" ] || fail "$name: a failed run replaced the earlier output"
  ! ls "$build"/failed.out.linemac-tmp* >/dev/null 2>&1 || fail "$name: a failed run left its temporary file"
  echo "test-consumer: $name: outputs, reruns and failures as expected"
}

# An empty INPUT is refused when the project is configured.
lay_out "$scratch/empty/src"
sed -i 's|INPUT inputs/swap.lmac|INPUT "${NOT_SET}"|' "$scratch/empty/src/CMakeLists.txt"
if cmake -S "$scratch/empty/src" -B "$scratch/empty/build" -DLINEMAC_SOURCE_DIR="$root" \
  -DLINEMAC_TESTS=OFF >"$scratch/empty.log" 2>&1; then
  fail "an empty INPUT was accepted"
fi
grep -q "linemac_preprocess: INPUT is empty" "$scratch/empty.log" || { cat "$scratch/empty.log"; fail "no message for an empty INPUT"; }

prefix="$scratch/prefix"
cmake --install build/default --prefix "$prefix" >/dev/null
# A plain install holds nothing that only the Debian package needs.
for debian_only in share/doc/linemac/copyright share/doc/linemac/changelog.Debian.gz share/lintian; do
  [ ! -e "$prefix/$debian_only" ] || fail "cmake --install put $debian_only under the prefix"
done
for generator in Ninja "Unix Makefiles"; do
  tag=${generator// /-}
  check "installed-$tag" "$prefix/bin/linemac" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix"
  check "subdirectory-$tag" "$scratch/subdirectory-$tag/build/linemac/linemac" -G "$generator" \
    -DLINEMAC_SOURCE_DIR="$root" -DCMAKE_BUILD_TYPE=Release
done

# The library: linemac::core from the installed package and as a
# subdirectory, and through pkg-config, from C++ and from C (a project that
# enables C alone; gcc as C99, strict), each giving linemac's output byte for
# byte, NUL bytes and all, and its report of runaway recursion.
printf '#macro m\nhi \\0 \\1\n#endmacro\n#usemacro m x\0y z\nplain\0line\r\n\n#usemacro q\0\n' \
  >"$scratch/nul.lmac"
(cd "$scratch" && "$prefix/bin/linemac" nul.lmac nul.out)
examples="$prefix/share/doc/linemac/examples"  # the expected outputs with CR LF
library_check() {  # library_check NAME PROGRAM
  for input in "$examples"/*.lmac "$scratch/nul.lmac"; do
    cmp -s <("$2" <"$input") "${input%.lmac}.out" ||
      fail "$1: the library gives another output for $(basename "$input") than linemac"
  done
  printf '#macro r\n#usemacro r\n#endmacro\n#usemacro r\n' | "$2" >"$scratch/lib.out" &&
    fail "$1: runaway recursion did not fail"
  cmp -s "$scratch/lib.out" \
    <(printf 'Exception EStackOverflow in module linemac at 00402F18.\nStack overflow.\r\n') ||
    fail "$1: the library's report of runaway recursion is $(od -c "$scratch/lib.out")"
}
for way in installed subdirectory; do
  if [ "$way" = installed ]; then
    args=(-DCMAKE_PREFIX_PATH="$prefix")
  else
    args=(-DLINEMAC_SOURCE_DIR="$root" -DCMAKE_BUILD_TYPE=Release)
  fi
  for consumer in consumer-lib:preprocess consumer-lib-c:preprocess-c; do
    project=${consumer%%:*} program=${consumer#*:}
    build="$scratch/$project-$way"
    cmake -S "tests/$project" -B "$build" -G Ninja "${args[@]}" >"$scratch/configure.log" 2>&1 ||
      { cat "$scratch/configure.log"; fail "$project-$way: configure failed"; }
    cmake --build "$build" -j "$jobs" --target "$program" >"$scratch/build.log" 2>&1 ||
      { cat "$scratch/build.log"; fail "$project-$way: build failed"; }
    library_check "$project-$way" "$build/$program"
  done
done
pc_flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs linemac)
g++ -std=c++20 -o "$scratch/preprocess-pc" tests/consumer-lib/main.cc $pc_flags ||
  fail "pkg-config: the C++ program did not build"
library_check "pkg-config" "$scratch/preprocess-pc"
gcc -std=c99 -Wall -Wextra -pedantic -Werror -o "$scratch/preprocess-c-pc" \
  tests/consumer-lib-c/main.c $pc_flags || fail "pkg-config: the C program did not build"
library_check "pkg-config-c" "$scratch/preprocess-c-pc"
# The README's C example, as it stands there.
sed -n '/^```c$/,/^```$/{/^```/d;p}' README.md >"$scratch/readme.c"
gcc -std=c99 -Wall -Wextra -pedantic -Werror -o "$scratch/readme" "$scratch/readme.c" $pc_flags ||
  fail "the README's C example did not build"
cmp -s <("$scratch/readme") <(printf 'hello, world\r\n') || fail "the README's C example printed another text"
echo "test-consumer: the library, from C++ and from C: installed, as a subdirectory and" \
  "through pkg-config"

# For Windows: linemac.exe, linemac-map.exe and linemac-check.exe built with
# mingw-w64 and run under Wine by the cmake -P script, the same as on Linux.
windows="$scratch/windows"
lay_out "$windows/src"
cmake -S "$windows/src" -B "$windows/build" -G Ninja -DLINEMAC_SOURCE_DIR="$root" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CROSSCOMPILING_EMULATOR=wine >"$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log"; fail "windows: configure failed"; }
cmake --build "$windows/build" -j "$jobs" >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; fail "windows: build failed"; }
expect_outputs "$windows/build"
expect_marked "$windows/build" "$windows/src"
expect_checked windows "$windows/build"
echo "test-consumer: windows: linemac.exe, linemac-map.exe and linemac-check.exe under Wine" \
  "give the expected outputs"
