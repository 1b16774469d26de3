-- Neovim 0.7 and later: starts linemac-lsp for linemac files. Put this file in
-- a 'runtimepath' folder's plugin/ directory (the Debian package installs it
-- in /usr/share/nvim/site/plugin), or copy its lines into init.lua.
-- :LinemacExpand, and the code action "Expand this use", show the whole
-- expansion of the use under the cursor in a scratch buffer, each line's
-- origin beside it.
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

-- The expansion's scratch buffers, by name, and the namespace of their origins.
local expansions = {}
local origins = vim.api.nvim_create_namespace('linemac_expansion')

-- Where a line of the expansion comes from, as people count lines.
local function origin_text(line)
  local parts = { 'line ' .. (line.line + 1) }
  for index, use in ipairs(line.uses) do
    if index == #line.uses and line.moreUses then
      table.insert(parts, '… ' .. line.moreUses .. ' more')
    end
    table.insert(parts, string.format('in %s at line %d', use.name, use.line + 1))
  end
  return table.concat(parts, ', ')
end

local function show(source, result)
  local name = string.format('linemac-expansion://%s:%d', vim.api.nvim_buf_get_name(source), result.line + 1)
  local buffer = expansions[name]
  if not buffer or not vim.api.nvim_buf_is_valid(buffer) then
    buffer = vim.api.nvim_create_buf(false, true)
    vim.api.nvim_buf_set_name(buffer, name)
    vim.bo[buffer].bufhidden = 'wipe'
    expansions[name] = buffer
  end
  local texts = {}
  for index, line in ipairs(result.lines) do
    texts[index] = line.text
  end
  vim.bo[buffer].modifiable = true
  vim.api.nvim_buf_set_lines(buffer, 0, -1, false, texts)
  vim.bo[buffer].modifiable = false
  vim.api.nvim_buf_clear_namespace(buffer, origins, 0, -1)
  for index, line in ipairs(result.lines) do
    vim.api.nvim_buf_set_extmark(buffer, origins, index - 1, 0,
      { virt_text = { { origin_text(line), 'Comment' } }, virt_text_pos = 'eol' })
  end
  local window = vim.fn.bufwinid(buffer)
  if window == -1 then
    vim.cmd('belowright vsplit')
    vim.api.nvim_win_set_buf(0, buffer)
  else
    vim.api.nvim_set_current_win(window)
  end
  if result.note then
    vim.notify('linemac: ' .. result.note, vim.log.levels.WARN)
  end
end

-- Asks linemac-lsp for the expansion of the use at `params` in `buffer`.
local function expand(buffer, params)
  vim.lsp.buf_request(buffer, 'linemac/expandMacro', params, function(err, result, ctx)
    local client = vim.lsp.get_client_by_id(ctx.client_id)
    if not client or client.name ~= config.name then
      return
    end
    if err then
      vim.notify('linemac: ' .. err.message, vim.log.levels.ERROR)
    elseif result == nil or result == vim.NIL then
      vim.notify('linemac: no macro use at the cursor', vim.log.levels.INFO)
    else
      show(buffer, result)
    end
  end)
end

-- The code action's command; the client hands it the place it was asked at.
config.commands = {
  ['linemac.expandMacro'] = function(command, ctx)
    expand(ctx.bufnr, command.arguments[1])
  end,
}

vim.api.nvim_create_user_command('LinemacExpand', function()
  local buffer = vim.api.nvim_get_current_buf()
  local encoding
  local clients = vim.lsp.get_clients and vim.lsp.get_clients({ bufnr = buffer }) or vim.lsp.buf_get_clients(buffer)
  for _, client in pairs(clients) do
    if client.name == config.name then
      encoding = client.offset_encoding
    end
  end
  if not encoding then
    vim.notify('linemac: linemac-lsp does not serve this buffer', vim.log.levels.WARN)
    return
  end
  expand(buffer, vim.lsp.util.make_position_params(0, encoding))
end, { desc = 'Show the whole expansion of the linemac use under the cursor' })
