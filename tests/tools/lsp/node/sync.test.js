'use strict';
// The sync cycle over a fresh copy of the example and a mirror the server
// makes: open, change, save (pushed), another writer (an unmodified copy
// refreshed), a conflict (nothing pushed, three actions, take the
// controller's text), a client gone right after a save, the server killed
// between two edits of a push, and a folder another process holds.
const { test, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { start, stopAll, exampleWorkspace, robkorvo, notified, holdFolder } = require('./harness');

after(stopAll);

const kFile = 'T_ROB1/MainModule.korvo';
const kUrl = '/VC1/KORVO/T_ROB1/MainModule';

async function initialized(ws, env = {}) {
  const s = start({ env });
  await s.conn.sendRequest('initialize', { processId: null, rootUri: ws.rootUri, capabilities: {} });
  s.conn.sendNotification('initialized', {});
  return s;
}

const controllerText = (ws) => robkorvo(ws.ctrl, kUrl, 'print').text;
const lines = (text) => text.split('\n');

// A document as an editor holds it: its text, a version, and a save that
// writes the file before telling the server.
function editor(s, ws, file) {
  const uri = ws.uri(file);
  const doc = { uri, version: 1, text: ws.read(file) };
  const diagnostics = (want, what) =>
    notified(s.conn, 'textDocument/publishDiagnostics', (p) => p.uri === uri && want(p.diagnostics), what);
  return {
    uri,
    doc,
    diagnostics,
    open() {
      const shown = diagnostics(() => true, 'diagnostics at open');
      s.conn.sendNotification('textDocument/didOpen',
                              { textDocument: { uri, languageId: 'korvo', version: doc.version, text: doc.text } });
      return shown;
    },
    reopen() {
      s.conn.sendNotification('textDocument/didClose', { textDocument: { uri } });
      doc.text = ws.read(file);
      doc.version += 1;
      return this.open();
    },
    insertLine(line, text) {
      doc.version += 1;
      const at = { line, character: 0 };
      const all = lines(doc.text);
      all.splice(line, 0, text);
      doc.text = all.join('\n');
      s.conn.sendNotification('textDocument/didChange', {
        textDocument: { uri, version: doc.version },
        contentChanges: [{ range: { start: at, end: at }, text: text + '\n' }],
      });
    },
    save() {
      ws.write(file, doc.text);
      const told = notified(s.conn, 'window/logMessage', (p) => p.message.startsWith(kUrl + ': push'), 'push');
      s.conn.sendNotification('textDocument/didSave', { textDocument: { uri } });
      return told;
    },
  };
}

// Runs the conflict's "Write this copy" action and waits for its push.
async function writeThisCopy(s, e) {
  const range = { start: { line: 0, character: 0 }, end: { line: 0, character: 0 } };
  const actions = await s.conn.sendRequest('textDocument/codeAction',
                                           { textDocument: { uri: e.uri }, range, context: { diagnostics: [] } });
  const write = actions.find((a) => a.title.startsWith('Write this copy'));
  const pushed = notified(s.conn, 'window/logMessage', (p) => p.message.startsWith(kUrl + ': pushed'), 'push');
  await s.conn.sendRequest('workspace/executeCommand', write.command);
  await pushed;
}

async function until(what, check, tries = 200) {
  for (let i = 0; i < tries; i += 1) {
    if (check()) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.fail(`timed out: ${what}`);
}

test('open, change, save, another writer, a conflict and its actions', async () => {
  const ws = exampleWorkspace();
  try {
    const s = await initialized(ws);
    const e = editor(s, ws, kFile);
    assert.strictEqual(e.doc.text, controllerText(ws), 'the mirror holds the controller\'s text');
    assert.deepStrictEqual((await e.open()).diagnostics, [], 'clean at open');

    e.insertLine(1, '  ! Checked by the editor.');
    await e.save();
    assert.strictEqual(lines(controllerText(ws))[1], '  ! Checked by the editor.', 'pushed on save');
    assert.strictEqual(controllerText(ws), e.doc.text, 'the controller holds the saved text');

    robkorvo(ws.ctrl, kUrl, 'insert', '--at', '3,0', '  ! Another writer.\n');
    await until('an unmodified copy refreshed', () => lines(ws.read(kFile))[2] === '  ! Another writer.');
    await e.reopen();  // as an editor reloads a file changed on disk

    const conflict = e.diagnostics((d) => d.some((x) => x.severity === 2), 'a conflict');
    e.insertLine(4, '  ! Mine.');
    robkorvo(ws.ctrl, kUrl, 'insert', '--at', '1,0', '! Theirs.\n');
    await conflict;
    const shown = e.diagnostics((d) => d.some((x) => x.severity === 2), 'the conflict shown again');
    s.conn.sendNotification('textDocument/didSave', { textDocument: { uri: e.uri } });
    ws.write(kFile, e.doc.text);
    await shown;
    const held = controllerText(ws);
    assert.strictEqual(lines(held)[0], '! Theirs.');
    assert.ok(!held.includes('  ! Mine.'), 'nothing pushed in conflict');

    const range = { start: { line: 0, character: 0 }, end: { line: 0, character: 0 } };
    const actions = await s.conn.sendRequest('textDocument/codeAction',
                                             { textDocument: { uri: e.uri }, range, context: { diagnostics: [] } });
    assert.deepStrictEqual(actions.map((a) => a.title.replace(/\d+/, 'N')), [
      'Take the controller\'s text (count N)',
      'Write this copy to the controller (replacing count N)',
      'Compare with the controller',
    ]);
    const compare = notified(s.conn, 'window/showMessage', (p) => p.message.includes('.robkorvo-lsp'), 'compare');
    await s.conn.sendRequest('workspace/executeCommand', actions[2].command);
    await compare;
    const clean = e.diagnostics((d) => d.length === 0, 'clean after take');
    await s.conn.sendRequest('workspace/executeCommand', actions[0].command);
    await clean;
    assert.strictEqual(ws.read(kFile), held, 'the copy holds the controller\'s text');

    await s.conn.sendRequest('shutdown');
    s.conn.sendNotification('exit');
    assert.strictEqual(await s.exited, 0);
  } finally {
    ws.remove();
  }
});

test('write this copy over another writer\'s change', async () => {
  const ws = exampleWorkspace();
  try {
    const s = await initialized(ws);
    const e = editor(s, ws, kFile);
    await e.open();
    const conflict = e.diagnostics((d) => d.some((x) => x.severity === 2), 'a conflict');
    e.insertLine(4, '  ! Mine.');
    robkorvo(ws.ctrl, kUrl, 'insert', '--at', '1,0', '! Theirs.\n');
    await conflict;
    ws.write(kFile, e.doc.text);
    s.conn.sendNotification('textDocument/didSave', { textDocument: { uri: e.uri } });
    await writeThisCopy(s, e);
    assert.strictEqual(controllerText(ws), e.doc.text, 'the controller holds this copy');
    s.conn.sendNotification('exit');
    assert.strictEqual(await s.exited, 1);
  } finally {
    ws.remove();
  }
});

test('client killed right after didSave: the push and read-back finish', async () => {
  const ws = exampleWorkspace();
  try {
    const s = await initialized(ws);
    const e = editor(s, ws, kFile);
    await e.open();
    e.insertLine(6, '  ! Saved as the client went.');
    ws.write(kFile, e.doc.text);
    await s.conn.sendNotification('textDocument/didSave', { textDocument: { uri: e.uri } });
    await new Promise((resolve) => s.child.stdin.write('', resolve));  // written through to the pipe
    s.child.stdout.destroy();  // the client's end of both pipes gone
    s.child.stdin.destroy();
    assert.strictEqual(await s.exited, 1);
    assert.strictEqual(controllerText(ws), e.doc.text, 'the controller holds exactly the saved text');
  } finally {
    ws.remove();
  }
});

test('a character the module cannot hold stops the save; a module that does not read is shown where it stops', async () => {
  const ws = exampleWorkspace();
  try {
    const s = await initialized(ws);
    const e = editor(s, ws, kFile);
    await e.open();
    const before = controllerText(ws);
    const arrow = e.diagnostics((d) => d.some((x) => x.severity === 1 && x.message.startsWith('U+2192')), 'U+2192');
    e.insertLine(2, '  ! a \u2192 b');
    const shown = await arrow;
    assert.deepStrictEqual(shown.diagnostics.find((x) => x.severity === 1).range,
                           { start: { line: 2, character: 6 }, end: { line: 2, character: 7 } });
    ws.write(kFile, e.doc.text);
    const again = e.diagnostics(() => true, 'diagnostics after the save');
    s.conn.sendNotification('textDocument/didSave', { textDocument: { uri: e.uri } });
    await again;
    assert.strictEqual(controllerText(ws), before, 'nothing pushed');

    const lines7 = lines(before);
    lines7.splice(7, 0, '    slot := ;');
    e.doc.text = lines7.join('\n');
    e.doc.version += 1;
    s.conn.sendNotification('textDocument/didChange',
                            { textDocument: { uri: e.uri, version: e.doc.version }, contentChanges: [{ text: e.doc.text }] });
    const stop = e.diagnostics((d) => d.some((x) => x.severity === 1), 'where the module stops reading');
    await e.save();
    const error = (await stop).diagnostics.find((x) => x.severity === 1);
    assert.strictEqual(error.range.start.line, 7, error.message);
    assert.strictEqual(controllerText(ws), e.doc.text, 'pushed as saved');
    s.conn.sendNotification('exit');
    assert.strictEqual(await s.exited, 1);
  } finally {
    ws.remove();
  }
});

test('the controller\'s own folder: a save goes whole through the component', async () => {
  const ws = exampleWorkspace();
  try {
    // The module files are the working copies, in the module's code page.
    const folder = {
      rootUri: pathToFileURL(ws.ctrl).href,
      uri: (file) => pathToFileURL(path.join(ws.ctrl, file)).href,
      read: (file) => fs.readFileSync(path.join(ws.ctrl, file), 'latin1'),
      write: (file, text) => fs.writeFileSync(path.join(ws.ctrl, file), text, 'latin1'),
    };
    const count = () => robkorvo(ws.ctrl, kUrl, 'info').change_count;
    const before = count();
    const s = await initialized(folder);
    const e = editor(s, folder, 'T_ROB1/MainModule.txt');
    assert.deepStrictEqual((await e.open()).diagnostics, [], 'clean at open');
    e.insertLine(1, '  ! Written in place.');
    await e.save();
    assert.strictEqual(controllerText(ws), e.doc.text);
    assert.ok(count() > before, 'written again under the controller\'s lock');
    s.conn.sendNotification('exit');
    assert.strictEqual(await s.exited, 1);
  } finally {
    ws.remove();
  }
});

test('server killed between two edits while another writer edits: nothing saved is lost', async () => {
  const ws = exampleWorkspace();
  try {
    const original = controllerText(ws);
    const ccBefore = robkorvo(ws.ctrl, kUrl, 'info').change_count;
    // The push pauses after its first edit (the last hunk) until killed.
    const s = await initialized(ws, { ROBKORVO_LSP_PUSH_PAUSE_MS: '120000' });
    const e = editor(s, ws, kFile);
    await e.open();
    e.insertLine(1, '  ! Mine, first.');
    e.insertLine(32, '    ! Mine, last.');
    ws.write(kFile, e.doc.text);
    s.conn.sendNotification('textDocument/didSave', { textDocument: { uri: e.uri } });
    await until('the last hunk pushed', () => controllerText(ws).includes('! Mine, last.'));
    robkorvo(ws.ctrl, kUrl, 'insert', '--at', '19,0', '  ! Theirs.\n');
    s.child.kill('SIGKILL');
    await s.exited;

    const sidecar = path.join(ws.root, '.robkorvo-lsp');
    const held = controllerText(ws);
    assert.ok(!held.includes('! Mine, first.') && held.includes('! Theirs.'), 'cut between the two edits');
    assert.strictEqual(ws.read(kFile), e.doc.text, 'the copy holds the saved text');
    const entry = JSON.parse(fs.readFileSync(path.join(sidecar, 'sync.json'), 'utf8')).entries['T_ROB1/MainModule'];
    assert.strictEqual(entry.cc, ccBefore, 'the base is still the text before the push');
    assert.strictEqual(fs.readFileSync(path.join(sidecar, 'push', kFile), 'utf8'), original, 'the push\'s start kept');

    const s2 = await initialized(ws);
    const e2 = editor(s2, ws, kFile);
    const opened = await e2.open();
    assert.ok(opened.diagnostics.some((x) => x.severity === 2), 'a conflict after the restart');
    await writeThisCopy(s2, e2);

    const want = lines(e.doc.text);
    want.splice(want.indexOf('  PROC TakePart()'), 0, '  ! Theirs.');
    assert.strictEqual(controllerText(ws), want.join('\n'), 'the saved text and the other edit, each once');
    assert.strictEqual(ws.read(kFile), want.join('\n'), 'the copy holds what the controller holds');
    const backups = fs.readdirSync(path.join(sidecar, 'backup', 'T_ROB1'));
    assert.ok(backups.some((b) => fs.readFileSync(path.join(sidecar, 'backup', 'T_ROB1', b), 'utf8') === e.doc.text),
              'the saved text is backed up');
    assert.ok(!fs.existsSync(path.join(sidecar, 'push', kFile)), 'the push is read back');
    s2.conn.sendNotification('exit');
    assert.strictEqual(await s2.exited, 1);
  } finally {
    ws.remove();
  }
});

// Each try of an edit waits for the folder up to its 10 s, and a save tries
// 3 times more a second apart: a lock held 12 s is outlasted, one held past
// the retries leaves the copy "not written: busy" until the next save.
test('the folder lock held by another process during a save', async () => {
  const saveWhileHeld = async (ms, check) => {
    const ws = exampleWorkspace();
    try {
      const s = await initialized(ws);
      const e = editor(s, ws, kFile);
      await e.open();
      const before = controllerText(ws);
      e.insertLine(2, `  ! Saved while the folder was held ${ms} ms.`);
      ws.write(kFile, e.doc.text);
      const hold = holdFolder(ws.ctrl, ms);
      await hold.held;
      // The diagnostics published once the push ended, in order with its log line.
      let ended = false;
      const after = [];
      const log = s.conn.onNotification('window/logMessage', (p) => { ended ||= p.message.startsWith(kUrl + ': push'); });
      const published = s.conn.onNotification('textDocument/publishDiagnostics', (p) => {
        if (ended && p.uri === e.uri) after.push(p.diagnostics);
      });
      s.conn.sendNotification('textDocument/didSave', { textDocument: { uri: e.uri } });
      await until('the push ended and its diagnostics', () => after.length > 0, (ms + 60000) / 50);
      log.dispose();
      published.dispose();
      await check(e, ws, before, after[0]);
      assert.strictEqual(await hold.released, 0);
      s.conn.sendNotification('exit');
      assert.strictEqual(await s.exited, 1);
    } finally {
      ws.remove();
    }
  };
  const busy = (diagnostics) => diagnostics.filter((x) => x.message === 'not written: busy');
  await Promise.all([
    saveWhileHeld(12000, async (e, ws, before, diagnostics) => {
      assert.deepStrictEqual(busy(diagnostics), []);
      assert.strictEqual(controllerText(ws), e.doc.text, 'pushed once the folder was free, nothing doubled');
    }),
    saveWhileHeld(55000, async (e, ws, before, diagnostics) => {
      assert.deepStrictEqual(busy(diagnostics).map((x) => [x.severity, x.range.start.line]), [[1, 2]]);
      assert.strictEqual(controllerText(ws), before, 'nothing written');
      await e.save();
      assert.strictEqual(controllerText(ws), e.doc.text, 'the next save pushes, nothing doubled');
    }),
  ]);
});
