'use strict';
// Starts robkorvo-lsp as an editor does, on pipes: the Linux program, or the
// Windows one through scripts/wine-run --stdin. ctest names them in
// ROBKORVO_LSP and, for the Windows build, ROBKORVO_LSP_WINE_RUN.
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const protocol = require('vscode-languageserver-protocol/node');

const kWait = 30000;  // wine starts slowly the first time

function serverCommand() {
  const program = process.env.ROBKORVO_LSP;
  if (!program) throw new Error('ROBKORVO_LSP names the server program');
  const wineRun = process.env.ROBKORVO_LSP_WINE_RUN;
  return wineRun ? [wineRun, ['--stdin', program]] : [program, []];
}

// Messages read from the server's output, framed as the protocol frames them.
class FrameQueue {
  constructor(stream) {
    this.buffer = Buffer.alloc(0);
    this.messages = [];
    this.waiting = [];
    stream.on('data', (chunk) => {
      this.buffer = Buffer.concat([this.buffer, chunk]);
      this.split();
    });
  }

  split() {
    for (;;) {
      const end = this.buffer.indexOf('\r\n\r\n');
      if (end < 0) return;
      const length = Number(/Content-Length: (\d+)/i.exec(this.buffer.subarray(0, end).toString('ascii'))[1]);
      if (this.buffer.length < end + 4 + length) return;
      const message = JSON.parse(this.buffer.subarray(end + 4, end + 4 + length).toString('utf8'));
      this.buffer = this.buffer.subarray(end + 4 + length);
      const waiter = this.waiting.shift();
      if (waiter) waiter(message);
      else this.messages.push(message);
    }
  }

  next() {
    if (this.messages.length > 0) return Promise.resolve(this.messages.shift());
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no message from the server')), kWait);
      this.waiting.push((message) => {
        clearTimeout(timer);
        resolve(message);
      });
    });
  }
}

// A server on pipes. With raw, the test writes bytes and reads messages
// itself (write, next); otherwise conn is a protocol connection.
const running = new Set();

function start({ args = [], raw = false, env = {} } = {}) {
  const [command, leading] = serverCommand();
  const child = spawn(command, [...leading, ...args],
                      { stdio: ['pipe', 'pipe', 'pipe'], env: { ...process.env, ...env } });
  running.add(child);
  child.on('exit', () => running.delete(child));
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  child.stdin.on('error', () => {});  // the server went away: the exit code tells
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve(code ?? signal)));
  const server = {
    child,
    exited,
    stderr: () => stderr,
    write: (bytes) => new Promise((resolve, reject) => child.stdin.write(bytes, (e) => (e ? reject(e) : resolve()))),
    closeInput: () => child.stdin.end(),
  };
  if (raw) {
    const frames = new FrameQueue(child.stdout);
    server.next = () => frames.next();
  } else {
    server.conn = protocol.createProtocolConnection(
        new protocol.StreamMessageReader(child.stdout), new protocol.StreamMessageWriter(child.stdin));
    server.conn.listen();
  }
  return server;
}

// A fresh writable copy of the example controller (ctrl) and an empty mirror
// root beside it whose robkorvo-lsp.json names it; removed by remove().
function exampleWorkspace() {
  const example = process.env.ROBKORVO_EXAMPLE;
  if (!example) throw new Error('ROBKORVO_EXAMPLE names the example controller');
  const top = fs.mkdtempSync(path.join(os.tmpdir(), 'lsp-ws-'));
  const ctrl = path.join(top, 'ctrl');
  const root = path.join(top, 'root');
  fs.cpSync(example, ctrl, { recursive: true });
  const settings = path.join(ctrl, 'controller.txt');
  fs.writeFileSync(settings, fs.readFileSync(settings, 'latin1').replace('protected yes\n', ''), 'latin1');
  fs.mkdirSync(root);
  fs.writeFileSync(path.join(root, 'robkorvo-lsp.json'),
                   JSON.stringify({ controller: 'VC1', connection: 'virtual', folder: '../ctrl', poll_ms: 200 }));
  return {
    ctrl, root,
    rootUri: pathToFileURL(root).href,
    uri: (file) => pathToFileURL(path.join(root, file)).href,
    read: (file) => fs.readFileSync(path.join(root, file), 'utf8'),
    write: (file, text) => fs.writeFileSync(path.join(root, file), text, 'utf8'),
    remove: () => fs.rmSync(top, { recursive: true, force: true }),
  };
}

// The project's client on the same controller folder, as another writer:
// its JSON answer. ctest names it in ROBKORVO.
function robkorvo(ctrl, url, ...args) {
  const program = process.env.ROBKORVO;
  const wineRun = process.env.ROBKORVO_LSP_WINE_RUN;
  const [command, leading] = wineRun ? [wineRun, [program]] : [program, []];
  return JSON.parse(execFileSync(command, [...leading, '--json', '--controller', ctrl, '--url', url, ...args],
                                 { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] }));
}

// Another process of the controller folder holding its lock for ms
// (lsp_hold_folder, named in ROBKORVO_HOLD_FOLDER): held resolves once it
// has the lock, released with its exit code once it let go.
function holdFolder(ctrl, ms) {
  const program = process.env.ROBKORVO_HOLD_FOLDER;
  if (!program) throw new Error('ROBKORVO_HOLD_FOLDER names the program that holds a folder');
  const wineRun = process.env.ROBKORVO_LSP_WINE_RUN;
  const [command, leading] = wineRun ? [wineRun, [program]] : [program, []];
  const child = spawn(command, [...leading, ctrl, String(ms)], { stdio: ['ignore', 'pipe', 'inherit'] });
  running.add(child);
  const released = new Promise((resolve) => child.on('exit', (code) => {
    running.delete(child);
    resolve(code);
  }));
  const held = new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('held')) resolve();
    });
    released.then((code) => reject(new Error(`the folder was not held (exit ${code})`)));
  });
  return { held, released };
}

// Resolves with the first notification of method whose params satisfy want.
function notified(conn, method, want, what = method, timeout = kWait) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no ${what}`)), timeout);
    const subscription = conn.onNotification(method, (params) => {
      if (!want(params)) return;
      clearTimeout(timer);
      subscription.dispose();
      resolve(params);
    });
  });
}

// Ends the servers a failed test left running, so that the run ends.
function stopAll() {
  for (const child of running) child.kill('SIGKILL');
}

// One message framed, from an object or a body's text.
function frame(message) {
  const body = Buffer.from(typeof message === 'string' ? message : JSON.stringify(message), 'utf8');
  return Buffer.concat([Buffer.from(`Content-Length: ${body.length}\r\n\r\n`, 'ascii'), body]);
}

const request = (id, method, params = {}) => frame({ jsonrpc: '2.0', id, method, params });
const notification = (method, params = {}) => frame({ jsonrpc: '2.0', method, params });

module.exports = {
  start, stopAll, frame, request, notification, protocol, exampleWorkspace, robkorvo, notified, holdFolder,
};
