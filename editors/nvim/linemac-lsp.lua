-- Neovim 0.8 and later: start linemac-lsp for linemac files. Put this file in
-- a 'runtimepath' folder's plugin/ directory, or copy its lines into init.lua.
vim.api.nvim_create_autocmd('FileType', {
  pattern = 'linemac',
  callback = function()
    vim.lsp.start({ name = 'linemac', cmd = { 'linemac-lsp' } })
  end,
})
