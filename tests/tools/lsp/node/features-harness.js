'use strict';
// A server started on a fresh writable copy of the example controller, with
// a mirror root of its own: ROOT/TASK/MODULE.korvo working copies, written
// here from the controller's files when the server has not made them.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { start } = require('./harness');

const kExample = path.resolve(__dirname, '../../../../connection/virtual/example');

// Removed when the run ends, also after a failed test.
const scratches = [];
process.on('exit', () => {
  for (const scratch of scratches) fs.rmSync(scratch, { recursive: true, force: true });
});

async function startOnExample() {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'lsp-features-'));
  scratches.push(scratch);
  const controller = path.join(scratch, 'ctrl');
  fs.cpSync(kExample, controller, { recursive: true });
  const settings = path.join(controller, 'controller.txt');
  fs.writeFileSync(settings, fs.readFileSync(settings, 'latin1').replace('protected yes\n', ''), 'latin1');
  const root = path.join(scratch, 'root');
  fs.mkdirSync(root);
  fs.writeFileSync(path.join(root, 'robkorvo-lsp.json'), JSON.stringify({ folder: '../ctrl' }));

  const s = start({ args: ['--controller', controller] });
  const answer = await s.conn.sendRequest('initialize', {
    processId: null,
    rootUri: pathToFileURL(root).href,
    capabilities: { textDocument: { hover: { contentFormat: ['markdown', 'plaintext'] } } },
  });
  await s.conn.sendNotification('initialized', {});
  s.capabilities = answer.capabilities;
  let version = 0;
  // Opens TASK/MODULE.korvo; text, when given, is the editor's buffer.
  s.open = async (file, text) => {
    const copy = path.join(root, file);
    if (!fs.existsSync(copy)) {
      fs.mkdirSync(path.dirname(copy), { recursive: true });
      fs.copyFileSync(path.join(controller, file.replace(/\.korvo$/, '.txt')), copy);
    }
    const uri = pathToFileURL(copy).href;
    await s.conn.sendNotification('textDocument/didOpen', {
      textDocument: { uri, languageId: 'korvo', version: ++version, text: fs.readFileSync(copy, 'latin1') },
    });
    if (text !== undefined) {
      await s.conn.sendNotification('textDocument/didChange',
          { textDocument: { uri, version: ++version }, contentChanges: [{ text }] });
    }
    return uri;
  };
  s.controllerText = (file) => fs.readFileSync(path.join(controller, file.replace(/\.korvo$/, '.txt')), 'latin1');
  s.shutdownAndExit = async () => {
    await s.conn.sendRequest('shutdown');
    await s.conn.sendNotification('exit');
    return s.exited;
  };
  return s;
}

module.exports = { startOnExample };
