// Ending a node process that uses the addon: with a listening host, with a request in flight,
// after close, without close, after a failed bind, and with the copy of the module that set the
// callback dropped; and a test process that crashes with its stand-in service running. Each runs
// in a child node process whose end is checked.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {
  addonPath, tempFolder, startPeer, stopPeer, runChild, runScript, runChildTimed, outcomeOf,
} = require('./support');

const dir = tempFolder();
const requestEndpoint = `ipc://${dir}/req.ipc`;
let peer;

before(async () => {
  peer = await startPeer(requestEndpoint, `ipc://${dir}/notify.ipc`);
});
after(() => stopPeer(peer));

const cases = [
  {
    name: 'process.exit with a listening host',
    body: `paravon.initialize('${requestEndpoint}', 'ipc://${dir}/n1.ipc', '');
           paravon.setNotificationCallback(() => {});
           process.exit(0);`,
    code: 0,
  },
  {
    name: 'process.exit while an asynchronous request is in flight',
    body: `paravon.initialize('${requestEndpoint}', 'ipc://${dir}/n2.ipc', '');
           paravon.setNotificationCallback(() => {});
           paravon.sendDataRequestAsync('delay:300:late', () => {});
           setImmediate(() => process.exit(3));`,
    code: 3,
  },
  {
    name: 'an uncaught exception with a listening host',
    body: `paravon.initialize('${requestEndpoint}', 'ipc://${dir}/n3.ipc', '');
           paravon.setNotificationCallback(() => {});
           throw new Error('end');`,
    code: 1,
  },
  {
    name: 'the script ends after close',
    body: `paravon.initialize('${requestEndpoint}', 'ipc://${dir}/n4.ipc', '');
           paravon.setNotificationCallback(() => {});
           paravon.sendDataRequestAsync('echo:x', () => paravon.close());`,
    code: 0,
  },
  {
    name: 'the script ends with a host that never listened',
    body: `paravon.initialize('${requestEndpoint}', 'ipc://${dir}/n5.ipc', '');
           if (paravon.sendDataRequest('echo:x') !== 'x') process.exitCode = 4;`,
    code: 0,
  },
];

for (const { name, body, code } of cases) {
  test(`no crash at exit: ${name}`, async () => {
    const result = await runChild(body);
    assert.equal(result.signal, null, result.output);
    assert.equal(result.code, code, result.output);
  });
}

test('a callback whose bind failed does not keep the process alive', async () => {
  const result = await runChild(`paravon.initialize('${requestEndpoint}', 'no transport', '');
    console.log('outcome ' + JSON.stringify(paravon.setNotificationCallback(() => {})));`, { boundMs: 30000 });
  assert.equal(result.signal, null, result.output);
  assert.equal(result.code, 0, result.output);
  assert.equal(outcomeOf(result.stdout),
    '{"error": "Cannot bind the notification endpoint no transport: Invalid argument"}');
});

// A child that loads the module as a module reloader does: each load leaves the cache and its
// parent's children, so a copy that the script lets go of can be collected. The copy that set the
// callback is dropped and collected; a second copy shares its connection.
function droppedCopy(name, keepClose, afterCollection) {
  return runScript(`const file = ${JSON.stringify(addonPath())};
    function load() {
      const exports = require(file);
      delete require.cache[file];
      module.children = module.children.filter((child) => child.filename !== file);
      return exports;
    }
    let first = load();
    first.initialize('${requestEndpoint}', 'ipc://${dir}/${name}.ipc', '');
    first.setNotificationCallback(() => {});
    const kept = ${keepClose} ? first.close : null;
    first = null;
    const second = load();
    console.log('shared ' + second.sendDataRequest('echo:shared'));
    setImmediate(() => {
      global.gc();
      ${afterCollection}
    });`, { nodeArgs: ['--expose-gc'], boundMs: 30000 });
}

test('a copy of the module whose exports were collected does not keep the process alive', async () => {
  const cases = [
    // Nothing refers to the first copy any more: the process ends by itself.
    { name: 'dropped', keepClose: false, afterCollection: '', outcome: undefined },
    // One of its functions is still there and may close the connection: the process waits for it.
    {
      name: 'function-kept',
      keepClose: true,
      afterCollection: `setTimeout(() => console.log('outcome ' + JSON.stringify(kept())), 300).unref();`,
      outcome: '{"result": true}',
    },
  ];
  for (const { name, keepClose, afterCollection, outcome } of cases) {
    const result = await droppedCopy(name, keepClose, afterCollection);
    assert.equal(result.signal, null, `${name}: ${result.output}`);
    assert.equal(result.code, 0, `${name}: ${result.output}`);
    assert.match(result.stdout, /shared shared\n/, name);
    assert.equal(outcomeOf(result.stdout), outcome, name);
  }
});

test('a process that exits with a listening host ends at once, without waiting for a time-out', async (t) => {
  // The child says when it calls process.exit; the clock is the same wall clock on both sides.
  const result = runChildTimed(`paravon.initialize('${requestEndpoint}', 'ipc://${dir}/n6.ipc', '');
    paravon.setNotificationCallback(() => {});
    setTimeout(() => { console.log('outcome ' + Date.now()); process.exit(0); }, 200);`);
  assert.equal(result.code, 0, result.output);
  const elapsed = result.endedAt - outcomeOf(result.stdout);
  t.diagnostic(`the process ended ${elapsed} ms after process.exit`);
  // Far below the notification socket's receive time-out of 5 s, with room for a busy machine.
  assert.ok(elapsed < 1500, `ended ${elapsed} ms after process.exit`);
});

// Whether the process still runs (a zombie that nobody reaps counts as ended).
function running(pid) {
  try {
    return !/^\d+ \(.*\) Z/.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

test('a test process that crashes takes its stand-in service with it', async () => {
  const support = path.join(__dirname, 'support.js');
  const result = await runChild(`const { startPeer } = require(${JSON.stringify(support)});
    startPeer('ipc://${dir}/crash-req.ipc', 'ipc://${dir}/crash-notify.ipc').then((peer) => {
      console.log(peer.pid);
      process.kill(process.pid, 'SIGKILL');
    });`);
  assert.equal(result.signal, 'SIGKILL', result.output);
  const pid = Number(result.stdout.trim());
  assert.ok(pid > 0, result.output);
  for (let i = 0; i < 1000 && running(pid); ++i) await new Promise((resolve) => setTimeout(resolve, 10));
  assert.equal(running(pid), false, `the stand-in service ${pid} still runs`);
});
