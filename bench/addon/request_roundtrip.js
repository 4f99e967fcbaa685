// One request's round trip through the addon paravon.node, against nanocat answering every request
// at once: synchronous (sendDataRequest) and asynchronous (sendDataRequestAsync, each request made
// from the callback of the one before). Several builds of the module are measured in the same run,
// in turn, each in a child process of its own, and compared with the first.
//   node bench/addon/request_roundtrip.js ADDON [ADDON...]
// ROUNDS (default 7) sets how often each build is measured, REQUESTS (default 3000) the requests of
// one measurement; the median of the rounds is printed, in microseconds per request.
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const rounds = Number(process.env.ROUNDS || 7);
const requests = Number(process.env.REQUESTS || 3000);

// Measures one build in this process: prints the microseconds per request of each mode as JSON.
async function measure(addon, endpoint, logConfig) {
  const paravon = require(path.resolve(addon));
  paravon.initialize(endpoint, `${endpoint}.notify`, logConfig);
  const request = '{"command":"GetPropertyValue","property":"Connected"}';
  const timed = async (run) => {
    await run(requests / 10);
    const started = process.hrtime.bigint();
    await run(requests);
    return Number(process.hrtime.bigint() - started) / 1e3 / requests;
  };
  const synchronous = await timed(async (count) => {
    for (let i = 0; i < count; ++i) paravon.sendDataRequest(request);
  });
  const asynchronous = await timed((count) => new Promise((resolve) => {
    let left = count;
    const next = () => (left-- > 0 ? paravon.sendDataRequestAsync(request, next) : resolve());
    next();
  }));
  paravon.close();
  console.log(JSON.stringify({ synchronous, asynchronous }));
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function main(addons) {
  if (addons.length === 0) {
    console.error('usage: node request_roundtrip.js ADDON [ADDON...]');
    process.exit(2);
  }
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pv-bench-'));
  const endpoint = `ipc://${dir}/req.ipc`;
  // The addon's log is switched off: what is measured is the road of a request, not a log writer.
  const logConfig = path.join(dir, 'log.conf');
  fs.writeFileSync(logConfig, '* GLOBAL:\n    ENABLED = false\n    TO_FILE = false\n    TO_STANDARD_OUTPUT = false\n');
  const service = spawn('nanocat', ['--rep', '--bind', endpoint, '--data', '{"result":false}'], { stdio: 'ignore' });
  service.on('error', (error) => {
    console.error(`nanocat (nanomsg-utils) cannot be started: ${error.message}`);
    process.exit(1);
  });
  try {
    while (!fs.existsSync(`${dir}/req.ipc`)) await new Promise((resolve) => setTimeout(resolve, 10));
    const results = addons.map(() => ({ synchronous: [], asynchronous: [] }));
    for (let round = 0; round < rounds; ++round) {
      for (const [i, addon] of addons.entries()) {
        const output = execFileSync(process.execPath, [__filename, '--measure', addon, endpoint, logConfig],
          { encoding: 'utf8' });
        const figures = JSON.parse(output.trim().split('\n').pop());
        results[i].synchronous.push(figures.synchronous);
        results[i].asynchronous.push(figures.asynchronous);
      }
    }
    // The ratio is the median of each round's ratio: the builds of one round ran close together,
    // under the same load of the machine.
    const base = results[0];
    console.log(`median of ${rounds} rounds of ${requests} requests: microseconds per request (ratio to the first)`);
    for (const [i, addon] of addons.entries()) {
      const line = ['synchronous', 'asynchronous'].map((mode) => {
        const ratio = median(results[i][mode].map((value, round) => value / base[mode][round]));
        return `${mode} ${median(results[i][mode]).toFixed(1)} (x${ratio.toFixed(3)})`;
      });
      console.log(`${addon}: ${line.join(', ')}`);
    }
  } finally {
    service.kill();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

if (process.argv[2] === '--measure') {
  measure(process.argv[3], process.argv[4], process.argv[5]);
} else {
  main(process.argv.slice(2));
}
