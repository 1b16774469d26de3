-- Neovim's built-in LSP client against linemac-lsp, headless: opens the
-- fixture, waits for the diagnostics, asks for a definition and a hover, and
-- writes what it got to the file in LINEMAC_NVIM_RESULT.
local server = os.getenv('LINEMAC_LSP')
local result_path = os.getenv('LINEMAC_NVIM_RESULT')
local lines = {}
local function say(text) table.insert(lines, text) end

local client = vim.lsp.start_client({ name = 'linemac', cmd = { server }, root_dir = vim.fn.getcwd() })
assert(client, 'the server did not start')
local buffer = vim.api.nvim_get_current_buf()
vim.lsp.buf_attach_client(buffer, client)

local function diagnosed()
  return #vim.diagnostic.get(buffer) > 0
end
assert(vim.wait(10000, diagnosed, 50), 'no diagnostics came')
for _, diagnostic in ipairs(vim.diagnostic.get(buffer)) do
  say(string.format('diagnostic %d %s', diagnostic.lnum + 1, diagnostic.code or ''))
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
vim.fn.writefile(lines, result_path)
vim.lsp.stop_client(client)
vim.cmd('qall!')
