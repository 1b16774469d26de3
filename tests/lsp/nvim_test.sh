#!/bin/sh
# Neovim, headless, as a real client of linemac-lsp (its path in $1), started
# by the shipped editors/nvim/linemac-lsp.lua with the shipped Vim files on the
# runtimepath: the diagnostics with their ranges, a definition, a hover and
# the expansion of a use (by :LinemacExpand and by the code action) on
# nvim.lmac must be as expected, and again after edits that Neovim sends as
# ranges, and a second linemac buffer shares the one server.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
editors=$(cd "$here/../../editors" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$here/nvim.lmac" "$scratch/second.lmac"
# The set-up starts the program it finds on the PATH as linemac-lsp.
PATH="$(cd "$(dirname "$1")" && pwd):$PATH" LINEMAC_NVIM_RESULT="$scratch/result" \
  LINEMAC_NVIM_SECOND="$scratch/second.lmac" \
  timeout 60 nvim --headless -n -u NONE -i NONE \
    --cmd "set rtp^=$editors/vim" --cmd 'filetype on' --cmd "luafile $editors/nvim/linemac-lsp.lua" \
    -c "luafile $here/nvim_client.lua" "$here/nvim.lmac"
printf '%s\n' 'filetype linemac' 'diagnostic 7 near-directive 1-6' 'definition 1' 'hover shows the expansion' \
  'expand:     popq %rbp|    rett (line 2, in leave at line 6)' 'code action Expand this use' \
  'code action:     popq %rbp|    rett (line 2, in leave at line 6)' \
  'not on a use: linemac: no macro use at the cursor' 'sync 2' \
  'edited: diagnostic 7 undefined-macro 0-14' 'edited: diagnostic 8 near-directive 1-6' \
  'edited expand:     pöp😀Q %rbp|    ret (line 2, in leave at line 6)' \
  'second buffer: 1 client' | diff - "$scratch/result"
echo "lsp neovim: 1 passed, 0 failed"
