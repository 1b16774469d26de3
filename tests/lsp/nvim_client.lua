-- Neovim's built-in LSP client against linemac-lsp, headless, once the shipped
-- set-up has started it for the fixture: waits for the diagnostics, asks for a
-- definition and a hover, opens a second linemac file, and writes what it got
-- to the file in LINEMAC_NVIM_RESULT.
local lines = {}
local function say(text) table.insert(lines, text) end
local function finish()
  vim.fn.writefile(lines, os.getenv('LINEMAC_NVIM_RESULT'))
  vim.cmd('qall!')
end
-- 0.7 has get_active_clients, which takes no filter; only this server runs here.
local clients_of = vim.lsp.get_clients or vim.lsp.get_active_clients

local buffer = vim.api.nvim_get_current_buf()
say('filetype ' .. vim.bo[buffer].filetype)
local function attached()
  return #clients_of({ bufnr = buffer }) > 0
end
if not vim.wait(10000, attached, 50) then
  say('no client attached')
  return finish()
end

local function diagnosed()
  return #vim.diagnostic.get(buffer) > 0
end
if not vim.wait(10000, diagnosed, 50) then say('no diagnostics came') end
for _, diagnostic in ipairs(vim.diagnostic.get(buffer)) do
  -- Its columns, from 0, and the end, which is past the start so that it is underlined.
  say(string.format('diagnostic %d %s %d-%d', diagnostic.lnum + 1, diagnostic.code or '',
                    diagnostic.col, diagnostic.end_col))
end

local position = { textDocument = { uri = vim.uri_from_bufnr(buffer) }, position = { line = 5, character = 12 } }
local answers = vim.lsp.buf_request_sync(buffer, 'textDocument/definition', position, 10000)
for _, answer in pairs(answers or {}) do
  local location = answer.result
  if location and location.range then say('definition ' .. (location.range.start.line + 1)) end
end
answers = vim.lsp.buf_request_sync(buffer, 'textDocument/hover', position, 10000)
for _, answer in pairs(answers or {}) do
  if answer.result then
    local value = answer.result.contents.value
    say('hover ' .. (value:find('This use writes:', 1, true) and 'shows the expansion' or value))
  end
end

vim.cmd('edit ' .. vim.fn.fnameescape(os.getenv('LINEMAC_NVIM_SECOND')))
local second = vim.api.nvim_get_current_buf()
vim.wait(10000, function() return #clients_of({ bufnr = second }) > 0 end, 50)
local first_id = clients_of({ bufnr = buffer })[1].id
local shared = #clients_of({ bufnr = second }) == 1 and clients_of({ bufnr = second })[1].id == first_id
say(string.format('second buffer: %d client%s', #clients_of(), shared and '' or ', not the first'))
vim.lsp.stop_client(first_id)
finish()
