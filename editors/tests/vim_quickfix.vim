" Run as: vim -es -N -u NONE -i NONE --cmd 'set rtp^=editors/vim' -S vim_quickfix.vim
" Opens sample.lmac (or $SAMPLE, as it is named), runs :make with the linemac compiler (linemac-check must
" be on the PATH), and writes each quickfix entry as "LINE COLUMN TYPE" to $OUT.
filetype on
let s:dir = expand('<sfile>:p:h')
execute 'edit ' . fnameescape(empty($SAMPLE) ? s:dir . '/sample.lmac' : $SAMPLE)
compiler linemac
silent make
let s:lines = []
for s:item in getqflist()
  if s:item.valid
    call add(s:lines, s:item.lnum . ' ' . s:item.col . ' ' . s:item.type)
  endif
endfor
call writefile(s:lines, $OUT)
qall!
