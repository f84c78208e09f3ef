'use strict';
// Starts robkorvo-lsp as an editor does, on pipes: the Linux program, or the
// Windows one through scripts/wine-run --stdin. ctest names them in
// ROBKORVO_LSP and, for the Windows build, ROBKORVO_LSP_WINE_RUN.
const { spawn } = require('node:child_process');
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

function start({ args = [], raw = false } = {}) {
  const [command, leading] = serverCommand();
  const child = spawn(command, [...leading, ...args], { stdio: ['pipe', 'pipe', 'pipe'] });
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

module.exports = { start, stopAll, frame, request, notification, protocol };
