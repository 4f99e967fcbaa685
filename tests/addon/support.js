// Shared helpers of the addon's node tests: loading the module, running the stand-in service,
// and waiting for callbacks with a generous bound instead of fixed sleeps.
'use strict';
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

function addonPath() {
  const file = process.env.PARAVON_ADDON;
  if (!file) throw new Error('PARAVON_ADDON names the built paravon.node');
  return file;
}

function loadAddon() {
  return require(addonPath());
}

// A private folder for socket files and logs, removed at exit.
function tempFolder() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pv-addon-'));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// Starts the stand-in service on the two endpoints; resolves once it has bound. It ends when this
// process ends, however that happens.
function startPeer(requestEndpoint, notificationEndpoint) {
  const peer = spawn(process.env.PARAVON_TEST_PEER, [requestEndpoint, notificationEndpoint], {
    stdio: ['ignore', 'pipe', 'inherit'],
    env: { ...process.env, PARAVON_TEST_PARENT: String(process.pid) },
  });
  return new Promise((resolve, reject) => {
    let out = '';
    peer.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('ready\n')) resolve(peer);
    });
    peer.on('exit', (code) => reject(new Error(`test peer ended with ${code}`)));
  });
}

function stopPeer(peer) {
  return new Promise((resolve) => {
    if (peer.exitCode !== null || peer.signalCode !== null) return resolve();
    peer.removeAllListeners('exit');
    peer.on('exit', () => resolve());
    peer.kill('SIGTERM');
  });
}

// Resolves with the first `count` values passed to the returned collector, or rejects after
// `boundMs` naming what had come by then.
function collector(count, boundMs = 20000) {
  const values = [];
  let done;
  const finished = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`only ${values.length} of ${count} came: ${JSON.stringify(values)}`)), boundMs);
    done = () => {
      clearTimeout(timer);
      resolve(values);
    };
  });
  const collect = (value) => {
    values.push(value);
    if (values.length === count) done();
  };
  return { collect, finished, values };
}

// Runs `body` in a child node process with the module loaded as `paravon`; resolves with how it
// ended and what it wrote. `options.nodeArgs` go to node before the script; a child still running
// after `options.boundMs` is ended with SIGTERM (its result then says so).
function runChild(body, options = {}) {
  return runScript(`const paravon = require(${JSON.stringify(addonPath())});\n${body}`, options);
}

// As runChild, for a script that loads the module itself.
function runScript(script, { nodeArgs = [], boundMs } = {}) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [...nodeArgs, '-e', script], {
      stdio: ['ignore', 'pipe', 'pipe'],
      ...(boundMs === undefined ? {} : { timeout: boundMs }),
    });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    // 'close' rather than 'exit': it comes once the output is read to its end.
    child.on('close', (code, signal) => resolve({ code, signal, stdout, stderr, output: stdout + stderr }));
  });
}

// As runChild, for a test that times the child's end: this thread waits for it in the system call
// itself, so the time of its end is not delayed by this process's event loop. `endedAt` is
// Date.now() once it had ended.
function runChildTimed(body) {
  const script = `const paravon = require(${JSON.stringify(addonPath())});\n${body}`;
  const child = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  const endedAt = Date.now();
  const { status: code, signal, stdout, stderr } = child;
  return { code, signal, stdout, stderr, output: stdout + stderr, endedAt };
}

// What a child printed as its outcome, the JSON value on a line "outcome <value>", if it did (a
// log line's colour code may stand before it).
function outcomeOf(stdout) {
  const found = /outcome (.*)$/m.exec(stdout);
  return found ? JSON.parse(found[1]) : undefined;
}

// Bytes of a one-byte string (as "sendImgRequest" gives it).
function oneByteCodes(text) {
  return Array.from(text, (c) => c.charCodeAt(0));
}

module.exports = {
  addonPath, loadAddon, tempFolder, startPeer, stopPeer, runChild, runScript, runChildTimed, outcomeOf, collector,
  oneByteCodes,
};
