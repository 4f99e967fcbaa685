// The addon against the real service program with the stand-in recognition and RFID libraries,
// run by run_paravon_app_tests.sh inside a private mount namespace where the service listens on
// its fixed endpoints under /run. PARAVON_SAMPLE_DIR is the sample document the service reads.
'use strict';
const { test, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { isMainThread } = require('node:worker_threads');
const { addonPath, loadAddon, runChild, outcomeOf, collector, oneByteCodes } = require('./support');

const paravon = loadAddon();
const REQUEST = 'ipc:///run/quorvex_reqrep.ipc';
const NOTIFICATION = 'ipc:///run/quorvex_notification.ipc';
const sample = process.env.PARAVON_SAMPLE_DIR;

after(() => paravon.close());

// The notifications of one scan of the sample document, in the order the service sends them: the
// optical side's while the scan's request runs, then the chip reading that follows it. A number
// stands for the XML notification of that result type, whose text is the result's XML form as
// "CheckReaderResultXML" hands it out (the candidate's document name holds "&").
const scanNotifications = [
  'OnNotificationOptical&16&0', 'OnProcessingStarted&',
  'OnResultReady&1', 'OnImageReady&6&0',
  'OnResultReady&1', 'OnImageReady&24&0',
  'OnResultReady&1', 'OnImageReady&128&0',
  'OnResultReady&3', 3, 'OnResultReady&17', 17, 'OnResultReady&5', 5, 'OnResultReady&6', 6,
  'OnResultReady&7', 7, 'OnResultReady&9', 9, 'OnResultReady&20', 20, 'OnResultReady&15', 15,
  'OnNotificationOptical&16&1', 'OnNotificationRFID&65547&100', 'OnProcessingFinished&',
];

// The notifications of the last scan as they must have come.
function expectedScanNotifications() {
  return scanNotifications.map((entry) => {
    if (typeof entry === 'string') return entry;
    const reply = JSON.parse(paravon.sendDataRequest(`{"command":"CheckReaderResultXML","type":${entry},"index":0}`));
    assert.ok(reply.result.startsWith('<?xml'), `${entry}: ${reply.result}`);
    return `OnResultReadyXML&${entry}&${reply.result}`;
  });
}

// One scan: the notifications it brought, each with whether it came on the main thread, and
// how many had come when the scan's reply was in.
async function scan() {
  const { collect, finished, values } = collector(scanNotifications.length);
  assert.equal(paravon.setNotificationCallback((text) => collect([text, isMainThread])), '{"result": "Ok"}');
  assert.equal(paravon.sendDataRequest('{"command":"GetImages"}'), '{"result":0,"result_rfid":1}');
  const duringRequest = values.length;
  return { delivered: await finished, duringRequest };
}

test('synchronous and asynchronous requests reach the service', async () => {
  assert.equal(paravon.initialize(REQUEST, NOTIFICATION, ''), '{"result": true}');
  assert.equal(paravon.sendDataRequest('{"command":"GetPropertyValue","property":"Connected"}'), '{"result":false}');
  assert.equal(paravon.sendDataRequest('{"command":"Connect","name":""}'), '{"result":0,"result_rfid":1}');
  const { collect, finished } = collector(3);
  for (const property of ['Version', 'Connected', 'DoRFID']) {
    paravon.sendDataRequestAsync(`{"command":"GetPropertyValue","property":"${property}"}`,
      (reply) => collect([property, reply]));
  }
  const replies = new Map(await finished);
  assert.equal(replies.get('Version'), '{"result":"4.3"}');
  assert.equal(replies.get('Connected'), '{"result":true}');
  assert.equal(replies.get('DoRFID'), '{"result":true}');
});

test('asynchronous requests reach the service in the order they were made', async () => {
  // Each read of the setting follows the write before it: only in that order does every read find
  // the value just written. ("ClearPeriod" is kept by the service and read by nothing.)
  const count = 10;
  const { collect, finished } = collector(2 * count);
  for (let i = 0; i < count; ++i) {
    paravon.sendDataRequestAsync(`{"command":"SetPropertyValue","property":"ClearPeriod","value":${i + 1}}`, collect);
    paravon.sendDataRequestAsync('{"command":"GetPropertyValue","property":"ClearPeriod"}', collect);
  }
  const expected = Array.from({ length: count }, (_, i) => ['{"result": true}', `{"result":${i + 1}}`]).flat();
  assert.deepEqual(await finished, expected);
});

test('a scan: its notifications come afterwards, in order, on the JavaScript thread', async () => {
  const { delivered, duringRequest } = await scan();
  assert.equal(duringRequest, 0);
  assert.deepEqual(delivered.map(([text]) => text), expectedScanNotifications());
  // A receiver takes everything after the second "&" as the XML, "&" of its own included.
  const candidate = delivered.map(([text]) => text).find((text) => text.startsWith('OnResultReadyXML&9&'));
  assert.ok(candidate.slice('OnResultReadyXML&9&'.length).includes('Identity &amp; residence card'), candidate);
  assert.ok(delivered.every(([, main]) => main));
  assert.equal(paravon.sendDataRequest('{"command":"GetMRZLines"}'),
    '{"result":"P<UTOSAMPLE<<TEST<<<<<<<<<<<<<<<<<<<<<<<<<<<^PV00000178UTO9001011F3012316<<<<<<<<<<<<<<02"}');
});

test('image requests bring the page files back byte for byte, 0x00 and 0x80-0xFF included', () => {
  const cases = [
    { light: 6, file: 'page_white.jpg' },
    { light: 24, file: 'page_ir.jpg' },
    // The sample copy's ultraviolet page holds every byte value once, 0x00 to 0xFF.
    { light: 128, file: 'page_uv.jpg' },
  ];
  for (const { light, file } of cases) {
    const reply = paravon.sendImgRequest(`{"command":"GetReaderFileImageByLightIndex","light":${light}}`);
    const bytes = oneByteCodes(JSON.parse(reply).result);
    const expected = [...fs.readFileSync(path.join(sample, file))];
    assert.ok(expected.includes(0x00) && expected.some((b) => b >= 0x80), file);
    assert.deepEqual(bytes, expected, file);
  }
  const all = [...fs.readFileSync(path.join(sample, 'page_uv.jpg'))];
  assert.deepEqual(all, Array.from({ length: 256 }, (_, i) => i));
});

test('a record handle from CheckReaderResult is taken back by CheckReaderResultFromList', () => {
  // The handle is the record's address: beyond 32 bits on this platform.
  const handle = JSON.parse(paravon.sendDataRequest('{"command":"CheckReaderResult","type":6,"index":0,"output":0}')).result;
  assert.ok(Number.isSafeInteger(handle) && handle > 0, String(handle));
  const request = (container) =>
    paravon.sendDataRequest(JSON.stringify({ command: 'CheckReaderResultFromList', container, output: 0x20000, file: 'portrait.jpg' }));
  // The library answers the field type of the graphics record's first field: the portrait.
  assert.equal(request(handle), '{"result":201}');
  // A number that is no handle handed out is never given to the library.
  assert.equal(request(handle + 8), '{"result":0}');
});

test('close and initialise again: requests and notifications work on the new host', async () => {
  assert.equal(paravon.close(), '{"result": true}');
  assert.equal(paravon.sendDataRequest('{"command":"GetPropertyValue","property":"Connected"}'),
    `{"error": "Call 'initialize()' first"}`);
  assert.equal(paravon.initialize(REQUEST, NOTIFICATION, ''), '{"result": true}');
  const { delivered } = await scan();
  assert.deepEqual(delivered.map(([text]) => text), expectedScanNotifications());
  // Initialising once more while listening: the endpoint is bound again by the new host.
  assert.equal(paravon.initialize(REQUEST, NOTIFICATION, ''), '{"result": true}');
  const again = await scan();
  assert.deepEqual(again.delivered.map(([text]) => text), expectedScanNotifications());
});

test('a callback that throws on the first notification of a scan still receives all the others', async () => {
  // In a child process, whose uncaught exceptions are its own, not the test runner's.
  paravon.close();
  const result = await runChild(`paravon.initialize('${REQUEST}', '${NOTIFICATION}', '');
    const delivered = [];
    const caught = [];
    process.on('uncaughtException', (error) => caught.push(error.message));
    const end = () => { console.log('outcome ' + JSON.stringify({ delivered, caught })); paravon.close(); };
    const bound = setTimeout(end, 60000);
    paravon.setNotificationCallback((text) => {
      delivered.push(text);
      if (delivered.length === ${scanNotifications.length}) {
        clearTimeout(bound);
        setImmediate(end);
      }
      if (delivered.length === 1) throw new Error('thrown for ' + text);
    });
    paravon.sendDataRequest('{"command":"GetImages"}');`);
  assert.equal(result.code, 0, result.output);
  const { delivered, caught } = outcomeOf(result.stdout);
  assert.equal(delivered.length, scanNotifications.length, JSON.stringify(delivered).slice(0, 500));
  assert.equal(paravon.initialize(REQUEST, NOTIFICATION, ''), '{"result": true}');
  assert.deepEqual(delivered, expectedScanNotifications());
  assert.deepEqual(caught, ['thrown for OnNotificationOptical&16&0']);
});

test('a process that exits in the middle of its notifications ends cleanly', async () => {
  paravon.close();
  const script = `const p = require(${JSON.stringify(addonPath())});
    p.initialize('${REQUEST}', '${NOTIFICATION}', '');
    let n = 0;
    p.setNotificationCallback(() => { if (++n === 3) process.exit(7); });
    p.sendDataRequest('{"command":"GetImages"}');`;
  const result = await new Promise((resolve) => {
    const child = spawn(process.execPath, ['-e', script], { stdio: 'ignore' });
    child.on('exit', (code, signal) => resolve({ code, signal }));
  });
  assert.deepEqual(result, { code: 7, signal: null });
  // The service carries on for the next client.
  assert.equal(paravon.initialize(REQUEST, NOTIFICATION, ''), '{"result": true}');
  assert.equal(paravon.sendDataRequest('{"command":"Disconnect"}'), '{"result":0,"result_rfid":1}');
});
