#!/bin/sh
# Neovim, headless, as a real client of linemac-lsp (its path in $1): the
# diagnostics, a definition and a hover on nvim.lmac must be as expected.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
result=$(mktemp)
trap 'rm -f "$result"' EXIT
LINEMAC_LSP="$1" LINEMAC_NVIM_RESULT="$result" \
  timeout 60 nvim --headless -n -u NONE -i NONE -c "luafile $here/nvim_client.lua" "$here/nvim.lmac"
printf 'diagnostic 7 near-directive\ndefinition 1\nhover shows the expansion\n' | diff - "$result"
echo "lsp neovim: 1 passed, 0 failed"
