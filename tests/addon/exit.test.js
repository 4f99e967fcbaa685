// Ending a node process that uses the addon: with a listening host, with a request in flight,
// after close, and without close; and a test process that crashes with its stand-in service
// running. Each runs in a child node process whose end is checked.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { tempFolder, startPeer, stopPeer, runChild, runChildTimed, outcomeOf } = require('./support');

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
