#!/bin/sh
# Vim, headless, runs the shipped editors/vim plugin against linemac-lsp (its
# path in $1) through a stand-in for vim-lsp's interface: the expansion of a
# use on nvim.lmac, by :LinemacExpand and by the code action, must be as
# expected.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
editors=$(cd "$here/../../editors" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
PATH="$(cd "$(dirname "$1")" && pwd):$PATH" OUT="$scratch/result" \
  timeout 60 vim -es -N -u NONE -i NONE --cmd "set rtp^=$editors/vim,$here/vim_lsp_shim" \
    --cmd 'filetype on' -S "$here/vim_client.vim" "$here/nvim.lmac" </dev/null >/dev/null 2>&1 || true
origins='(line 2, in leave at line 6; line 3, in leave at line 6), 2 lines marked'
printf '%s\n' "expand:     popq %rbp|    rett $origins" 'code actions: Expand this use' \
  "code action:     popq %rbp|    rett $origins" \
  'not on a use: linemac: no macro use at the cursor' | diff - "$scratch/result"
echo "lsp vim: 1 passed, 0 failed"
