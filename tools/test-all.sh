#!/usr/bin/env bash
# Builds and runs every test: first the unit and end-to-end tests, so that a
# broken core fails in seconds, and the formatting and clang-tidy checks; then
# the Windows build and its zip under Wine, the sanitizer build, valgrind on
# the fixtures, each fuzz target for a short while, the Debian package, the
# CMake package in a consumer project, the Make and Meson recipes, the editor
# support, the playground in WebAssembly and headless Chromium, and the
# end-to-end tests of the Windows build under Wine.
# FUZZ_SECONDS sets the time per fuzz target, JOBS the parallel jobs (default:
# the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
fuzz_seconds=${FUZZ_SECONDS:-60}
# Wine gets a prefix of its own inside the build tree, whatever HOME is.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX="$PWD/build/wine"

step() { printf '\n== %s\n' "$*"; }

step "packages"
bash tools/install-deps.sh

step "release build, unit and end-to-end tests (Linux): a broken core fails here"
cmake --preset default -ULINEMAC_WINDOWS_EXE -ULINEMAC_WINDOWS_DIR >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs" -LE 'windows|web'

step "formatting and clang-tidy"
find src include tests fuzz bench -name '*.cc' -o -name '*.h' | xargs clang-format --dry-run -Werror
run-clang-tidy -p build/default -quiet -j "$jobs" 'src/.*\.cc$' >"build/clang-tidy.log" 2>&1 ||
  { cat build/clang-tidy.log; exit 1; }
echo "clang-format and clang-tidy: clean"

step "Wine prefix"
# Set up once and waited for, so that no first-run work of Wine's own is still
# going on while the tests start Windows programs.
mkdir -p build
wine wineboot --init
wineserver --wait

step "the VS Code extension, for the editor tests and the Windows zip"
bash tools/package-vscode.sh 2>/dev/null

step "Windows build (mingw-w64) and zip"
cmake --preset mingw -DLINEMAC_VSIX="$PWD/build/linemac-vscode.vsix" >/dev/null
cmake --build --preset mingw -j "$jobs"
bash tools/test-zip.sh

step "sanitizer build and tests (ASan, UBSan)"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

step "fuzz targets, ${fuzz_seconds}s each"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
bash tools/fuzz.sh "$fuzz_seconds"

step "valgrind on the fixtures"
bash tools/valgrind-fixtures.sh build/default/linemac build/default/linemac-check

step "Debian package and man page"
mandoc -T lint man/linemac.1 man/linemac-check.1 man/linemac-map.1 man/linemac-lsp.1
bash tools/test-deb.sh

step "CMake package in a consumer project; Make and Meson recipes; pre-commit hooks"
bash tools/test-consumer.sh
bash tools/test-recipes.sh
bash tools/test-precommit.sh

step "editor support: Vim, Emacs with eglot, the TextMate grammar and the VS Code extension"
bash tools/test-editors.sh

step "the playground: its WebAssembly module against the programs under node, its page in headless Chromium"
# Here a skip (emcc, chromium or the npm packages missing) fails the run.
ctest --preset default -L web --no-tests=error 2>&1 | tee build/web-tests.log
if grep -q "Not Run\|Skipped" build/web-tests.log; then
  echo "the playground's tests did not all run" >&2
  exit 1
fi

step "the end-to-end tests of the Windows build under Wine"
# Every program from the unpacked zip, the command-line launcher from the build.
cmake --preset default -DLINEMAC_WINDOWS_DIR="$(ls -d "$PWD"/build/mingw/unpacked/linemac-*-win64)" \
  -DLINEMAC_WINDOWS_LAUNCHER="$PWD/build/mingw/win_launch.exe" >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs" -L windows
