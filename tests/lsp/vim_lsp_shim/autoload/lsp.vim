" The few functions of vim-lsp's interface that editors/vim/plugin/
" linemac_lsp.vim calls, over Vim's own LSP channel to the real server, for
" a headless test: vim-lsp itself is no Debian package. Requests are answered
" asynchronously, as vim-lsp answers them, with the response under 'response'.
let s:servers = {}
let s:commands = {}
let s:channel = v:null

function! lsp#register_server(info) abort
  let s:servers[a:info['name']] = a:info
endfunction

function! lsp#register_command(name, callback) abort
  let s:commands[a:name] = a:callback
endfunction

function! lsp#get_text_document_identifier() abort
  return {'uri': 'file://' . expand('%:p')}
endfunction

" The cursor, its character counted in bytes: the test's lines are ASCII.
function! lsp#get_position() abort
  return {'line': line('.') - 1, 'character': col('.') - 1}
endfunction

function! lsp#send_request(name, request) abort
  call ch_sendexpr(s:channel, {'method': a:request['method'], 'params': a:request['params']},
        \ {'callback': {channel, response -> a:request['on_notification']({'server_name': a:name,
        \   'request': a:request, 'response': response})}})
endfunction

" Starts the server registered as `name` and opens the current buffer in it.
function! lsp#_start(name) abort
  let l:job = job_start(s:servers[a:name]['cmd']({}),
        \ {'in_mode': 'lsp', 'out_mode': 'lsp', 'err_io': 'null'})
  let s:channel = job_getchannel(l:job)
  call ch_evalexpr(s:channel, {'method': 'initialize',
        \ 'params': {'processId': getpid(), 'rootUri': v:null, 'capabilities': {}}})
  call ch_sendexpr(s:channel, {'method': 'initialized', 'params': {}})
  call ch_sendexpr(s:channel, {'method': 'textDocument/didOpen', 'params': {'textDocument': {
        \ 'uri': lsp#get_text_document_identifier()['uri'], 'languageId': 'linemac', 'version': 1,
        \ 'text': join(getline(1, '$'), "\n") . "\n"}}})
endfunction

" The code actions at the cursor, as a list; the one titled `title` is run as
" vim-lsp runs a command: by the handler registered for it.
function! lsp#_code_action(name, title) abort
  let l:position = lsp#get_position()
  let l:response = ch_evalexpr(s:channel, {'method': 'textDocument/codeAction', 'params': {
        \ 'textDocument': lsp#get_text_document_identifier(),
        \ 'range': {'start': l:position, 'end': l:position}, 'context': {'diagnostics': []}}})
  let l:actions = get(l:response, 'result', [])
  for l:action in l:actions
    if l:action['title'] ==# a:title
      let l:command = l:action['command']
      call s:commands[l:command['command']]({'bufnr': bufnr('%'), 'server_name': a:name,
            \ 'command': {'command': l:command['command'], 'arguments': l:command['arguments']}})
    endif
  endfor
  return map(copy(l:actions), 'v:val["title"]')
endfunction
