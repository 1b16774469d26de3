#!/usr/bin/env bash
# Builds the playground's WebAssembly module (linemac-web.mjs with
# linemac-web.wasm, and linemac-web-single.js) with Debian's emscripten into
# BUILD_DIR (default: build/wasm, where the wasm preset builds it too).
# Usage: tools/build-wasm.sh [BUILD_DIR]
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir=${1:-$source_dir/build/wasm}
# Debian's emcc finds its optimiser's JavaScript modules (acorn) only in
# Debian's own folder of node modules, which the Node.js installed here does
# not search by itself.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
toolchain=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
[ -f "$toolchain" ] || { echo "build-wasm.sh: emscripten's $toolchain is missing (Debian: emscripten)" >&2; exit 1; }
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DLINEMAC_TESTS=OFF -DLINEMAC_INSTALL=OFF -DLINEMAC_WERROR=ON >/dev/null
cmake --build "$build_dir" --target linemac-web linemac-web-single -j "${JOBS:-4}"
