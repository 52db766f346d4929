-- Neovim's built-in language client attached to w5lsp: diagnostics of a
-- broken source and their update after an edit, none on any example, hover
-- and go to definition on an example. Run headless:
--   W5LSP=... W5_EXAMPLES=... W5_WORK=... nvim --headless --clean -n -i NONE -c 'luafile neovim_test.lua'
-- Every wait is for a state the client reaches, bounded by a generous limit;
-- a server that never gets there ends the test at its first wait.
local server, examples, work = os.getenv('W5LSP'), os.getenv('W5_EXAMPLES'), os.getenv('W5_WORK')
local failures = {}
local function check(ok, what)
  if not ok then table.insert(failures, what) end
end
local limit = 20000

local function finish()
  if #failures > 0 then
    io.stderr:write(table.concat(failures, '\n') .. '\n')
    vim.cmd('cquit 1')
  end
  io.stdout:write('neovim: diagnostics, hover and definition as expected\n')
  vim.cmd('qall!')
end

-- A state the rest depends on: without it the test ends here.
local function need(ok, what)
  if not ok then
    check(false, what)
    finish()
  end
end

-- The files whose diagnostics the server has published, by URI.
local published = {}
local show_diagnostics = vim.lsp.handlers['textDocument/publishDiagnostics']
vim.lsp.handlers['textDocument/publishDiagnostics'] = function(err, result, ctx, config)
  published[result.uri] = true
  return show_diagnostics(err, result, ctx, config)
end

local function attach(path)
  vim.cmd('edit ' .. vim.fn.fnameescape(path))
  local buf = vim.api.nvim_get_current_buf()
  vim.bo[buf].filetype = 'w5asm'
  local id = vim.lsp.start_client({ name = 'w5lsp', cmd = { server }, root_dir = work })
  need(id ~= nil, 'the client did not start w5lsp')
  vim.lsp.buf_attach_client(buf, id)
  need(vim.wait(limit, function()
    local c = vim.lsp.get_client_by_id(id)
    return c ~= nil and c.initialized
  end, 10), 'w5lsp did not initialize')
  return buf, id
end

-- The result of one request, or nil.
local function ask(buf, method, line, character)
  local params = { textDocument = vim.lsp.util.make_text_document_params(buf), position = { line = line, character = character } }
  local answers = vim.lsp.buf_request_sync(buf, method, params, limit)
  for _, answer in pairs(answers or {}) do
    if answer.result then return answer.result end
  end
  return nil
end

local function diagnostic_lines(buf, severity)
  local lines = {}
  for _, d in ipairs(vim.diagnostic.get(buf, { severity = severity })) do lines[d.lnum + 1] = d.message end
  return lines
end

local function run()
  -- Diagnostics: an operand count, an unknown variable and a misplaced offset.
  local broken = work .. '/broken.w5asm'
  vim.fn.writefile({ '.data', 'Q, 1, zero', '@, 8, 0', '.dend', '.code', 'addi, 1, 2', 'load, missing, 0, 1', 'rts', '.cend' }, broken)
  local buf = attach(broken)
  need(vim.wait(limit, function() return #vim.diagnostic.get(buf) >= 3 end, 10), 'no diagnostics for broken.w5asm')
  local errors = diagnostic_lines(buf, vim.diagnostic.severity.ERROR)
  local warnings = diagnostic_lines(buf, vim.diagnostic.severity.WARN)
  check(errors[6] ~= nil, 'no error on line 6 (two operands for addi)')
  check(errors[7] ~= nil and errors[7]:find('missing', 1, true) ~= nil, 'no error naming "missing" on line 7')
  check(warnings[3] ~= nil, 'no warning on line 3 (the offset 8 is not where zero starts)')
  -- An edit of line 6 clears its error (the client sends it as an incremental change).
  vim.api.nvim_buf_set_text(buf, 5, 10, 5, 10, { ', 3' })
  check(vim.wait(limit, function() return diagnostic_lines(buf, vim.diagnostic.severity.ERROR)[6] == nil end, 10),
    'the error of line 6 stayed after the fix')
  check(diagnostic_lines(buf, vim.diagnostic.severity.ERROR)[7] ~= nil, 'the error of line 7 went with the fix of line 6')

  -- Every example assembles without a message.
  for _, example in ipairs(vim.fn.glob(examples .. '/*.w5asm', false, true)) do
    local b = attach(example)
    local uri = vim.uri_from_bufnr(b)
    need(vim.wait(limit, function() return published[uri] end, 10), 'no diagnostics published for ' .. example)
    local messages = vim.diagnostic.get(b)
    check(#messages == 0, example .. ': ' .. (messages[1] and messages[1].message or ''))
  end

  -- Hover and go to definition on the Fibonacci example.
  local fib = attach(examples .. '/fibonacci.w5asm')
  local function hover_text(line, character)
    local result = ask(fib, 'textDocument/hover', line, character)
    if not result then return '' end
    return type(result.contents) == 'table' and (result.contents.value or '') or tostring(result.contents)
  end
  check(hover_text(24, 3):find('inclsijmpi x, y, lab', 1, true) ~= nil, 'hover on inclsijmpi shows no signature')
  check(hover_text(15, 7):find('data address 0', 1, true) ~= nil, 'hover on zero shows no data address')
  check(hover_text(28, 1):find('print_integer_formatted', 1, true) ~= nil, 'hover on intr0, 20 names no service')
  local target = ask(fib, 'textDocument/definition', 20, 8)
  if target and target[1] then target = target[1] end
  check(target ~= nil and target.range ~= nil and target.range.start.line == 27,
    'go to definition of :print_term does not reach line 28')
end

-- An error in the test itself ends it too, instead of leaving Neovim waiting.
local ok, error = pcall(run)
check(ok, 'the test failed: ' .. tostring(error))
finish()
