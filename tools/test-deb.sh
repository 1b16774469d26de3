#!/usr/bin/env bash
# Builds the Debian package from the default build (with the VS Code
# extension that tools/package-vscode.sh made, when it is there, and the
# programs linked against the system's C++ runtime), checks it with lintian
# (any error or warning fails) and what it holds for the editors, installs it
# on this machine, checks that its programs use the system's libstdc++, that
# the installed linemac passes the installed examples, that its man page and its CMake package are
# found, that Vim and Neovim with only the package's runtime files take a .lmac
# file for linemac and Neovim starts the installed server, that Emacs finds
# linemac-mode for it, then removes the package again. Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  echo "test-deb: needs root to install the package; skipped"
  exit 0
fi
if dpkg -s linemac >/dev/null 2>&1; then
  echo "test-deb: a linemac package is already installed; leaving it alone, skipped"
  exit 0
fi
vsix=
[ -f build/linemac-vscode.vsix ] && vsix=$PWD/build/linemac-vscode.vsix
# The package's programs share Debian's C++ runtime; the build's own link
# theirs in, and get that setting back after.
static=$(sed -n 's/^LINEMAC_STATIC_RUNTIME:BOOL=//p' build/default/CMakeCache.txt)
cmake -S . -B build/default -DLINEMAC_VSIX="$vsix" -DLINEMAC_STATIC_RUNTIME=OFF >/dev/null
rm -f build/default/linemac_*.deb
(cd build/default && cpack -G DEB >/dev/null)
cmake -S . -B build/default -DLINEMAC_VSIX= -DLINEMAC_STATIC_RUNTIME="${static:-ON}" >/dev/null
cmake --build build/default -j4 >/dev/null
deb=$(ls build/default/linemac_*.deb | head -n 1)
findings=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true)
if [ -n "$findings" ]; then
  echo "test-deb: lintian on $deb:" >&2
  echo "$findings" >&2
  exit 1
fi
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for file in nvim/site/ftdetect/linemac.vim nvim/site/syntax/linemac.vim nvim/site/compiler/linemac.vim \
    nvim/site/plugin/linemac-lsp.lua vim/vimfiles/ftdetect/linemac.vim emacs/site-lisp/linemac-mode.el \
    ${vsix:+linemac/linemac-vscode.vsix}; do
  grep -qx "./usr/share/$file" <<<"$contents" || { echo "test-deb: the package lacks /usr/share/$file" >&2; exit 1; }
done
# The extension's raw folder cannot be installed without its node_modules.
! grep -q '^./usr/share/linemac/vscode/' <<<"$contents" ||
  { echo "test-deb: the package holds the extension's raw folder" >&2; exit 1; }

dpkg -i "$deb" >/dev/null
scratch=$(mktemp -d)
trap 'dpkg -r linemac >/dev/null; rm -rf "$scratch"' EXIT
work=$scratch/examples
mkdir "$work"
examples=/usr/share/doc/linemac/examples
for input in "$examples"/*.lmac; do
  name=$(basename "$input" .lmac)
  (cd "$work" && /usr/bin/linemac "$input" "$name.out")
  if ! cmp -s "$work/$name.out" "$examples/$name.out"; then
    echo "test-deb: installed linemac gives a different output for $input" >&2
    exit 1
  fi
done
for program in linemac linemac-check linemac-map linemac-lsp; do
  readelf -d "/usr/bin/$program" | grep -q 'NEEDED.*libstdc++' ||
    { echo "test-deb: the packaged $program does not use the system's libstdc++" >&2; exit 1; }
done
man -w linemac | grep -q '/usr/share/man/man1/linemac.1' || { echo "test-deb: man page not found" >&2; exit 1; }
[ -f /usr/lib/cmake/linemac/linemacConfig.cmake ] || { echo "test-deb: no CMake package" >&2; exit 1; }
man -w linemac-check | grep -q '/usr/share/man/man1/linemac-check.1' ||
  { echo "test-deb: linemac-check's man page not found" >&2; exit 1; }
/usr/bin/linemac-check --werror "$examples/nested.lmac" || { echo "test-deb: linemac-check failed" >&2; exit 1; }
man -w linemac-map | grep -q '/usr/share/man/man1/linemac-map.1' ||
  { echo "test-deb: linemac-map's man page not found" >&2; exit 1; }
/usr/bin/linemac-map "$examples/nested.lmac" | grep -q '"output":1,' ||
  { echo "test-deb: linemac-map failed" >&2; exit 1; }

# The editors as a user starts them, each with only the package's runtime
# files beside its own: the file type, and Neovim's client of the installed
# server started by the plugin.
cp editors/tests/sample.lmac "$scratch/x.lmac"
HOME=$scratch vim -es -N -i NONE --cmd 'set rtp=/usr/share/vim/vimfiles,$VIMRUNTIME' -c 'filetype on' \
  -c 'edit $HOME/x.lmac' -c 'call writefile([&filetype], $HOME . "/vim")' -c 'qall!' ||
  true  # the file tells
printf 'linemac\n' | diff - "$scratch/vim" || { echo "test-deb: Vim does not take x.lmac for linemac" >&2; exit 1; }
HOME=$scratch timeout 60 nvim --headless -u NORC -i NONE --cmd 'set rtp=/usr/share/nvim/site,$VIMRUNTIME' \
  -c 'lua vim.wait(10000, function() return #vim.lsp.get_active_clients() > 0 end, 50)' \
  -c 'lua vim.fn.writefile({ vim.bo.filetype, vim.b.current_syntax or "no syntax",
        #vim.lsp.get_active_clients() .. " client" }, vim.env.HOME .. "/nvim")' \
  -c 'qall!' "$scratch/x.lmac"
printf 'linemac\nlinemac\n1 client\n' | diff - "$scratch/nvim" ||
  { echo "test-deb: Neovim does not take x.lmac for linemac, or starts no server" >&2; exit 1; }
HOME=$scratch emacs --batch --eval "(progn (require 'linemac-mode) (find-file \"$scratch/x.lmac\")
  (princ major-mode))" 2>/dev/null | grep -qx linemac-mode ||
  { echo "test-deb: Emacs does not find linemac-mode for x.lmac" >&2; exit 1; }
echo "test-deb: $deb is lintian-clean, installs, passes its examples, man linemac finds its page, and Vim, Neovim and Emacs know .lmac"
