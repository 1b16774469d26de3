" Run as: vim -es -N -u NONE -i NONE --cmd 'set rtp^=editors/vim' -S vim_groups.vim
" Opens sample.lmac, then writes the syntax group at each position listed in
" sample.vim-groups, one "LINE COLUMN GROUP" a line, to the file in $OUT.
filetype on
syntax on
let s:dir = expand('<sfile>:p:h')
execute 'edit ' . fnameescape(s:dir . '/sample.lmac')
let s:lines = []
for s:entry in readfile(s:dir . '/sample.vim-groups')
  if s:entry =~# '^#' || s:entry =~# '^\s*$'
    continue
  endif
  let [s:line, s:column; s:rest] = split(s:entry)
  let s:name = synIDattr(synID(str2nr(s:line), str2nr(s:column), 1), 'name')
  call add(s:lines, s:line . ' ' . s:column . ' ' . (s:name ==# '' ? 'none' : s:name))
endfor
call add(s:lines, 'filetype ' . &filetype)
call writefile(s:lines, $OUT)
qall!
