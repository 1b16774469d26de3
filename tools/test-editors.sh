#!/usr/bin/env bash
# Tests the editor support without an editor window: the Vim syntax groups at
# given positions of editors/tests/sample.lmac and the quickfix list that
# :make fills through linemac-check, with Vim headless; linemac-mode's faces
# and eglot's diagnostics and definition from linemac-lsp, with Emacs
# headless; the TextMate grammar's scopes, and the problem matchers on
# linemac-check's output as it prints it here and on Windows, and the
# extension's restart of the server on a new path, with node
# (editors/vscode/test).
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
vim_run() {  # vim_run SCRIPT: runs a test script of editors/tests in headless Vim
  PATH="$PWD/build/default:$PATH" OUT="$scratch/out" \
    vim -es -N -u NONE -i NONE --cmd "set rtp^=$PWD/editors/vim" -S "editors/tests/$1" >/dev/null
}

vim_run vim_groups.vim
diff <(grep -v '^#' editors/tests/sample.vim-groups; echo "filetype linemac") "$scratch/out" ||
  { echo "test-editors: Vim syntax groups differ" >&2; exit 1; }
vim_run vim_quickfix.vim
diff editors/tests/sample.quickfix "$scratch/out" ||
  { echo "test-editors: Vim quickfix list differs" >&2; exit 1; }
# The same in Vi-compatible mode, as under a plain vim -u NONE.
PATH="$PWD/build/default:$PATH" OUT="$scratch/out" \
  vim -es -u NONE -i NONE --cmd "set rtp^=$PWD/editors/vim" -S "editors/tests/vim_quickfix.vim" >/dev/null ||
  true  # the list tells
diff editors/tests/sample.quickfix "$scratch/out" ||
  { echo "test-editors: Vim quickfix list differs in compatible mode" >&2; exit 1; }
# A file whose name starts with '-' is a file to the checker too.
cp editors/tests/sample.lmac "$scratch/-dash.lmac"
(cd "$scratch" && PATH="$OLDPWD/build/default:$PATH" OUT="$scratch/out" SAMPLE=-dash.lmac \
  vim -es -N -u NONE -i NONE --cmd "set rtp^=$OLDPWD/editors/vim" -S "$OLDPWD/editors/tests/vim_quickfix.vim" >/dev/null)
diff editors/tests/sample.quickfix "$scratch/out" ||
  { echo "test-editors: Vim quickfix list differs for -dash.lmac" >&2; exit 1; }
echo "test-editors: Vim: syntax groups and the quickfix list as expected"

# Emacs, headless: linemac-mode's faces, and eglot with linemac-lsp, started
# as M-x eglot starts it.
PATH="$PWD/build/default:$PATH" OUT="$scratch/out" SCRATCH="$scratch" HOME="$scratch" \
  timeout 60 emacs --batch -L editors/emacs -l editors/tests/emacs_test.el 2>"$scratch/emacs.log" ||
  { cat "$scratch/emacs.log" >&2; echo "test-editors: Emacs failed" >&2; exit 1; }
diff <(echo 'mode linemac-mode'; grep -v '^#' editors/tests/sample.emacs-faces
       printf '%s\n' "the other lines' faces checked" 'diagnostic 2 eglot-warning linemac-check [bad-escape] over "\\b"' \
         'diagnostic 5 eglot-warning linemac-check [near-directive] over "Macro"' 'definition 1') "$scratch/out" ||
  { echo "test-editors: Emacs's faces, diagnostics or definition differ" >&2; exit 1; }
echo "test-editors: Emacs: linemac-mode's faces, and eglot's diagnostics and definition as expected"

(cd editors/vscode/test && node grammar.test.js &&
  LINEMAC_CHECK="$OLDPWD/build/default/linemac-check" node matchers.test.js && node extension.test.js)
