#!/usr/bin/env bash
# Builds and runs every test: the unit and end-to-end tests, the Windows build
# and its zip under Wine, the sanitizer build, valgrind on the fixtures, each
# fuzz target for a short while, the Debian package, the CMake package in a
# consumer project, the Make and Meson recipes and the editor support.
# FUZZ_SECONDS sets the time per fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-60}
# Wine gets a prefix of its own inside the build tree, whatever HOME is.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX="$PWD/build/wine"

step() { printf '\n== %s\n' "$*"; }

step "packages"
bash tools/install-deps.sh

step "Wine prefix"
# Set up once and waited for, so that no first-run work of Wine's own is still
# going on while the tests start Windows programs.
mkdir -p build
wine wineboot --init
wineserver --wait

step "Windows build (mingw-w64) and zip"
cmake --preset mingw >/dev/null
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

step "release build, valgrind on the fixtures"
cmake --preset default -DLINEMAC_WINDOWS_EXE="$PWD/build/mingw/linemac.exe" >/dev/null
cmake --build --preset default -j "$jobs"
bash tools/valgrind-fixtures.sh build/default/linemac build/default/linemac-check

step "Debian package and man page"
mandoc -T lint man/linemac.1 man/linemac-check.1
bash tools/test-deb.sh

step "CMake package in a consumer project; Make and Meson recipes"
bash tools/test-consumer.sh
bash tools/test-recipes.sh

step "editor support: Vim and the TextMate grammar"
bash tools/test-editors.sh

step "unit and end-to-end tests, Linux and Windows under Wine"
ctest --preset default -j "$jobs"
