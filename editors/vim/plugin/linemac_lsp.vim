" Vim with the vim-lsp plugin: linemac-lsp for linemac files. Without the
" plugin this does nothing. :LinemacExpand, and the code action "Expand this
" use" (:LspCodeAction), show the whole expansion of the use under the cursor
" in a scratch window, each line's origin after it where Vim shows virtual
" text, and in the list b:linemac_origins.
let s:cpo_save = &cpo
set cpo&vim

augroup linemac_lsp
  autocmd!
  autocmd User lsp_setup call lsp#register_server({
        \ 'name': 'linemac-lsp',
        \ 'cmd': {server_info -> ['linemac-lsp']},
        \ 'allowlist': ['linemac'],
        \ })
  autocmd User lsp_setup call lsp#register_command('linemac.expandMacro',
        \ function('s:ExpandCommand'))
augroup END

command! LinemacExpand call s:Expand(bufnr('%'), {
      \ 'textDocument': lsp#get_text_document_identifier(),
      \ 'position': lsp#get_position(),
      \ })

" The code action's command: vim-lsp hands it the place it was asked at.
function! s:ExpandCommand(context) abort
  call s:Expand(get(a:context, 'bufnr', bufnr('%')), a:context['command']['arguments'][0])
endfunction

function! s:Expand(buffer, params) abort
  call lsp#send_request('linemac-lsp', {
        \ 'method': 'linemac/expandMacro',
        \ 'params': a:params,
        \ 'on_notification': function('s:Show', [a:buffer]),
        \ })
endfunction

" Where a line of the expansion comes from, as people count lines.
function! s:Origin(line) abort
  let l:parts = ['line ' . (a:line['line'] + 1)]
  let l:uses = a:line['uses']
  for l:index in range(len(l:uses))
    if l:index == len(l:uses) - 1 && has_key(a:line, 'moreUses')
      call add(l:parts, '… ' . a:line['moreUses'] . ' more')
    endif
    call add(l:parts, 'in ' . l:uses[l:index]['name'] . ' at line ' . (l:uses[l:index]['line'] + 1))
  endfor
  return join(l:parts, ', ')
endfunction

function! s:Show(buffer, data) abort
  let l:response = get(a:data, 'response', {})
  if has_key(l:response, 'error')
    echohl ErrorMsg | echomsg 'linemac: ' . l:response['error']['message'] | echohl None
    return
  endif
  let l:result = get(l:response, 'result', v:null)
  if type(l:result) != v:t_dict
    echomsg 'linemac: no macro use at the cursor'
    return
  endif
  let l:name = 'linemac-expansion://' . bufname(a:buffer) . ':' . (l:result['line'] + 1)
  let l:window = bufwinid(l:name)
  if l:window == -1
    execute 'belowright vnew'
    setlocal buftype=nofile bufhidden=wipe noswapfile
    silent! execute 'file ' . fnameescape(l:name)
  else
    call win_gotoid(l:window)
  endif
  setlocal modifiable
  silent %delete _
  call setline(1, map(copy(l:result['lines']), 'v:val["text"]'))
  setlocal nomodifiable
  " Each line's origin, for a status line or a mapping to read.
  let b:linemac_origins = map(copy(l:result['lines']), 's:Origin(v:val)')
  if has('textprop') && has('patch-9.0.0067')
    if empty(prop_type_get('linemac_origin'))
      highlight default link LinemacOrigin Comment
      call prop_type_add('linemac_origin', {'highlight': 'LinemacOrigin'})
    endif
    call prop_clear(1, line('$'), {'type': 'linemac_origin'})
    for l:index in range(len(l:result['lines']))
      call prop_add(l:index + 1, 0, {'type': 'linemac_origin', 'text_align': 'after',
            \ 'text': '  ' . b:linemac_origins[l:index]})
    endfor
  endif
  if has_key(l:result, 'note')
    echohl WarningMsg | echomsg 'linemac: ' . l:result['note'] | echohl None
  endif
endfunction

let &cpo = s:cpo_save
unlet s:cpo_save
