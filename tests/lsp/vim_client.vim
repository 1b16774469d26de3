" Vim, headless, with the shipped plugin/linemac_lsp.vim and a stand-in for
" vim-lsp's interface (vim_lsp_shim) over Vim's LSP channel to linemac-lsp:
" :LinemacExpand and the code action show the expansion of the use on line 6
" of nvim.lmac in a scratch window, with the origins as virtual text, and say
" so where the cursor is on no use. What it saw goes to the file in $OUT.
let s:said = []
function! s:Wait(Done) abort
  for l:_ in range(200)
    if a:Done() | return 1 | endif
    sleep 50m
  endfor
  return 0
endfunction
function! s:Expansion(how) abort
  let l:source = win_getid()
  if !s:Wait({-> winnr('$') > 1})
    call add(s:said, a:how . ': nothing shown')
    return
  endif
  wincmd l
  let l:marked = len(filter(range(1, line('$')), '!empty(prop_list(v:val))'))
  call add(s:said, a:how . ': ' . join(getline(1, '$'), '|') . ' (' . join(b:linemac_origins, '; ')
        \ . '), ' . l:marked . ' lines marked' . (&modifiable ? ', modifiable' : ''))
  bwipeout
  call win_gotoid(l:source)
endfunction

" -u NONE loads no plugins: the shipped one is read as a plugin manager would.
runtime plugin/linemac_lsp.vim
doautocmd User lsp_setup
call lsp#_start('linemac-lsp')
call cursor(6, 4)
LinemacExpand
call s:Expansion('expand')
call add(s:said, 'code actions: ' . join(lsp#_code_action('linemac-lsp', 'Expand this use'), ', '))
call s:Expansion('code action')
messages clear
call cursor(5, 1)
LinemacExpand
call s:Wait({-> execute('messages') =~# 'linemac'})
call add(s:said, 'not on a use: ' . trim(execute('messages')))
call writefile(s:said, $OUT)
qall!
