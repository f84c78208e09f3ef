'use strict';
// The protocol's edges over raw pipes: each row's bytes, its answers, and
// then an ordinary request still answered; the life cycle and exit codes.
const { test, after } = require('node:test');
const assert = require('node:assert');
const { start, stopAll, frame, request, notification, protocol } = require('./harness');

const kParse = -32700, kInvalid = -32600, kNoMethod = -32601, kNotInitialized = -32002;
const initialize = request(1, 'initialize', { processId: null, rootUri: null, capabilities: {} });
const shutdown = request(2, 'shutdown', null);
const exit = notification('exit');
const header = (text) => Buffer.from(text, 'ascii');
const body = '{"jsonrpc":"2.0","id":40,"method":"nothing/here"}';

// What an answer is compared by: its id and the error's code (0 for a result).
const answer = (m) => [m.id, m.error ? m.error.code : 0];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
after(stopAll);

// n answers by id: a refusal needs no worker, so it may overtake a result.
async function answers(s, n) {
  const got = [];
  for (let i = 0; i < n; ++i) got.push(answer(await s.next()));
  return got.sort((a, b) => (a[0] ?? -1) - (b[0] ?? -1));
}

async function initialized(args = []) {
  const s = start({ raw: true, args });
  await s.write(Buffer.concat([initialize, notification('initialized')]));
  assert.deepStrictEqual(answer(await s.next()), [1, 0]);
  return s;
}

async function shutdownAndExit(s) {
  await s.write(Buffer.concat([shutdown, exit]));
  assert.deepStrictEqual(answer(await s.next()), [2, 0]);
  return s.exited;
}

// [row, bytes, answers expected before the next request's]
const rows = [
  ['no Content-Length', Buffer.concat([header('Content-Type: application/vscode-jsonrpc\r\n\r\n'), Buffer.from(body)]),
   [[null, kParse]]],
  ['negative Content-Length', Buffer.concat([header('Content-Length: -5\r\n\r\n'), Buffer.from(body)]), [[null, kParse]]],
  ['non-numeric Content-Length', Buffer.concat([header('Content-Length: many\r\n\r\n'), Buffer.from(body)]),
   [[null, kParse]]],
  ['a body that is not JSON', frame('{"jsonrpc":"2.0","id":'), [[null, kParse]]],
  ['nested deeper than 64', frame('{"jsonrpc":"2.0","id":41,"method":"x","params":' + '['.repeat(64) + ']'.repeat(64) + '}'),
   [[null, kInvalid]]],
  ['no method', frame('{"jsonrpc":"2.0","id":42}'), [[42, kInvalid]]],
  ['an id of the wrong type', frame('{"jsonrpc":"2.0","id":{"x":1},"method":"initialize"}'), [[null, kInvalid]]],
  ['an unknown request', request(43, 'robkorvo/nothing'), [[43, kNoMethod]]],
  ['an unknown notification', notification('robkorvo/nothing'), []],
  ['initialize twice', request(44, 'initialize', { capabilities: {} }), [[44, kInvalid]]],
];

test('raw input, each row then an ordinary request', async (t) => {
  const s = await initialized();
  let id = 100;
  for (const [row, bytes, expected] of rows) {
    await t.test(row, async () => {
      await s.write(Buffer.concat([bytes, request(++id, 'robkorvo/ordinary')]));
      const got = [];
      for (let i = 0; i <= expected.length; ++i) got.push(answer(await s.next()));
      assert.deepStrictEqual(got, [...expected, [id, kNoMethod]]);
    });
  }
  assert.strictEqual(await shutdownAndExit(s), 0);
});

test('a message over the limit is skipped and named by its size', async () => {
  const s = await initialized();
  const big = Buffer.alloc(64 * 1024 * 1024 + 1, 0x20);
  await s.write(Buffer.concat([header(`Content-Length: ${big.length}\r\n\r\n`), big, request(3, 'robkorvo/ordinary')]));
  const refused = await s.next();
  assert.deepStrictEqual(answer(refused), [null, kInvalid]);
  assert.match(refused.error.message, /67108865 bytes is over the limit of 67108864 bytes/);
  assert.deepStrictEqual(answer(await s.next()), [3, kNoMethod]);
  assert.strictEqual(await shutdownAndExit(s), 0);
});

test('split byte by byte, and 100 messages in one write: the same answers', async () => {
  const requests = [];
  for (let id = 10; id < 110; ++id) requests.push(request(id, 'robkorvo/ordinary', { n: id }));
  const expected = requests.map((_, i) => [10 + i, kNoMethod]);
  const whole = await initialized();
  await whole.write(Buffer.concat(requests));
  for (const want of expected) assert.deepStrictEqual(answer(await whole.next()), want);
  assert.strictEqual(await shutdownAndExit(whole), 0);

  const split = start({ raw: true });
  const bytes = Buffer.concat([initialize, ...requests.slice(0, 3)]);
  for (let i = 0; i < bytes.length; ++i) {
    await split.write(bytes.subarray(i, i + 1));
    if (i % 8 === 0) await sleep(1);  // so that reads end inside headers and bodies
  }
  assert.deepStrictEqual(await answers(split, 4), [[1, 0], ...expected.slice(0, 3)]);
  assert.strictEqual(await shutdownAndExit(split), 0);
});

test('life cycle and exit codes', async (t) => {
  await t.test('a request before initialize, then initialize', async () => {
    const s = start({ raw: true });
    await s.write(Buffer.concat([request(5, 'shutdown', null), initialize]));
    assert.deepStrictEqual(await answers(s, 2), [[1, 0], [5, kNotInitialized]]);
    assert.strictEqual(await shutdownAndExit(s), 0);
  });
  await t.test('a request after shutdown', async () => {
    const s = await initialized();
    await s.write(Buffer.concat([shutdown, request(6, 'robkorvo/ordinary'), exit]));
    assert.deepStrictEqual(await answers(s, 2), [[2, 0], [6, kInvalid]]);
    assert.strictEqual(await s.exited, 0);
  });
  await t.test('exit without shutdown: 1', async () => {
    const s = await initialized();
    await s.write(exit);
    assert.strictEqual(await s.exited, 1);
  });
  await t.test('standard input closed: 1', async () => {
    const s = await initialized();
    s.closeInput();
    assert.strictEqual(await s.exited, 1);
  });
  await t.test('standard input closed before initialize: 1', async () => {
    const s = start({ raw: true });
    s.closeInput();
    assert.strictEqual(await s.exited, 1);
  });
});

test('a protocol client: initialize answers the sync capabilities, shutdown and exit end with 0', async () => {
  const s = start({ args: ['--log-level', 'rpc'] });
  const result = await s.conn.sendRequest(protocol.InitializeRequest.type,
      { processId: process.pid, rootUri: null, capabilities: {} });
  assert.strictEqual(result.capabilities.positionEncoding, 'utf-16');
  assert.deepStrictEqual(result.capabilities.textDocumentSync,
      { openClose: true, change: protocol.TextDocumentSyncKind.Incremental, save: { includeText: false } });
  await s.conn.sendNotification(protocol.InitializedNotification.type, {});
  await s.conn.sendNotification(protocol.DidOpenTextDocumentNotification.type,
      { textDocument: { uri: 'file:///w/T_ROB1/M.korvo', languageId: 'korvo', version: 1, text: 'MODULE M\n' } });
  await s.conn.sendRequest(protocol.ShutdownRequest.type);
  await s.conn.sendNotification(protocol.ExitNotification.type);
  assert.strictEqual(await s.exited, 0);
  // The log is on stderr, a line per message, and never a module's text.
  assert.match(s.stderr(), /rpc in request initialize id 0/);
  assert.doesNotMatch(s.stderr(), /MODULE M/);
  s.conn.dispose();
});

test('--log FILE takes the log off stderr', async () => {
  const fs = require('node:fs'), os = require('node:os'), path = require('node:path');
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'robkorvo-lsp-log-'));
  const log = path.join(folder, 'server.log');
  const s = await initialized(['--log', log, '--log-level', 'rpc']);
  assert.strictEqual(await shutdownAndExit(s), 0);
  assert.match(fs.readFileSync(log, 'utf8'), /rpc in request initialize id 1, \d+ bytes\r?\n[^]*rpc out result shutdown id 2, \d+ bytes, [\d.]+ ms/);
  assert.doesNotMatch(s.stderr(), /rpc in/);
  fs.rmSync(folder, { recursive: true });
});
