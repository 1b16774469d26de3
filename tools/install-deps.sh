#!/usr/bin/env bash
# Installs the Debian packages that the full test run needs and this machine
# lacks: the mingw-w64 cross compiler and Wine for the Windows build, valgrind,
# clang with its sanitizer and fuzzer runtimes, clang-format and clang-tidy,
# mandoc and man, lintian for the Debian package, meson and ninja for the
# build recipes, unzip for the Windows zip, Vim, Emacs with eglot and node
# for the editor support's tests, GNU as, gcc and nasm, which read linemac-map's markers, and
# Neovim and nlohmann-json for the language server and its tests,
# nlohmann-json for linemac-check's SARIF log and python3-jsonschema with
# python3-rfc3987 to validate it, pre-commit for the hooks, and emscripten
# and Chromium for the playground's WebAssembly module and its browser test.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
need() {  # need COMMAND PACKAGE...
  local command=$1
  shift
  command -v "$command" >/dev/null 2>&1 || missing+=("$@")
}
need x86_64-w64-mingw32-g++ g++-mingw-w64-x86-64
need wine wine wine64
need valgrind valgrind
need clang++ clang
need clang-format clang-format
need run-clang-tidy clang-tidy
need mandoc mandoc
need man man-db
need lintian lintian
need meson meson
need ninja ninja-build
need unzip unzip
need vim.basic vim
need emacs emacs-nox
ls -d /usr/share/emacs/site-lisp/elpa/eglot-* >/dev/null 2>&1 || missing+=(elpa-eglot)
need node nodejs
need npm npm
need as binutils
need gcc gcc
need nasm nasm
need nvim neovim
need pre-commit pre-commit
need pkg-config pkg-config
need emcc emscripten
command -v chromium >/dev/null 2>&1 || missing+=(chromium)
[ -f /usr/include/nlohmann/json.hpp ] || missing+=(nlohmann-json3-dev)
# The SARIF schema test runs on the system's own Python, with URI formats checked.
/usr/bin/python3 -c 'import jsonschema, rfc3987' 2>/dev/null || missing+=(python3-jsonschema python3-rfc3987)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
  missing+=(libclang-rt-dev)

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null 2>&1; then
    echo "missing packages, install them first: ${missing[*]}" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The TextMate grammar's test tokenizes with these npm packages (versions
# pinned in editors/vscode/test/package.json).
if [ ! -d editors/vscode/test/node_modules/vscode-textmate ]; then
  echo "installing the grammar test's npm packages"
  (cd editors/vscode/test && npm install --no-package-lock --no-audit --no-fund --silent)
fi
# The language server's protocol test talks through vscode-jsonrpc (pinned in
# tests/lsp/package.json).
if [ ! -d tests/lsp/node_modules/vscode-jsonrpc ]; then
  echo "installing the language server test's npm packages"
  (cd tests/lsp && npm install --no-package-lock --no-audit --no-fund --silent)
fi
# The playground's editor, bundler and browser driver, at the versions of
# web/package-lock.json.
if [ ! -d web/node_modules/puppeteer-core ] || [ ! -d web/node_modules/@codemirror/view ]; then
  echo "installing the playground's npm packages"
  (cd web && npm ci --no-audit --no-fund --silent)
fi
