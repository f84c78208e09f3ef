-- neovim's built-in LSP client against robkorvo-lsp: open, hover and
-- definition, change, save
-- (robkorvo print shows it), another writer refreshes an unmodified copy,
-- a conflict pushes nothing and offers three actions, taking the
-- controller's text works. env: LSP_CMD, ROBKORVO_CMD (JSON lists), ROOT, CTRL.
local function check(ok, what)
  if not ok then
    io.stderr:write('FAIL ' .. what .. '\n')
    vim.cmd('cquit 1')
  end
end
local URL = '/VC1/KORVO/T_ROB1/MainModule'
local function robkorvo(...)
  local cmd = vim.fn.json_decode(vim.env.ROBKORVO_CMD)
  vim.list_extend(cmd, { '--json', '--controller', vim.env.CTRL, '--url', URL, ... })
  local out = vim.fn.system(cmd)
  check(vim.v.shell_error == 0, 'robkorvo ' .. table.concat({ ... }, ' ') .. ': ' .. out)
  return vim.fn.json_decode(out)
end
local function ctrl_lines() return vim.split(robkorvo('print').text, '\n', true) end
local function warnings(buf) return #vim.diagnostic.get(buf, { severity = vim.diagnostic.severity.WARN }) end

-- A Lua error ends the run with a failure, not a wait for input.
local function run()
  vim.o.autoread = true
  local c = vim.lsp.get_client_by_id(vim.lsp.start_client({ cmd = vim.fn.json_decode(vim.env.LSP_CMD),
                                                            root_dir = vim.env.ROOT }))
  check(vim.wait(30000, function() return c.initialized end, 10), 'initialize')
  -- The server made the mirror while it initialised.
  vim.cmd('edit ' .. vim.env.ROOT .. '/T_ROB1/MainModule.korvo')
  local buf = vim.api.nvim_get_current_buf()
  check(vim.fn.getline(1) == 'MODULE MainModule', 'the mirror holds the module')
  vim.lsp.buf_attach_client(buf, c.id)
  local doc = { uri = vim.uri_from_bufnr(buf) }

  local h = c.request_sync('textDocument/hover', { textDocument = doc, position = { line = 10, character = 6 } }, 10000, buf)
  check(h and h.result and h.result.contents.value:match('^PROC LayPart%(num index%)'), 'hover of LayPart')
  local d = c.request_sync('textDocument/definition', { textDocument = doc, position = { line = 8, character = 17 } }, 10000, buf)
  local at = d and d.result and (d.result.uri and d.result or d.result[1])
  check(at and at.uri:match('T_ROB1/CellData%.korvo$') and at.range.start.line == 5, 'definition of trayColumns')

  vim.api.nvim_buf_set_lines(buf, 1, 1, true, { '  ! Checked by the editor.' })
  vim.cmd('write')
  check(vim.wait(10000, function() return ctrl_lines()[2] == '  ! Checked by the editor.' end, 100), 'pushed on save')

  robkorvo('insert', '--at', '3,0', '  ! Another writer.\n') -- buffer unmodified: the file is refreshed
  check(vim.wait(10000, function()
    vim.cmd('checktime')
    return vim.fn.getline(3) == '  ! Another writer.'
  end, 100), 'refreshed')

  local path = vim.api.nvim_buf_get_name(buf)
  local function mtime() local st = vim.loop.fs_stat(path); return st.mtime.sec * 1e9 + st.mtime.nsec end
  local read_at = mtime()
  vim.api.nvim_buf_set_lines(buf, 4, 4, true, { '  ! Mine.' })
  robkorvo('insert', '--at', '1,0', '! Theirs.\n')
  check(vim.wait(10000, function() return warnings(buf) == 1 end, 50), 'conflict: ' .. vim.inspect(vim.diagnostic.get(buf)))
  -- Saved, not pushed over theirs. A poll may have refreshed the file before
  -- the change reached the server; neovim's :write would then ask whether to
  -- write over it (and wait for an answer headless), so the file is written
  -- as :write writes it and the save told as neovim tells it.
  if mtime() == read_at then
    vim.cmd('write')
  else
    vim.fn.writefile(vim.api.nvim_buf_get_lines(buf, 0, -1, true), path)
    vim.bo[buf].modified = false
    c.notify('textDocument/didSave', { textDocument = doc })
  end
  vim.wait(500)
  local held = ctrl_lines()
  check(held[1] == '! Theirs.' and not vim.tbl_contains(held, '  ! Mine.'), 'nothing pushed in conflict')

  local a = c.request_sync('textDocument/codeAction', { textDocument = doc, context = { diagnostics = vim.diagnostic.get(buf) },
    range = { start = { line = 0, character = 0 }, ['end'] = { line = 0, character = 0 } } }, 10000, buf)
  check(a and a.result and #a.result == 3, 'take, write this copy, compare')
  check(a.result[1].title:match("^Take the controller's text"), 'take first')
  local r = c.request_sync('workspace/executeCommand', a.result[1].command, 10000, buf)
  check(r and not r.err, 'take the controller\'s text')
  check(vim.wait(10000, function()
    vim.cmd('checktime')
    return vim.fn.getline(1) == '! Theirs.' and warnings(buf) == 0
  end, 100), 'the controller\'s text taken')

  c.stop()
  vim.wait(5000, function() return c.is_stopped() end, 50)
end
local ok, err = pcall(run)
check(ok, tostring(err))
vim.cmd('qall!')
