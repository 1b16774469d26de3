-- Neovim 0.7 and later: starts linemac-lsp for linemac files. Put this file in
-- a 'runtimepath' folder's plugin/ directory (the Debian package installs it
-- in /usr/share/nvim/site/plugin), or copy its lines into init.lua.
local config = { name = 'linemac', cmd = { 'linemac-lsp' } }
local warned = false
-- Neovim 0.7 has no vim.lsp.start: one client, started for the first linemac
-- buffer, serves every later one until it stops.
local client_id

local function start_0_7(buffer)
  local client = client_id and vim.lsp.get_client_by_id(client_id)
  if not client or client.is_stopped() then
    client_id = vim.lsp.start_client(config)
  end
  if client_id then
    vim.lsp.buf_attach_client(buffer, client_id)
  end
end

vim.api.nvim_create_autocmd('FileType', {
  group = vim.api.nvim_create_augroup('linemac_lsp', { clear = true }),
  pattern = 'linemac',
  callback = function(event)
    if vim.fn.executable(config.cmd[1]) ~= 1 then
      if not warned then
        vim.notify('linemac-lsp is not on the PATH: no language server for linemac files', vim.log.levels.WARN)
        warned = true
      end
      return
    end
    if vim.lsp.start then
      vim.lsp.start(config)
    else
      start_0_7(event.buf)
    end
  end,
})
