" Vim compiler file: :make runs linemac-check on the current file and fills
" the quickfix list with its diagnostics and their notes.
if exists('current_compiler')
  finish
endif
let current_compiler = 'linemac'
" Line continuations need 'cpo' without C, also under vim -u NONE.
let s:cpo_save = &cpo
set cpo&vim

if exists(':CompilerSet') != 2
  command -nargs=* CompilerSet setlocal <args>
endif

CompilerSet makeprg=linemac-check\ --\ %:S
CompilerSet errorformat=%f:%l:%c:\ %trror:\ %m,
                       \%f:%l:%c:\ %tarning:\ %m,
                       \%f:%l:%c:\ %tote:\ %m,
                       \%f:%l:\ %tote:\ %m,
                       \%f:\ %trror:\ %m

let &cpo = s:cpo_save
unlet s:cpo_save
