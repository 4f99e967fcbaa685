// The addon against the small stand-in service (addon_test_peer): entry points before and after
// "initialize", replies byte for byte, asynchronous requests, notifications on the JavaScript
// thread, re-initialising and closing, a notification endpoint held elsewhere, worker threads and
// second copies of the module, and the logging configuration.
'use strict';
const { test, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { once } = require('node:events');
const { isMainThread, Worker } = require('node:worker_threads');
const {
  addonPath, loadAddon, tempFolder, startPeer, stopPeer, runChild, outcomeOf, collector, oneByteCodes,
} = require('./support');

const paravon = loadAddon();
const dir = tempFolder();
const requestEndpoint = `ipc://${dir}/req.ipc`;
const notificationEndpoint = `ipc://${dir}/notify.ipc`;
const INITIALIZE_FIRST = `{"error": "Call 'initialize()' first"}`;
const peers = [];

async function peer(req = requestEndpoint, notify = notificationEndpoint) {
  const p = await startPeer(req, notify);
  peers.push(p);
  return p;
}

after(async () => {
  paravon.close();
  for (const p of peers) await stopPeer(p);
});

test('exports the six functions in order, each named after itself', () => {
  const names = ['sendDataRequest', 'sendDataRequestAsync', 'sendImgRequest', 'initialize',
    'setNotificationCallback', 'close'];
  assert.deepEqual(Object.keys(paravon), names);
  assert.deepEqual(Object.values(paravon).map((f) => f.name), names);
});

test('before initialize every request answers the initialise-first error', async () => {
  const cases = [
    ['sendDataRequest', () => paravon.sendDataRequest('{"command":"Connect"}')],
    ['sendImgRequest', () => paravon.sendImgRequest('{"command":"GetImages"}')],
    ['setNotificationCallback', () => paravon.setNotificationCallback(() => {})],
  ];
  for (const [name, call] of cases) assert.equal(call(), INITIALIZE_FIRST, name);
  const reply = await new Promise((resolve) => {
    assert.equal(paravon.sendDataRequestAsync('{"command":"Connect"}', resolve), undefined);
  });
  assert.equal(reply, INITIALIZE_FIRST);
  assert.equal(paravon.close(), '{"error": "Was not initialized"}');
});

test('initialize without arguments names both endpoints "undefined", which nanomsg refuses', () => {
  assert.equal(paravon.initialize(), '{"result": true}');
  assert.equal(paravon.sendDataRequest('echo:x'), '{"error":"Invalid argument"}');
  assert.equal(paravon.close(), '{"result": true}');
  assert.equal(paravon.close(), '{"error": "Was not initialized"}');
});

test('an ipc path too long for a socket address is an error reply, not the end of the process', () => {
  const long = `ipc:///tmp/${'x'.repeat(120)}.ipc`;
  assert.equal(paravon.initialize(long, notificationEndpoint, ''), '{"result": true}');
  assert.equal(paravon.sendDataRequest('echo:x'), '{"error":"File name too long"}');
  paravon.close();
});

test('a socket file that is not a socket is refused before connecting', () => {
  const file = path.join(dir, 'plain.ipc');
  fs.writeFileSync(file, 'not a socket');
  assert.equal(paravon.initialize(`ipc://${file}`, notificationEndpoint, ''), '{"result": true}');
  assert.equal(paravon.sendDataRequest('echo:x'), '{"error":"Operation not permitted"}');
  paravon.close();
});

test('requests and replies travel unchanged', async () => {
  await peer();
  assert.equal(paravon.initialize(requestEndpoint, notificationEndpoint, ''), '{"result": true}');
  assert.equal(paravon.sendDataRequest('echo:ÄΩ漢 text'), 'ÄΩ漢 text');
  // Arguments go through JavaScript's string conversion: the peer answers with the byte count.
  // (One that cannot be converted throws: requests.test.js.)
  const conversions = [
    ['a number', 12345, '{"request":5}'],
    ['undefined', undefined, '{"request":9}'],
    ['an object', {}, '{"request":15}'],
    ['an object with its own toString', { toString: () => 'mine' }, '{"request":4}'],
  ];
  for (const [name, argument, reply] of conversions) {
    assert.equal(paravon.sendDataRequest(argument), reply, name);
  }
  assert.equal(paravon.sendDataRequest('size:70000').length, 70000);
});

test('reply bytes: one character per byte for images, UTF-8 for data, cut at a zero byte', () => {
  const high = Array.from({ length: 128 }, (_, i) => 0x80 + i);
  const hex = Buffer.from(high).toString('hex');
  assert.deepEqual(oneByteCodes(paravon.sendImgRequest(`hex:${hex}`)), high);
  // The same bytes are not UTF-8; every invalid sequence becomes U+FFFD.
  assert.ok(/^\uFFFD+$/.test(paravon.sendDataRequest(`hex:${hex}`)));
  for (const [name, call] of [['sendDataRequest', paravon.sendDataRequest], ['sendImgRequest', paravon.sendImgRequest]]) {
    assert.equal(call('hex:41420043'), 'AB', name);
  }
});

test('an image reply keeps 0x00 and 0x80-0xFF when read one character per byte', () => {
  // As the service sends an image: its bytes inside a JSON string, control bytes escaped.
  const bytes = [0x00, 0x22, 0x5c, 0x0a, 0x7f, ...Array.from({ length: 128 }, (_, i) => 0x80 + i)];
  const body = Buffer.concat([
    Buffer.from('{"result":"\\u0000\\"\\\\\\n\x7f'),
    Buffer.from(bytes.slice(5)),
    Buffer.from('"}'),
  ]);
  const reply = paravon.sendImgRequest(`hex:${body.toString('hex')}`);
  assert.deepEqual(oneByteCodes(JSON.parse(reply).result), bytes);
});

test('asynchronous requests: each callback gets its own reply, in order, on the JavaScript thread', async () => {
  const count = 20;
  const { collect, finished } = collector(count);
  for (let i = 0; i < count; ++i) {
    paravon.sendDataRequestAsync(`echo:reply-${i}`, (reply) => collect([i, reply, isMainThread]));
  }
  // A synchronous request waits behind those in flight and still gets its own reply.
  assert.equal(paravon.sendDataRequest('echo:sync'), 'sync');
  const replies = await finished;
  assert.deepEqual(replies.map(([i]) => i), Array.from({ length: count }, (_, i) => i));
  for (const [i, reply, main] of replies) {
    assert.equal(reply, `reply-${i}`);
    assert.equal(main, true);
  }
  const zero = await new Promise((resolve) => paravon.sendDataRequestAsync('hex:41420043', resolve));
  assert.equal(zero, 'AB');
});

test('a child process that ends during a request: the request still gets its own reply', async () => {
  // node is sent SIGCHLD when its child ends; the peer ends the child while this thread waits
  // for the reply, which comes three seconds after the request.
  const child = spawn(process.execPath, ['-e', 'setInterval(() => {}, 1000)'], { stdio: 'ignore' });
  const ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve(signal)));
  const started = Date.now();
  assert.equal(paravon.sendDataRequest(`endchild:${child.pid}:3000:own reply`), 'own reply');
  assert.ok(Date.now() - started >= 2900, `answered after ${Date.now() - started} ms`);
  assert.equal(await ended, 'SIGTERM');
  assert.equal(paravon.sendDataRequest('echo:next'), 'next');
});

test('an asynchronous request without a function still reaches the service', () => {
  paravon.sendDataRequestAsync('echo:no callback');
  paravon.sendDataRequestAsync('echo:no callback', 'not a function');
  // A request made after them reaches the service after them.
  assert.equal(paravon.sendDataRequest('seen:echo:no callback'), '2');
});

test('notifications are answered "ACK" and delivered afterwards, in order, on the JavaScript thread', async () => {
  const { collect, finished, values } = collector(5);
  assert.equal(paravon.setNotificationCallback((text) => collect([text, isMainThread])), '{"result": "Ok"}');
  // The peer pushes five notifications while this thread is blocked in the request.
  const acks = paravon.sendDataRequest('notify:5:OnNotificationOptical&');
  assert.equal(acks, '["ACK","ACK","ACK","ACK","ACK"]');
  assert.equal(values.length, 0);
  const delivered = await finished;
  assert.deepEqual(delivered.map(([text]) => text), [0, 1, 2, 3, 4].map((i) => `OnNotificationOptical&${i}`));
  assert.ok(delivered.every(([, main]) => main));
});

test('a notification of megabytes reaches the callback whole, and one with a zero byte up to it', async () => {
  // The size of the graphic fields' XML with a portrait of 800 x 1000 pixels.
  const size = 3200664;
  const head = 'OnResultReadyXML&6&';
  const { collect, finished } = collector(2);
  paravon.setNotificationCallback(collect);
  assert.equal(paravon.sendDataRequest(`notifysize:${size}:${head}`), '["ACK"]');
  // "OnA", a zero byte, "BC".
  assert.equal(paravon.sendDataRequest('notifyhex:4f6e41004243'), '["ACK"]');
  const [large, cut] = await finished;
  assert.equal(large.length, size);
  let expected = head;
  for (let i = head.length; i < size; ++i) expected += String.fromCharCode(65 + (i % 26));
  assert.ok(large === expected, 'the large notification arrived changed');
  assert.equal(cut, 'OnA');
});

test('a second callback takes over the later notifications', async () => {
  const first = [];
  paravon.setNotificationCallback((text) => first.push(text));
  const second = collector(2);
  assert.equal(paravon.setNotificationCallback(second.collect), '{"result": "Ok"}');
  assert.equal(paravon.sendDataRequest('notify:2:second&'), '["ACK","ACK"]');
  assert.deepEqual(await second.finished, ['second&0', 'second&1']);
  assert.deepEqual(first, []);
});

test('a callback that is not a function: notifications are acknowledged and not called', async () => {
  assert.equal(paravon.setNotificationCallback(42), '{"result": "Ok"}');
  assert.equal(paravon.sendDataRequest('notify:3:dropped&'), '["ACK","ACK","ACK"]');
  // Texts still queued when a function comes back go to it (the callback is read at delivery),
  // so the function sees some tail of the dropped ones, in order, then the later one.
  const got = await new Promise((resolve, reject) => {
    const seen = [];
    const timer = setTimeout(() => reject(new Error(JSON.stringify(seen))), 20000);
    paravon.setNotificationCallback((text) => {
      seen.push(text);
      if (text === 'later&0') {
        clearTimeout(timer);
        resolve(seen);
      }
    });
    paravon.sendDataRequest('notify:1:later&');
  });
  const dropped = ['dropped&0', 'dropped&1', 'dropped&2'];
  assert.deepEqual(got, [...dropped.slice(dropped.length - (got.length - 1)), 'later&0']);
});

test('initialize again replaces the listening host; the endpoint is free for the new one', async () => {
  assert.equal(paravon.initialize(requestEndpoint, notificationEndpoint, ''), '{"result": true}');
  const { collect, finished } = collector(2);
  assert.equal(paravon.setNotificationCallback(collect), '{"result": "Ok"}');
  assert.equal(paravon.sendDataRequest('notify:2:again&'), '["ACK","ACK"]');
  assert.deepEqual(await finished, ['again&0', 'again&1']);
  assert.equal(paravon.close(), '{"result": true}');
  assert.equal(paravon.sendDataRequest('echo:x'), INITIALIZE_FIRST);
  // Initialised once more after close, requests and notifications work again.
  assert.equal(paravon.initialize(requestEndpoint, notificationEndpoint, ''), '{"result": true}');
  const next = collector(1);
  paravon.setNotificationCallback(next.collect);
  assert.equal(paravon.sendDataRequest('notify:1:reopened&'), '["ACK"]');
  assert.deepEqual(await next.finished, ['reopened&0']);
});

test('close and a second initialize stop a listening host at once', async () => {
  const stops = [
    ['close', () => paravon.close()],
    ['a second initialize', () => paravon.initialize(requestEndpoint, notificationEndpoint, '')],
  ];
  for (const [name, stop] of stops) {
    assert.equal(paravon.initialize(requestEndpoint, notificationEndpoint, ''), '{"result": true}');
    const { collect, finished } = collector(1);
    assert.equal(paravon.setNotificationCallback(collect), '{"result": "Ok"}');
    // A notification that came shows the notification thread runs; it waits for the next one now.
    assert.equal(paravon.sendDataRequest('notify:1:listening&'), '["ACK"]');
    assert.deepEqual(await finished, ['listening&0']);
    const started = process.hrtime.bigint();
    assert.equal(stop(), '{"result": true}', name);
    const ms = Number(process.hrtime.bigint() - started) / 1e6;
    assert.ok(ms < 500, `${name} took ${ms} ms`);
  }
  // The host of the second initialize binds the endpoint the first one let go of.
  const { collect, finished } = collector(1);
  assert.equal(paravon.setNotificationCallback(collect), '{"result": "Ok"}');
  assert.equal(paravon.sendDataRequest('notify:1:next host&'), '["ACK"]');
  assert.deepEqual(await finished, ['next host&0']);
  assert.equal(paravon.close(), '{"result": true}');
});

test('a callback that closes and initializes again on the first text of a batch: the rest never reach the new callback', async () => {
  assert.equal(paravon.initialize(requestEndpoint, notificationEndpoint, ''), '{"result": true}');
  const first = [];
  const second = collector(1);
  assert.equal(paravon.setNotificationCallback((text) => {
    first.push(text);
    if (first.length === 1) {
      paravon.close();
      paravon.initialize(requestEndpoint, notificationEndpoint, '');
      paravon.setNotificationCallback(second.collect);
    }
  }), '{"result": "Ok"}');
  // The peer pushes five while this thread waits in the request: they are delivered as one batch.
  assert.equal(paravon.sendDataRequest('notify:5:batch&'), '["ACK","ACK","ACK","ACK","ACK"]');
  for (let i = 0; i < 2000 && first.length === 0; ++i) await new Promise((resolve) => setTimeout(resolve, 5));
  assert.ok(first.length > 0, 'the callback got no text of the batch within 10 s');
  assert.deepEqual(first, ['batch&0']);
  // The new callback gets what comes to the new host, and only that.
  assert.equal(paravon.sendDataRequest('notify:1:fresh&'), '["ACK"]');
  assert.deepEqual(await second.finished, ['fresh&0']);
  assert.deepEqual(first, ['batch&0']);
  assert.equal(paravon.close(), '{"result": true}');
});

// A callback that throws runs in a child process: an uncaught exception there is the child's own,
// not one of the test runner. The child's peer pushes six notifications while the child waits in
// a request, as a scan does; the child prints what was delivered and what reached its handler
// (after the log lines, which go to standard output).
async function throwingCallback(throwOn, withHandler) {
  const req = `ipc://${dir}/throw-req-${throwOn.join('-')}-${withHandler}.ipc`;
  const notify = `ipc://${dir}/throw-notify-${throwOn.join('-')}-${withHandler}.ipc`;
  await peer(req, notify);
  return runChild(`paravon.initialize('${req}', '${notify}', '');
    const delivered = [];
    const caught = [];
    if (${withHandler}) process.on('uncaughtException', (error) => caught.push(error.message));
    // Ends once all six came, or after a bound with what came by then.
    const end = () => { console.log('outcome ' + JSON.stringify({ delivered, caught })); paravon.close(); };
    const bound = setTimeout(end, 20000);
    paravon.setNotificationCallback((text) => {
      delivered.push(text);
      if (delivered.length === 6) {
        clearTimeout(bound);
        setImmediate(end);
      }
      if (${JSON.stringify(throwOn)}.includes(delivered.length - 1)) throw new Error('thrown for ' + text);
    });
    paravon.sendDataRequest('notify:6:scan&');`);
}

test('a callback that throws still receives every later notification, and the error is uncaught', async () => {
  const all = [0, 1, 2, 3, 4, 5].map((i) => `scan&${i}`);
  const cases = [
    { name: 'throws on the first', throwOn: [0] },
    { name: 'throws on the first and the last', throwOn: [0, 5] },
    { name: 'throws on every one', throwOn: [0, 1, 2, 3, 4, 5] },
  ];
  for (const { name, throwOn } of cases) {
    const result = await throwingCallback(throwOn, true);
    assert.equal(result.code, 0, `${name}: ${result.output}`);
    assert.deepEqual(outcomeOf(result.stdout), {
      delivered: all,
      caught: throwOn.map((i) => `thrown for scan&${i}`),
    }, name);
    assert.ok(!result.stderr.includes('DEP0168'), result.stderr);
  }
});

test('a callback that throws without an uncaughtException handler ends the process as Node does', async () => {
  const result = await throwingCallback([0], false);
  assert.equal(result.signal, null, result.output);
  assert.equal(result.code, 1, result.output);
  assert.match(result.stderr, /Error: thrown for scan&0/);
  assert.equal(outcomeOf(result.stdout), undefined);
});

test('a notification endpoint another process holds: the error names it, and a later call binds once it is free', async () => {
  const taken = `ipc://${dir}/taken.ipc`;
  const other = await peer(`ipc://${dir}/other-req.ipc`, taken);
  const holder = spawn('nanocat', ['--rep', '--bind', taken, '--data', 'HELD', '--raw'], { stdio: 'ignore' });
  const holderEnded = new Promise((resolve) => holder.on('exit', resolve));
  try {
    // Wait for nanocat's socket file.
    const bound = Date.now() + 20000;
    while (!fs.existsSync(`${dir}/taken.ipc`)) {
      assert.ok(Date.now() < bound, `nanocat did not bind ${taken} within 20 s`);
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
    // The connection to the other peer, which pushes to the taken endpoint.
    assert.equal(paravon.initialize(`ipc://${dir}/other-req.ipc`, taken, ''), '{"result": true}');
    const refused = [];
    assert.equal(paravon.setNotificationCallback((t) => refused.push(t)),
      `{"error": "Cannot bind the notification endpoint ${taken}: Address already in use"}`);
    // The holder answers the notification; the addon never sees it.
    assert.equal(paravon.sendDataRequest('notify:1:held&'), '["HELD"]');
    holder.kill();
    await holderEnded;
    // The same connection tries again, and the endpoint is free now.
    const { collect, finished } = collector(1);
    assert.equal(paravon.setNotificationCallback(collect), '{"result": "Ok"}');
    assert.equal(paravon.sendDataRequest('notify:1:mine&'), '["ACK"]');
    assert.deepEqual(await finished, ['mine&0']);
    assert.deepEqual(refused, []);
  } finally {
    holder.kill();
    await stopPeer(other);
    paravon.close();
  }
});

test('close while asynchronous requests are in flight: the one under way is ended, the rest never sent', async () => {
  assert.equal(paravon.initialize(requestEndpoint, notificationEndpoint, ''), '{"result": true}');
  const { collect, finished } = collector(3);
  for (let i = 0; i < 3; ++i) paravon.sendDataRequestAsync(`delay:200:late-${i}`, (reply) => collect([i, reply]));
  assert.equal(paravon.close(), '{"result": true}');
  const replies = await finished;
  assert.deepEqual(replies.map(([i]) => i), [0, 1, 2]);
  // The first may have gone out before the close; then its wait was ended.
  const stopped = '{"error":"Connection closed while waiting for the reply"}';
  assert.ok([stopped, INITIALIZE_FIRST].includes(replies[0][1]), replies[0][1]);
  assert.deepEqual(replies.slice(1).map(([, reply]) => reply), [INITIALIZE_FIRST, INITIALIZE_FIRST]);
  // The peer, answering the first late, saw none of the others.
  assert.equal(paravon.initialize(requestEndpoint, notificationEndpoint, ''), '{"result": true}');
  assert.equal(paravon.sendDataRequest('seen:delay:200:late-1'), '0');
  assert.equal(paravon.sendDataRequest('seen:delay:200:late-2'), '0');
  paravon.close();
});

test('a worker thread that loads the addon and ends leaves the main thread\'s host in place', async () => {
  assert.equal(paravon.initialize(requestEndpoint, notificationEndpoint, ''), '{"result": true}');
  const code = await new Promise((resolve, reject) => {
    const worker = new Worker(`require(${JSON.stringify(addonPath())});`, { eval: true });
    worker.on('error', reject);
    worker.on('exit', resolve);
  });
  assert.equal(code, 0);
  assert.equal(paravon.sendDataRequest('echo:still here'), 'still here');
  paravon.close();
});

// Runs `body` (a function's source taking the addon and workerData) in a worker thread that loads
// the addon; resolves with what it posts back. A call that throws gives its error's code and message.
function inWorker(body, workerData) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(
      `const { parentPort, workerData } = require('node:worker_threads');
       const attempt = (f) => { try { return { value: f() }; } catch (e) { return { code: e.code, message: e.message }; } };
       parentPort.postMessage((${body})(require(workerData.addon), workerData, attempt));`,
      { eval: true, workerData: { addon: addonPath(), ...workerData } });
    worker.on('message', resolve);
    worker.on('error', reject);
  });
}

test('a worker thread may neither initialize nor close the main thread\'s host, which keeps answering', async () => {
  assert.equal(paravon.initialize(requestEndpoint, notificationEndpoint, ''), '{"result": true}');
  const { collect, finished } = collector(1);
  assert.equal(paravon.setNotificationCallback(collect), '{"result": "Ok"}');
  const outcome = await inWorker(
    `(paravon, data, attempt) => ({
       initialize: attempt(() => paravon.initialize(data.req, data.notify, '')),
       request: attempt(() => paravon.sendDataRequest('echo:from the worker')),
       callback: attempt(() => paravon.setNotificationCallback(() => {})),
       close: attempt(() => paravon.close()),
     })`,
    { req: requestEndpoint, notify: `ipc://${dir}/worker-notify.ipc` });
  for (const name of ['initialize', 'request', 'callback', 'close']) {
    assert.equal(outcome[name].code, 'ERR_PARAVON_OTHER_ENVIRONMENT', `${name}: ${JSON.stringify(outcome[name])}`);
    assert.match(outcome[name].message, /another JavaScript environment/);
  }
  // The main thread's host, its callback among it, is untouched.
  assert.equal(paravon.sendDataRequest('echo:still here'), 'still here');
  assert.equal(paravon.sendDataRequest('notify:1:kept&'), '["ACK"]');
  assert.deepEqual(await finished, ['kept&0']);
  assert.equal(paravon.close(), '{"result": true}');
});

test('once the main thread has no host, a worker thread initializes, uses and closes its own', async () => {
  assert.equal(paravon.sendDataRequest('echo:x'), INITIALIZE_FIRST);
  const outcome = await inWorker(
    `(paravon, data, attempt) => ({
       initialize: attempt(() => paravon.initialize(data.req, data.notify, '')),
       request: attempt(() => paravon.sendDataRequest('echo:from the worker')),
       close: attempt(() => paravon.close()),
     })`,
    { req: requestEndpoint, notify: `ipc://${dir}/worker-notify.ipc` });
  assert.deepEqual(outcome, {
    initialize: { value: '{"result": true}' },
    request: { value: 'from the worker' },
    close: { value: '{"result": true}' },
  });
  // Free again for the main thread.
  assert.equal(paravon.initialize(requestEndpoint, notificationEndpoint, ''), '{"result": true}');
  assert.equal(paravon.sendDataRequest('echo:main again'), 'main again');
  paravon.close();
});

// The module loaded again after its cache entry was cleared, as module reloaders and test runners
// do: a second copy, in the same environment.
function requireAgain() {
  delete require.cache[addonPath()];
  return require(addonPath());
}

test('a second copy loaded in the same thread shares the connection, on the main thread and in a worker', async () => {
  const req = `ipc://${dir}/copies-req.ipc`;
  const notify = `ipc://${dir}/copies-notify.ipc`;
  await peer(req, notify);
  const again = requireAgain();
  assert.notEqual(again, paravon);
  assert.equal(paravon.initialize(req, notify, ''), '{"result": true}');
  assert.equal(again.sendDataRequest('echo:through the second copy'), 'through the second copy');
  assert.equal(await new Promise((resolve) => again.sendDataRequestAsync('echo:asynchronous', resolve)), 'asynchronous');
  // Notifications go to the callback set last, whichever copy set it, also those that were queued
  // for the other copy's callback when it was replaced.
  const first = [];
  assert.equal(paravon.setNotificationCallback((text) => first.push(text)), '{"result": "Ok"}');
  const second = collector(3);
  assert.equal(paravon.sendDataRequest('notify:2:queued&'), '["ACK","ACK"]');
  assert.equal(again.setNotificationCallback(second.collect), '{"result": "Ok"}');
  assert.equal(again.sendDataRequest('notify:1:later&'), '["ACK"]');
  assert.deepEqual(await second.finished, ['queued&0', 'queued&1', 'later&0']);
  assert.deepEqual(first, []);
  // A callback of the first copy that sets one through the second on the first text of a batch:
  // the rest of the batch goes to the second copy's callback.
  const rest = collector(2);
  assert.equal(paravon.setNotificationCallback((text) => {
    first.push(text);
    again.setNotificationCallback(rest.collect);
  }), '{"result": "Ok"}');
  assert.equal(paravon.sendDataRequest('notify:3:batch&'), '["ACK","ACK","ACK"]');
  assert.deepEqual(await rest.finished, ['batch&1', 'batch&2']);
  assert.deepEqual(first, ['batch&0']);
  // Either copy closes it.
  assert.equal(again.close(), '{"result": true}');
  assert.equal(paravon.close(), '{"error": "Was not initialized"}');

  const outcome = await inWorker(
    `(paravon, data, attempt) => {
       delete require.cache[data.addon];
       const again = require(data.addon);
       return {
         initialize: attempt(() => paravon.initialize(data.req, data.notify, '')),
         request: attempt(() => again.sendDataRequest('echo:second copy in the worker')),
         close: attempt(() => again.close()),
       };
     }`,
    { req, notify });
  assert.deepEqual(outcome, {
    initialize: { value: '{"result": true}' },
    request: { value: 'second copy in the worker' },
    close: { value: '{"result": true}' },
  });
});

test('50 hand-overs from a worker to the main thread in a row: each time the main thread gets the notification sent right after', async () => {
  const req = `ipc://${dir}/hand-over-req.ipc`;
  const notify = `ipc://${dir}/hand-over-notify.ipc`;
  await peer(req, notify);
  for (let i = 0; i < 50; ++i) {
    const worker = new Worker(
      `const { parentPort, workerData } = require('node:worker_threads');
       const paravon = require(workerData.addon);
       paravon.initialize(workerData.req, workerData.notify, '');
       parentPort.postMessage(paravon.setNotificationCallback(() => {}));
       parentPort.once('message', () => {
         paravon.close();
         parentPort.close();
       });`,
      { eval: true, workerData: { addon: addonPath(), req, notify } });
    const ended = once(worker, 'exit');
    const [listening] = await once(worker, 'message');
    assert.equal(listening, '{"result": "Ok"}', `hand-over ${i}`);
    worker.postMessage('close');
    // As an application that waits for the worker's connection to go: tried again while refused,
    // without giving the event loop a turn, so the call comes while the worker closes.
    const deadline = Date.now() + 20000;
    let reply;
    while (reply === undefined) {
      try {
        reply = paravon.initialize(req, notify, '');
      } catch (error) {
        if (error.code !== 'ERR_PARAVON_OTHER_ENVIRONMENT' || Date.now() > deadline) throw error;
      }
    }
    assert.equal(reply, '{"result": true}', `hand-over ${i}`);
    const { collect, finished } = collector(1);
    assert.equal(paravon.setNotificationCallback(collect), '{"result": "Ok"}', `hand-over ${i}`);
    assert.equal(paravon.sendDataRequest(`notify:1:hand-over ${i}&`), '["ACK"]', `hand-over ${i}`);
    assert.deepEqual(await finished, [`hand-over ${i}&0`]);
    assert.equal(paravon.close(), '{"result": true}');
    await ended;
  }
});

test('the logging configuration names a file; secrets and long replies are not written in clear', () => {
  // The file, in a folder of its own, is made for its owner and group only, the folder as well.
  const log = path.join(dir, 'logs', `addon-${new Date().getFullYear()}.log`);
  const conf = path.join(dir, 'log.conf');
  fs.writeFileSync(conf, [
    '* GLOBAL:',
    '    FORMAT = "%level %msg"',
    `    FILENAME = "${path.join(dir, 'logs', 'addon-%datetime{%Y}.log')}"`,
    '    ENABLED = true',
    '    TO_FILE = true',
    '    TO_STANDARD_OUTPUT = false',
    '',
  ].join('\n'));
  assert.equal(paravon.initialize(requestEndpoint, notificationEndpoint, conf), '{"result": true}');
  paravon.sendDataRequest(`size:512`);
  paravon.sendDataRequest(`size:513`);
  paravon.sendDataRequest('{"command":"SetPropertyValue","property":"RFIDPassword","value":"408917"}');
  // A text that is not a request shows by its length, a reply with line breaks on one line.
  paravon.sendDataRequest('echo:not json\n2026-12-17 10:00:00,000 INFO [default] FORGED');
  paravon.close();
  assert.equal(fs.statSync(log).mode & 0o7777 & ~0o640, 0);
  assert.equal(fs.statSync(path.dirname(log)).mode & 0o7777 & ~0o750, 0);
  const lines = fs.readFileSync(log, 'utf8').split('\n');
  assert.ok(lines.includes('INFO Logger config successfully loaded'));
  assert.ok(lines.includes(`INFO <IpcRequestSocket> request ---> : [8 bytes]`));
  assert.ok(lines.includes(`INFO <IpcRequestSocket> response <--- : ${'a'.repeat(512)}`));
  assert.ok(lines.includes('INFO <IpcRequestSocket> response <--- : [513 bytes]'));
  assert.ok(lines.includes(
    'INFO <IpcRequestSocket> request ---> : {"command":"SetPropertyValue","property":"RFIDPassword","value":"***"}'));
  assert.ok(lines.includes('INFO <IpcRequestSocket> request ---> : [59 bytes]'));
  assert.ok(lines.includes(
    'INFO <IpcRequestSocket> response <--- : not json\\n2026-12-17 10:00:00,000 INFO [default] FORGED'));
  assert.ok(!lines.some((line) => line.startsWith('2026-12-17')));
  assert.ok(lines.includes('INFO Closing active reader host app'));
  assert.ok(!lines.some((line) => line.includes('408917')));
});

test('initialize with two arguments tries a logging configuration file named "undefined"', async () => {
  // A child process in a folder that holds such a file: its settings are applied.
  const folder = fs.mkdtempSync(path.join(dir, 'cwd-'));
  const log = path.join(folder, 'from-undefined.log');
  fs.writeFileSync(path.join(folder, 'undefined'),
    `* GLOBAL:\n    FORMAT = "%msg"\n    FILENAME = "${log}"\n    TO_FILE = true\n    TO_STANDARD_OUTPUT = false\n`);
  const script = `const p = require(${JSON.stringify(addonPath())});
    console.log(p.initialize('${requestEndpoint}', '${notificationEndpoint}'));
    console.log(p.sendDataRequest('echo:two arguments'));
    p.close();`;
  const output = await new Promise((resolve) => {
    const child = spawn(process.execPath, ['-e', script], { cwd: folder, stdio: ['ignore', 'pipe', 'inherit'] });
    let text = '';
    child.stdout.on('data', (d) => { text += d; });
    child.on('exit', () => resolve(text));
  });
  assert.equal(output, '{"result": true}\ntwo arguments\n');
  assert.deepEqual(fs.readFileSync(log, 'utf8').split('\n'), [
    'Logger config successfully loaded',
    '<IpcRequestSocket> request ---> : [18 bytes]',
    '<IpcRequestSocket> response <--- : two arguments',
    'Closing active reader host app',
    '',
  ]);
});

test('with no service listening the request times out, and the next one succeeds once it listens', async () => {
  const late = `ipc://${dir}/late.ipc`;
  assert.equal(paravon.initialize(late, notificationEndpoint, ''), '{"result": true}');
  const reply = await new Promise((resolve) => paravon.sendDataRequestAsync('echo:late', resolve));
  assert.equal(reply, '{"error":"Connection timed out"}');
  await peer(late, notificationEndpoint);
  assert.equal(paravon.sendDataRequest('echo:now'), 'now');
  paravon.close();
});
