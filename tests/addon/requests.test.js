// The addon's request side against the small stand-in service (addon_test_peer): requests wait on
// the addon's own thread, so libuv's pool stays free; they reach the service one at a time in the
// order they were made; they belong to the connection they were made on; close, a new initialize,
// a worker's end and process.exit end them at once, and what a worker leaves queued is freed; once
// the process begins to exit nothing more is sent, on any connection; their callbacks run in their
// request's asynchronous context; and arguments that cannot be converted throw.
'use strict';
const { test, after } = require('node:test');
const assert = require('node:assert/strict');
const { AsyncLocalStorage } = require('node:async_hooks');
const { once } = require('node:events');
const fs = require('node:fs');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const {
  addonPath, loadAddon, tempFolder, startPeer, stopPeer, runChild, runScript, runChildTimed, outcomeOf, collector,
} = require('./support');

const paravon = loadAddon();
const dir = tempFolder();
const INITIALIZE_FIRST = `{"error": "Call 'initialize()' first"}`;
const STOPPED = '{"error":"Connection closed while waiting for the reply"}';
const peers = [];

// A stand-in service of its own for a test, on fresh endpoints named after `name`.
async function peer(name) {
  const endpoints = { req: `ipc://${dir}/${name}-req.ipc`, notify: `ipc://${dir}/${name}-notify.ipc` };
  peers.push(await startPeer(endpoints.req, endpoints.notify));
  return endpoints;
}

after(async () => {
  paravon.close();
  for (const p of peers) await stopPeer(p);
});

function msSince(started) {
  return Number(process.hrtime.bigint() - started) / 1e6;
}

// Resolves once `condition()` holds, checked on every turn of the event loop, or rejects after
// `boundMs` with `what`.
async function until(condition, what, boundMs = 20000) {
  const deadline = Date.now() + boundMs;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`${what} did not happen within ${boundMs} ms`);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

// Runs `body` in a worker thread that loads the addon as `paravon`, with `workerData` and
// `parentPort` at hand.
function startWorker(body, workerData) {
  return new Worker(
    `const { parentPort, workerData } = require('node:worker_threads');
     const paravon = require(workerData.addon);
     ${body}`,
    { eval: true, workerData: { addon: addonPath(), ...workerData } });
}

test('while requests wait for their replies, libuv\'s thread pool stays free for the application', async (t) => {
  // With the default pool of four threads: eight requests waiting there would hold all of them.
  assert.equal(process.env.UV_THREADPOOL_SIZE ?? '4', '4');
  const { req, notify } = await peer('pool');
  assert.equal(paravon.initialize(req, notify, ''), '{"result": true}');
  const file = path.join(dir, 'small.txt');
  fs.writeFileSync(file, 'a small file');
  const { collect, finished, values } = collector(8);
  for (let i = 0; i < 8; ++i) paravon.sendDataRequestAsync(`delay:500:slow-${i}`, collect);
  const started = process.hrtime.bigint();
  assert.equal(await fs.promises.readFile(file, 'utf8'), 'a small file');
  const ms = msSince(started);
  t.diagnostic(`fs.readFile took ${ms.toFixed(1)} ms with eight requests of 0.5 s queued`);
  // Read before the first reply came back. Had the requests held the pool's threads, the read
  // would have waited behind all eight of them, until after the fifth reply.
  assert.equal(values.length, 0, `fs.readFile took ${ms} ms, after ${values.length} replies`);
  assert.deepEqual(await finished, Array.from({ length: 8 }, (_, i) => `slow-${i}`));
  paravon.close();
});

test('requests reach the service one at a time in the order they were made, synchronous ones among them', async () => {
  const { req, notify } = await peer('order');
  assert.equal(paravon.initialize(req, notify, ''), '{"result": true}');
  const made = [];
  const { collect, finished } = collector(20);
  const asynchronous = (text) => {
    made.push(`echo:${text}`);
    paravon.sendDataRequestAsync(`echo:${text}`, collect);
  };
  for (let i = 0; i < 10; ++i) asynchronous(`before-${i}`);
  made.push('echo:waited');
  assert.equal(paravon.sendDataRequest('echo:waited'), 'waited');
  for (let i = 0; i < 10; ++i) asynchronous(`after-${i}`);
  const replies = await finished;
  assert.deepEqual(replies, made.filter((text) => text !== 'echo:waited').map((text) => text.slice(5)));
  assert.deepEqual(JSON.parse(paravon.sendDataRequest('order:echo:')), made);
  paravon.close();
});

test('with nothing listening, close ends the requests under way at once and each callback gets its error', async (t) => {
  // The addon's log shows when the first request went out; the second waits behind it.
  const log = path.join(dir, 'close.log');
  const conf = path.join(dir, 'close.conf');
  fs.writeFileSync(conf, `* GLOBAL:\n    FORMAT = "%msg"\n    FILENAME = "${log}"\n    TO_FILE = true\n    TO_STANDARD_OUTPUT = false\n`);
  assert.equal(paravon.initialize(`ipc://${dir}/nobody.ipc`, `ipc://${dir}/nobody-notify.ipc`, conf), '{"result": true}');
  const { collect, finished } = collector(2);
  paravon.sendDataRequestAsync('{"command":"First"}', collect);
  paravon.sendDataRequestAsync('{"command":"Second"}', collect);
  const sent = '<IpcRequestSocket> request ---> : {"command":"First"}';
  await until(() => fs.existsSync(log) && fs.readFileSync(log, 'utf8').split('\n').includes(sent), 'the first request');
  const started = process.hrtime.bigint();
  assert.equal(paravon.close(), '{"result": true}');
  const ms = msSince(started);
  t.diagnostic(`close took ${ms.toFixed(1)} ms`);
  assert.ok(ms < 500, `close took ${ms} ms`);
  assert.deepEqual(await finished, [STOPPED, INITIALIZE_FIRST]);
  const lines = fs.readFileSync(log, 'utf8').split('\n');
  assert.ok(lines.includes('<IpcRequestSocket> error: Connection closed while waiting for the reply'), lines.join('\n'));
  assert.ok(!lines.includes('<IpcRequestSocket> request ---> : {"command":"Second"}'), lines.join('\n'));
});

test('requests made before close or a new initialize never reach the connection made after it', async () => {
  const first = await peer('first');
  const second = await peer('second');
  const ways = [
    ['close, then initialize', () => {
      assert.equal(paravon.close(), '{"result": true}');
      return paravon.initialize(second.req, second.notify, '');
    }],
    ['initialize again', () => paravon.initialize(second.req, second.notify, '')],
  ];
  for (const [name, replace] of ways) {
    assert.equal(paravon.initialize(first.req, first.notify, ''), '{"result": true}', name);
    const { collect, finished } = collector(3);
    const texts = [0, 1, 2].map((i) => `delay:300:${name} ${i}`);
    for (const text of texts) paravon.sendDataRequestAsync(text, collect);
    assert.equal(replace(), '{"result": true}', name);
    const replies = await finished;
    // The first may have gone out to the first service already; the others had not.
    assert.ok([STOPPED, INITIALIZE_FIRST].includes(replies[0]), `${name}: ${replies[0]}`);
    assert.deepEqual(replies.slice(1), [INITIALIZE_FIRST, INITIALIZE_FIRST], name);
    for (const text of texts) assert.equal(paravon.sendDataRequest(`seen:${text}`), '0', `${name}: ${text}`);
    assert.equal(paravon.sendDataRequest('echo:the new connection'), 'the new connection', name);
  }
  paravon.close();
});

test('requests a worker made before its close never go over the connection another worker makes', async () => {
  const first = await peer('worker-first');
  const second = await peer('worker-second');
  const texts = [0, 1, 2].map((i) => `delay:300:from the first worker ${i}`);
  // The first worker queues three requests, closes and says so at once; it then waits for their
  // callbacks. The second one initializes as soon as the first has closed.
  const a = startWorker(`
    paravon.initialize(workerData.req, workerData.notify, '');
    const replies = [];
    for (const text of workerData.texts) paravon.sendDataRequestAsync(text, (reply) => {
      replies.push(reply);
      if (replies.length === workerData.texts.length) parentPort.postMessage({ replies });
    });
    paravon.close();
    parentPort.postMessage('closed');`, { ...first, texts });
  const ended = [once(a, 'exit')];
  const replies = new Promise((resolve) => a.on('message', (m) => { if (m.replies) resolve(m.replies); }));
  await new Promise((resolve) => a.on('message', (m) => { if (m === 'closed') resolve(); }));
  const b = startWorker(`
    paravon.initialize(workerData.req, workerData.notify, '');
    parentPort.postMessage('ready');
    parentPort.on('message', () => {
      parentPort.postMessage(workerData.texts.map((text) => paravon.sendDataRequest('seen:' + text)));
      paravon.close();
      parentPort.close();
    });`, { ...second, texts });
  ended.push(once(b, 'exit'));
  const [ready] = await once(b, 'message');
  assert.equal(ready, 'ready');
  const got = await replies;
  assert.ok([STOPPED, INITIALIZE_FIRST].includes(got[0]), got[0]);
  assert.deepEqual(got.slice(1), [INITIALIZE_FIRST, INITIALIZE_FIRST]);
  b.postMessage('check');
  const [seen] = await once(b, 'message');
  assert.deepEqual(seen, ['0', '0', '0']);
  await Promise.all(ended);
});

test('worker.terminate() during a request ends the worker at once', async (t) => {
  const { req, notify } = await peer('terminate');
  const worker = startWorker(`
    paravon.initialize(workerData.req, workerData.notify, '');
    paravon.sendDataRequestAsync('delay:3000:late', () => {});
    parentPort.postMessage('sent');`, { req, notify });
  await once(worker, 'message');
  const started = process.hrtime.bigint();
  await worker.terminate();
  const ms = msSince(started);
  t.diagnostic(`worker.terminate() took ${ms.toFixed(1)} ms`);
  // Far below the three seconds the request would have held it, with room for a busy machine.
  assert.ok(ms < 1500, `worker.terminate() took ${ms} ms`);
  // The worker's connection is gone with it.
  assert.equal(paravon.initialize(req, notify, ''), '{"result": true}');
  paravon.close();
});

test('workers ended with requests queued leave no memory behind', async (t) => {
  // Nothing listens on the request endpoint: the first request waits for its reply, the others
  // stay queued until the worker is terminated. After twenty rounds that bring the process to its
  // working size, a hundred more with 2,000 requests each may add at most 10 MB of resident memory:
  // workers with nothing queued add some 3 to 6 MB themselves, and what was kept of each request
  // would show as some 100 bytes each, 20 MB more.
  const result = await runChild(`const { once } = require('node:events');
    const { Worker } = require('node:worker_threads');
    const body = \`const { parentPort, workerData } = require('node:worker_threads');
      const paravon = require(workerData.addon);
      paravon.initialize(workerData.req, workerData.notify, '');
      for (let i = 0; i < 2000; ++i) paravon.sendDataRequestAsync('queued ' + i, () => {});
      parentPort.postMessage('queued');\`;
    const workerData = { addon: ${JSON.stringify(addonPath())}, req: 'ipc://${dir}/nobody-memory.ipc', notify: 'ipc://${dir}/memory-notify.ipc' };
    async function rounds(count) {
      for (let i = 0; i < count; ++i) {
        const worker = new Worker(body, { eval: true, workerData });
        await once(worker, 'message');
        await worker.terminate();
      }
      global.gc();
      return process.memoryUsage.rss();
    }
    (async () => {
      const before = await rounds(20);
      const after = await rounds(100);
      console.log('outcome ' + JSON.stringify({ before, after }));
    })();`, { nodeArgs: ['--expose-gc'], boundMs: 300000 });
  assert.equal(result.code, 0, result.output);
  const { before, after } = outcomeOf(result.stdout);
  const grown = (after - before) / 2 ** 20;
  t.diagnostic(`resident memory grew by ${grown.toFixed(1)} MB over 100 workers ended with 2,000 requests queued each`);
  assert.ok(grown < 10, `resident memory grew by ${grown.toFixed(1)} MB`);
});

test('process.exit() with requests queued ends the process at once and sends none of them', async (t) => {
  const { req, notify } = await peer('exit');
  const texts = Array.from({ length: 8 }, (_, i) => `delay:500:queued ${i}`);
  const result = runChildTimed(`paravon.initialize('${req}', '${notify}', '');
    for (const text of ${JSON.stringify(texts)}) paravon.sendDataRequestAsync(text, () => {});
    setTimeout(() => { console.log('outcome ' + Date.now()); process.exit(0); }, 200);`);
  assert.equal(result.signal, null, result.output);
  assert.equal(result.code, 0, result.output);
  const elapsed = result.endedAt - outcomeOf(result.stdout);
  t.diagnostic(`the process ended ${elapsed} ms after process.exit`);
  // Far below the 3.5 seconds the seven requests behind the first would take, with room for a busy
  // machine.
  assert.ok(elapsed < 1500, `ended ${elapsed} ms after process.exit`);
  // The first was sent 200 ms before the exit and was still being answered then; the others could
  // only have gone out after it.
  assert.equal(paravon.initialize(req, notify, ''), '{"result": true}');
  const seen = texts.map((text) => paravon.sendDataRequest(`seen:${text}`));
  assert.deepEqual(seen.slice(1), Array(7).fill('0'));
  paravon.close();
});

// What the children below share. whenMade(file, then) calls `then` once the file exists, checked
// every few milliseconds; waitMade(file, what) blocks until it exists, as an 'exit' listener can
// only wait. Either ends the child with code 9 and a message naming `what` after 20 s.
const FILE_WAITS = `const fs = require('node:fs');
  function failed(what) {
    console.error(what + ' did not happen within 20000 ms');
    process.exitCode = 9;
  }
  function whenMade(file, what, then) {
    const deadline = Date.now() + 20000;
    const check = () => {
      if (fs.existsSync(file)) return then();
      if (Date.now() > deadline) return failed(what), process.exit(9);
      setTimeout(check, 2);
    };
    check();
  }
  function waitMade(file, what) {
    const cell = new Int32Array(new SharedArrayBuffer(4));
    const deadline = Date.now() + 20000;
    while (!fs.existsSync(file)) {
      if (Date.now() > deadline) return failed(what), false;
      Atomics.wait(cell, 0, 0, 2);
    }
    return true;
  }`;

// The requests the child's 'exit' listener makes, on its connection and on a new one.
function inExitTexts(hold) {
  return [`echo:${hold} made in exit`, `echo:${hold} made in exit after initialize`];
}

// The child's own 'exit' listener: once the child has begun to exit it lets the service answer the
// request under way, and waits until the service has had time to see a next request. With
// `requests` it then makes requests itself, on its connection and on a new one, and prints their
// replies.
function exitListener(hold, { req, notify }, requests) {
  const [inExit, afterInitialize] = inExitTexts(hold);
  return `() => {
    fs.writeFileSync('${hold}.go', '');
    if (!waitMade('${hold}.done', 'the answer to the request under way')) return;
    const outcome = {};
    if (${requests}) {
      outcome.inExit = paravon.sendDataRequest(${JSON.stringify(inExit)});
      outcome.initialized = paravon.initialize('${req}', '${notify}', '');
      outcome.afterInitialize = paravon.sendDataRequest(${JSON.stringify(afterInitialize)});
    }
    console.log('outcome ' + JSON.stringify(outcome));
  }`;
}

test('once the process begins to exit, a reply that comes in sends none of the requests queued behind it', async () => {
  const endpoints = await peer('exit-window');
  const queue = (hold, queued) => `paravon.initialize('${endpoints.req}', '${endpoints.notify}', '');
    paravon.sendDataRequestAsync('hold:${hold}:held', () => {});
    for (const text of ${JSON.stringify(queued)}) paravon.sendDataRequestAsync(text, () => {});`;
  // A worker whose connection the requests are made on.
  const inWorker = (hold, queued, unref) => `const { Worker } = require('node:worker_threads');
    const worker = new Worker(${JSON.stringify(`const paravon = require(${JSON.stringify(addonPath())});
      ${queue(hold, queued)}`)}, { eval: true });
    ${unref ? 'worker.unref();' : ''}`;
  // Where the connection is made (on the main thread, or in a worker that keeps the process alive or
  // not), whether the child's own 'exit' listener comes before the module is loaded, and how the
  // exit comes once the request under way has reached the service. The child's listener makes
  // requests itself only on the main thread, where the connection is.
  const cases = [
    { name: 'process.exit(), the child\'s listener added after initialize', exit: 'process.exit(0);' },
    { name: 'process.exit(), the child\'s listener added before the module was loaded', listenerFirst: true, exit: 'process.exit(0);' },
    { name: 'process.exit() on the main thread, the connection a worker\'s', worker: 'kept', exit: 'process.exit(0);' },
    { name: 'the main thread\'s event loop runs out, the connection a worker\'s', worker: 'unref', exit: '' },
  ];
  const script = ({ listenerFirst, worker, exit }, hold, queued) => {
    const listen = `process.on('exit', ${exitListener(hold, endpoints, !worker)});`;
    return `${FILE_WAITS}
      let paravon;
      ${listenerFirst ? listen : ''}
      paravon = require(${JSON.stringify(addonPath())});
      ${worker ? inWorker(hold, queued, worker === 'unref') : queue(hold, queued)}
      ${listenerFirst ? '' : listen}
      whenMade('${hold}.got', 'the request under way', () => { ${exit} });`;
  };
  const results = [];
  for (const [index, c] of cases.entries()) {
    const hold = `${dir}/exit-window-${index}`;
    const queued = Array.from({ length: 8 }, (_, i) => `echo:${c.name}: queued ${i}`);
    results.push({ name: c.name, hold, queued, requests: !c.worker, result: await runScript(script(c, hold, queued), { boundMs: 60000 }) });
  }
  assert.equal(paravon.initialize(endpoints.req, endpoints.notify, ''), '{"result": true}');
  const seen = (text) => Number(paravon.sendDataRequest(`seen:${text}`));
  const observed = results.map(({ name, hold, queued, requests, result }) => ({
    name,
    ended: [result.signal, result.code, result.code === 0 ? '' : result.output],
    outcome: outcomeOf(result.stdout),
    // How often the request under way, those queued behind it and those made in the listener
    // reached the service.
    sent: [seen(`hold:${hold}:held`), queued.map(seen),
      requests ? inExitTexts(hold).map(seen) : []],
  }));
  // The request under way went out before the exit; none of those behind it did, nor those the
  // child made once it was exiting, on either connection.
  const expected = results.map(({ name, requests }) => ({
    name,
    ended: [null, 0, ''],
    outcome: requests
      ? { inExit: INITIALIZE_FIRST, initialized: '{"result": true}', afterInitialize: INITIALIZE_FIRST }
      : {},
    sent: [1, Array(8).fill(0), requests ? [0, 0] : []],
  }));
  assert.deepEqual(observed, expected);
  paravon.close();
});

test('the module loaded again in the same thread listens for the process\'s exit only once', async () => {
  const result = await runScript(`const file = ${JSON.stringify(addonPath())};
    const before = process.listenerCount('exit');
    const load = () => {
      require(file);
      delete require.cache[file];
    };
    load();
    const first = process.listenerCount('exit') - before;
    load();
    load();
    console.log('outcome ' + JSON.stringify([first, process.listenerCount('exit') - before]));`);
  assert.equal(result.code, 0, result.output);
  assert.deepEqual(outcomeOf(result.stdout), [1, 1]);
});

test('a worker\'s process.exit() ends only the worker: the main thread\'s connection goes on sending', async () => {
  const { req, notify } = await peer('worker-exit');
  const load = `const paravon = require(${JSON.stringify(addonPath())});`;
  const worker = `const { Worker } = require('node:worker_threads');
    const worker = new Worker(${JSON.stringify(`${load} process.exit(0);`)}, { eval: true });`;
  const requests = `paravon.initialize('${req}', '${notify}', '');
    const replies = [paravon.sendDataRequest('echo:after the worker')];
    paravon.sendDataRequestAsync('echo:queued after the worker', (reply) => {
      replies.push(reply);
      console.log('outcome ' + JSON.stringify(replies));
      paravon.close();
    });`;
  const cases = [
    ['the main thread loaded the module first', `${load} ${worker} worker.on('exit', () => { ${requests} });`],
    ['the worker loaded it first', `${worker} worker.on('exit', () => { ${load} ${requests} });`],
  ];
  for (const [name, script] of cases) {
    const result = await runScript(script, { boundMs: 60000 });
    assert.equal(result.code, 0, `${name}: ${result.output}`);
    assert.deepEqual(outcomeOf(result.stdout), ['after the worker', 'queued after the worker'], name);
  }
});

test('an argument that cannot be converted to a string throws a TypeError naming it, and nothing is sent', async () => {
  const { req, notify } = await peer('arguments');
  const throwing = { toString() { throw new Error('no text here'); } };
  const symbol = 'Cannot convert a Symbol value to a string';
  const called = [];
  const cases = [
    ['initialize(Symbol())', () => paravon.initialize(Symbol('s')), `The "requestEndpoint" argument cannot be converted to a string (${symbol})`],
    ['initialize with a throwing toString', () => paravon.initialize(req, throwing, ''),
      'The "notificationEndpoint" argument cannot be converted to a string (no text here)'],
    ['initialize with a Symbol for the log file', () => paravon.initialize(req, notify, Symbol('s')),
      `The "logConfigFile" argument cannot be converted to a string (${symbol})`],
    ['sendDataRequest(Symbol())', () => paravon.sendDataRequest(Symbol('s')), `The "request" argument cannot be converted to a string (${symbol})`],
    ['sendImgRequest with a throwing toString', () => paravon.sendImgRequest(throwing),
      'The "request" argument cannot be converted to a string (no text here)'],
    ['sendDataRequestAsync(Symbol())', () => paravon.sendDataRequestAsync(Symbol('s'), (reply) => called.push(reply)),
      `The "request" argument cannot be converted to a string (${symbol})`],
  ];
  // Without a connection, and with one: a failed initialize leaves either as it was.
  for (const connected of [false, true]) {
    if (connected) assert.equal(paravon.initialize(req, notify, ''), '{"result": true}');
    for (const [name, call, message] of cases) {
      assert.throws(call, (error) => {
        assert.ok(error instanceof TypeError, `${name}: ${error}`);
        assert.equal(error.code, 'ERR_INVALID_ARG_TYPE', name);
        assert.equal(error.message, message, name);
        return true;
      });
    }
    const expected = connected ? 'still here' : INITIALIZE_FIRST;
    assert.equal(paravon.sendDataRequest('echo:still here'), expected, `connected: ${connected}`);
  }
  // No empty request reached the service, and the asynchronous call queued nothing: a later
  // request's callback comes, and the refused one's never does.
  assert.equal(paravon.sendDataRequest('seen:'), '0');
  assert.equal(await new Promise((resolve) => paravon.sendDataRequestAsync('echo:after', resolve)), 'after');
  assert.deepEqual(called, []);
  paravon.close();
});

test('an asynchronous callback runs in the asynchronous context of its request', async () => {
  const { req, notify } = await peer('context');
  assert.equal(paravon.initialize(req, notify, ''), '{"result": true}');
  const storage = new AsyncLocalStorage();
  const { collect, finished } = collector(3);
  for (const id of ['first', 'second', 'third']) {
    storage.run(id, () => paravon.sendDataRequestAsync(`echo:${id}`, (reply) => collect([reply, storage.getStore()])));
  }
  assert.deepEqual(await finished, [['first', 'first'], ['second', 'second'], ['third', 'third']]);
  paravon.close();
});

// Runs a child whose asynchronous callback throws on the first of three replies; it prints the
// replies and what reached its handler.
async function throwingReplyCallback(withHandler) {
  const { req, notify } = await peer(`throw-${withHandler}`);
  return runChild(`paravon.initialize('${req}', '${notify}', '');
    const replies = [];
    const caught = [];
    if (${withHandler}) process.on('uncaughtException', (error) => caught.push(error.message));
    for (let i = 0; i < 3; ++i) {
      paravon.sendDataRequestAsync('echo:reply ' + i, (reply) => {
        replies.push(reply);
        if (replies.length === 3) setImmediate(() => { console.log('outcome ' + JSON.stringify({ replies, caught })); paravon.close(); });
        if (i === 0) throw new Error('thrown for ' + reply);
      });
    }`);
}

test('an asynchronous callback that throws: the error is uncaught and the later callbacks still run', async () => {
  const handled = await throwingReplyCallback(true);
  assert.equal(handled.code, 0, handled.output);
  assert.deepEqual(outcomeOf(handled.stdout), { replies: ['reply 0', 'reply 1', 'reply 2'], caught: ['thrown for reply 0'] });
  assert.ok(!handled.stderr.includes('DEP0168'), handled.stderr);
  const unhandled = await throwingReplyCallback(false);
  assert.equal(unhandled.code, 1, unhandled.output);
  assert.match(unhandled.stderr, /Error: thrown for reply 0/);
  assert.equal(outcomeOf(unhandled.stdout), undefined);
});
