" Vim with the vim-lsp plugin: linemac-lsp for linemac files. Without the
" plugin this does nothing.
augroup linemac_lsp
  autocmd!
  autocmd User lsp_setup call lsp#register_server({
        \ 'name': 'linemac-lsp',
        \ 'cmd': {server_info -> ['linemac-lsp']},
        \ 'allowlist': ['linemac'],
        \ })
augroup END
