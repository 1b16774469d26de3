-- Neovim's built-in LSP client against linemac-lsp, headless, once the shipped
-- set-up has started it for the fixture: waits for the diagnostics, asks for a
-- definition and a hover, expands a use with :LinemacExpand and with the code
-- action, edits the text and reads the diagnostics and an expansion again,
-- opens a second linemac file, and writes what it got to the file in
-- LINEMAC_NVIM_RESULT.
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

-- The expansion opens in a window of its own: its lines, and each one's origin.
local source_window = vim.api.nvim_get_current_win()
local notes = {}
vim.notify = function(message) table.insert(notes, message) end
local function expansion_shown()
  local shown = vim.api.nvim_get_current_buf()
  if shown == buffer then return nil end
  local namespace = vim.api.nvim_get_namespaces().linemac_expansion
  local marks = vim.api.nvim_buf_get_extmarks(shown, namespace, 0, -1, { details = true })
  local origin = marks[1] and marks[1][4].virt_text[1][1] or 'no origin'
  return table.concat(vim.api.nvim_buf_get_lines(shown, 0, -1, false), '|') .. ' (' .. origin .. ')'
    .. (vim.bo[shown].modifiable and ', modifiable' or '')
end
local function wait_for_expansion(how)
  if vim.wait(10000, function() return expansion_shown() ~= nil end, 50) then
    say(how .. ': ' .. expansion_shown())
  else
    say(how .. ': nothing shown ' .. table.concat(notes, '; '))
  end
  vim.cmd('bwipeout')
  vim.api.nvim_set_current_win(source_window)
end
vim.api.nvim_win_set_cursor(0, { 6, 3 })
vim.cmd('LinemacExpand')
wait_for_expansion('expand')
vim.ui.select = function(items, options, on_choice)
  for _, item in ipairs(items) do say('code action ' .. item[2].title) end
  on_choice(items[1])
end
vim.lsp.buf.code_action()
wait_for_expansion('code action')
vim.api.nvim_win_set_cursor(0, { 5, 0 })
vim.cmd('LinemacExpand')
vim.wait(10000, function() return #notes > 0 end, 50)
say('not on a use: ' .. table.concat(notes, '; '))

-- Edits as a person makes them, which the client sends as ranges: characters
-- of two and four bytes (one and two UTF-16 units), a character replaced after
-- them, a line inserted and one shortened. The diagnostics and the expansion
-- must be those of the text in the buffer.
local client = clients_of({ bufnr = buffer })[1]
local capabilities = client.server_capabilities or client.resolved_capabilities
local sync = capabilities.textDocumentSync
say('sync ' .. tostring(type(sync) == 'table' and sync.change or capabilities.text_document_did_change))
vim.api.nvim_buf_set_text(buffer, 1, 4, 1, 8, { 'p\195\182p\240\159\152\128q' })
vim.api.nvim_buf_set_text(buffer, 1, 12, 1, 13, { 'Q' })
vim.api.nvim_buf_set_lines(buffer, 6, 6, false, { '#usemacro gone' })
vim.api.nvim_buf_set_text(buffer, 2, 7, 2, 8, {})
local function edited()
  for _, diagnostic in ipairs(vim.diagnostic.get(buffer)) do
    if diagnostic.code == 'undefined-macro' then return true end
  end
  return false
end
if not vim.wait(10000, edited, 50) then say('no diagnostics came for the edits') end
for _, diagnostic in ipairs(vim.diagnostic.get(buffer)) do
  say(string.format('edited: diagnostic %d %s %d-%d', diagnostic.lnum + 1, diagnostic.code or '',
                    diagnostic.col, diagnostic.end_col))
end
vim.api.nvim_win_set_cursor(0, { 6, 3 })
vim.cmd('LinemacExpand')
wait_for_expansion('edited expand')

vim.cmd('edit! ' .. vim.fn.fnameescape(os.getenv('LINEMAC_NVIM_SECOND')))
local second = vim.api.nvim_get_current_buf()
vim.wait(10000, function() return #clients_of({ bufnr = second }) > 0 end, 50)
local first_id = clients_of({ bufnr = buffer })[1].id
local shared = #clients_of({ bufnr = second }) == 1 and clients_of({ bufnr = second })[1].id == first_id
say(string.format('second buffer: %d client%s', #clients_of(), shared and '' or ', not the first'))
vim.lsp.stop_client(first_id)
finish()
