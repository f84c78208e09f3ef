'use strict';
// The editor features through the real program: the rows of the features'
// table at the example's places, their null rows, and a bad position.
const { test, after } = require('node:test');
const assert = require('node:assert');
const { stopAll } = require('./harness');
const { startOnExample } = require('./features-harness');

after(stopAll);

const kInvalidParams = -32602;
const depth = (r) => (r.parent ? 1 + depth(r.parent) : 1);
const main = 'T_ROB1/MainModule.korvo';

// The example's MainModule with a line added after the second (holding a
// character above U+FFFF) and line 11 changed.
const edited = (text) =>
  text.replace('tray.\n', 'tray.\n  ! a note \u{1F600}\n').replace('LayPart slot;', 'LayPart slot + 0;');

// What a row compares of an answer.
const pick = {
  'textDocument/hover': (r) => r.contents.value.split('\n')[0],
  'textDocument/definition': (r) => [r.uri.slice(r.uri.indexOf('/root/') + 6), r.range.start.line],
  'textDocument/declaration': (r) => [r.uri.slice(r.uri.indexOf('/root/') + 6), r.range.start.line],
  'textDocument/signatureHelp': (r) => [r.signatures[0].label, r.activeParameter],
  'textDocument/selectionRange': (r) => depth(r[0]),
  'textDocument/foldingRange': (r) => r.length,
};

// method, buffer ('clean', 'edited' or 'crlf'), line, character, expected (null: no answer)
const rows = [
  ['textDocument/hover', 'clean', 2, 12, 'PERS num partsDone'],
  ['textDocument/hover', 'clean', 2, 20, 'PERS num partsDone'],
  ['textDocument/hover', 'clean', 10, 6, 'PROC LayPart(num index)'],
  ['textDocument/hover', 'clean', 8, 17, 'CONST num trayColumns'],
  ['textDocument/hover', 'clean', 1, 5, null],
  ['textDocument/hover', 'clean', 5, 0, null],
  ['textDocument/definition', 'clean', 8, 17, ['T_ROB1/CellData.korvo', 5]],
  ['textDocument/definition', 'clean', 10, 6, [main, 25]],
  ['textDocument/declaration', 'clean', 29, 13, [main, 26]],
  ['textDocument/definition', 'clean', 19, 24, null],
  ['textDocument/signatureHelp', 'clean', 28, 17, ['Lift(pose p, num height)', 0]],
  ['textDocument/signatureHelp', 'clean', 28, 30, ['Travel(pose ToPoint, speed Speed)', 1]],
  ['textDocument/signatureHelp', 'clean', 7, 4, null],
  ['textDocument/selectionRange', 'clean', 8, 17, 6],
  ['textDocument/foldingRange', 'clean', 0, 0, 7],
  ['textDocument/hover', 'edited', 3, 12, 'PERS num partsDone'],
  ['textDocument/hover', 'edited', 2, 5, null],
  ['textDocument/hover', 'edited', 11, 6, null],
  ['textDocument/definition', 'edited', 30, 13, [main, 27]],
  ['textDocument/selectionRange', 'edited', 9, 17, 3],
  ['textDocument/foldingRange', 'edited', 0, 0, 5],
  ['textDocument/hover', 'crlf', 2, 12, 'PERS num partsDone'],
  ['textDocument/definition', 'crlf', 10, 6, [main, 25]],
  ['textDocument/selectionRange', 'crlf', 8, 17, 6],
  ['textDocument/foldingRange', 'crlf', 0, 0, 7],
];

// The buffer a row's name stands for; none: the working copy as it is.
const buffers = {
  clean: () => undefined,
  edited,
  crlf: (text) => text.replace(/\n/g, '\r\n'),  // as an editor on Windows may hold it
};

const params = (method, uri, line, character) => {
  const textDocument = { uri };
  if (method === 'textDocument/foldingRange') return { textDocument };
  if (method === 'textDocument/selectionRange') return { textDocument, positions: [{ line, character }] };
  return { textDocument, position: { line, character } };
};

// The features are announced once the documents are wired into the
// program; until then there is nothing to ask.
const kNotWired = 'the program announces no editor features: the documents are not wired in yet';

for (const buffer of Object.keys(buffers)) {
  test(`features on the ${buffer} buffer`, async (t) => {
    const s = await startOnExample();
    if (!s.capabilities.hoverProvider) {
      t.skip(kNotWired);
      assert.strictEqual(await s.shutdownAndExit(), 0);
      return;
    }
    const uri = await s.open(main, buffers[buffer](s.controllerText(main)));
    for (const [method, , line, character, want] of rows.filter((r) => r[1] === buffer)) {
      await t.test(`${method} ${line},${character}`, async () => {
        const r = await s.conn.sendRequest(method, params(method, uri, line, character));
        assert.deepStrictEqual(r === null ? null : pick[method](r), want);
      });
    }
    if (buffer === 'edited') {
      await t.test('a position inside a surrogate pair', async () => {
        await assert.rejects(s.conn.sendRequest('textDocument/hover', params('textDocument/hover', uri, 2, 12)),
            (e) => e.code === kInvalidParams);
      });
    }
    await t.test('a negative line', async () => {
      await assert.rejects(s.conn.sendRequest('textDocument/hover', params('textDocument/hover', uri, -1, 0)),
          (e) => e.code === kInvalidParams);
    });
    assert.strictEqual(await s.shutdownAndExit(), 0);
  });
}
