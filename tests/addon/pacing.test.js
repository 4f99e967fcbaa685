// Notifications while the JavaScript thread does not take them: the addon queues at most its limit,
// then acknowledges nothing more until the thread takes some, so the service waits; every text
// still comes, in order; and close, a worker's end and the process's exit end that wait at once.
// Each run holds the JavaScript thread in a loop of synchronous requests that asks the stand-in
// service how many of its pushes were acknowledged, so what the test sees does not depend on
// timing. The addon's wait for room is bounded; when a run's log says it ran out (a machine that
// stalled the run for seconds, or a wake-up that never came) the run proves nothing and is made
// again, and a test fails only when every run says so.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { addonPath, tempFolder, startPeer, stopPeer, runChild, outcomeOf } = require('./support');

const dir = tempFolder();
// ParavonHost::kMaxQueuedNotifications.
const LIMIT = 4096;
// Pushed beyond the limit.
const EXTRA = 20;
// The addon's log line when its wait for room ran out.
const RAN_OUT = /took no notification for \d+ ms \(\d+ queued\); taking the next one anyway/;
const RUNS = 3;

// Script text for a child or a worker that has `paravon`: `fillUp(prefix, count, size, limit)` has
// the stand-in push `count` texts (each made up to `size` bytes) and keeps the JavaScript thread busy,
// asking how many were acknowledged, until `limit` are (by default the limit of texts) and the next
// one is sent; `hold(ms)` keeps it busy longer.
const helpers = `
  const pause = new Int32Array(new SharedArrayBuffer(4));
  function hold(ms) { Atomics.wait(pause, 0, 0, ms); }
  function acked(prefix) { return Number(paravon.sendDataRequest('acked:' + prefix)); }
  function fillUp(prefix, count, size = 0, limit = ${LIMIT}) {
    const started = paravon.sendDataRequest('notifyasync:' + count + (size ? '/' + size : '') + ':' + prefix);
    if (started !== 'started') throw new Error('the stand-in answered ' + started);
    const deadline = Date.now() + 120000;
    let seen;
    while ((seen = acked(prefix)) < limit) {
      if (Date.now() > deadline) throw new Error('only ' + seen + ' acknowledged');
      hold(2);
    }
    let sent;
    while (count > limit && (sent = Number(paravon.sendDataRequest('sent:' + prefix))) <= limit) {
      if (Date.now() > deadline) throw new Error('only ' + sent + ' sent');
      hold(2);
    }
    return seen;
  }`;

// Runs `make(endpoints, prefix)` (a child's result) until a run's log does not say the wait for room
// ran out, at most RUNS times; resolves with that run's result and prefix. Each run has a stand-in
// service of its own, so the pushes a run left unanswered never reach the next.
async function withoutRunningOut(t, name, make) {
  for (let run = 1; run <= RUNS; ++run) {
    const prefix = `${name}${run}&`;
    const endpoints = { req: `ipc://${dir}/${name}${run}-req.ipc`, notify: `ipc://${dir}/${name}${run}-notify.ipc` };
    const service = await startPeer(endpoints.req, endpoints.notify);
    let result;
    try {
      result = await make(endpoints, prefix);
    } finally {
      await stopPeer(service);
    }
    if (!RAN_OUT.test(result.output)) return { ...result, prefix };
    t.diagnostic(`${name}, run ${run}: the wait for room ran out; made again`);
  }
  return assert.fail(`${name}: the wait for room ran out in each of ${RUNS} runs`);
}

test('a JavaScript thread that takes no notifications stalls the service at the limit, of texts or of bytes; it resumes when the thread takes them, none lost and in order', async (t) => {
  const cases = [
    { name: 'texts', count: LIMIT + EXTRA, size: 0, reached: LIMIT },
    // ParavonHost::kMaxQueuedBytes is 64 MiB: three texts of 24 MiB are taken, the fourth waits.
    { name: 'bytes', count: 4, size: 24 << 20, reached: 3 },
  ];
  for (const { name, count, size, reached: limit } of cases) {
    await t.test(name, async (st) => {
      const result = await withoutRunningOut(st, name, ({ req, notify }, prefix) =>
        runChild(`${helpers}
          paravon.initialize('${req}', '${notify}', '');
          const got = [];
          let reached;
          let held;
          paravon.setNotificationCallback((text) => {
            // A long text by its head and its length.
            got.push(text.length > 64 ? text.slice(0, ${prefix.length + 1}) + ':' + text.length : text);
            if (got.length === ${count}) {
              const answers = JSON.parse(paravon.sendDataRequest('answers:${prefix}'));
              console.log('outcome ' + JSON.stringify({ reached, held, got, answers }));
              paravon.close();
            }
          });
          reached = fillUp('${prefix}', ${count}, ${size}, ${limit});
          // The thread stays busy a while longer: the service must still wait for the same answer.
          hold(300);
          held = acked('${prefix}');`, { boundMs: 180000 }));
      assert.equal(result.code, 0, result.output.slice(-4000));
      const { prefix } = result;
      const { reached, held, got, answers } = outcomeOf(result.stdout);
      assert.equal(reached, limit, 'acknowledged when the limit was reached');
      assert.equal(held, limit, 'acknowledged while the thread stayed busy');
      assert.deepEqual(got, Array.from({ length: count }, (_, i) => size ? `${prefix}${i}:${size}` : `${prefix}${i}`));
      assert.deepEqual(answers, Array(count).fill('ACK'));
    });
  }
});

test('close, a worker\'s end and the process\'s exit while the notification thread waits for room end at once', async (t) => {
  const count = LIMIT + EXTRA;
  const cases = [
    {
      name: 'close',
      body: ({ req, notify }, prefix) => `${helpers}
        paravon.initialize('${req}', '${notify}', '');
        paravon.setNotificationCallback(() => {});
        fillUp('${prefix}', ${count});
        const started = Date.now();
        const closed = paravon.close();
        console.log('outcome ' + JSON.stringify({ closed, ms: Date.now() - started }));`,
      outcome: '{"result": true}',
    },
    {
      name: 'process.exit',
      body: ({ req, notify }, prefix) => `${helpers}
        paravon.initialize('${req}', '${notify}', '');
        paravon.setNotificationCallback(() => {});
        fillUp('${prefix}', ${count});
        console.log('outcome ' + JSON.stringify({ closed: 'exit' }));
        process.exit(0);`,
      outcome: 'exit',
    },
    {
      name: 'worker.terminate',
      body: ({ req, notify }, prefix) => `const { Worker } = require('node:worker_threads');
        const worker = new Worker(${JSON.stringify(`const paravon = require(${JSON.stringify(addonPath())});`)}
          + ${JSON.stringify(helpers)} + ${JSON.stringify(`
          const { parentPort } = require('node:worker_threads');
          paravon.initialize('${req}', '${notify}', '');
          paravon.setNotificationCallback(() => {});
          fillUp('${prefix}', ${count});
          parentPort.postMessage('full');
          for (;;) hold(10);`)}, { eval: true });
        worker.once('message', async () => {
          const started = Date.now();
          await worker.terminate();
          const ms = Date.now() - started;
          // The environment's end closed the worker's host: this thread may make one now.
          const closed = paravon.initialize('${req}', '${notify}', '');
          paravon.close();
          console.log('outcome ' + JSON.stringify({ closed, ms }));
        });`,
      outcome: '{"result": true}',
    },
  ];
  // Each its own subtest, so that one that fails does not hide the others.
  for (const { name, body, outcome } of cases) {
    await t.test(name, async (st) => {
      const result = await withoutRunningOut(st, name.replace(/\W/g, ''), (endpoints, prefix) =>
        runChild(body(endpoints, prefix), { boundMs: 180000 }));
      assert.equal(result.signal, null, result.output.slice(-4000));
      assert.equal(result.code, 0, result.output.slice(-4000));
      const { closed, ms } = outcomeOf(result.stdout);
      assert.equal(closed, outcome);
      if (ms !== undefined) st.diagnostic(`${name} took ${ms} ms`);
    });
  }
});
