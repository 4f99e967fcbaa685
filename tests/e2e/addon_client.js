// A client of the real service through the addon, for the end-to-end tests: it runs the steps of a
// JSON file in order and writes what came back into another.
//   node addon_client.js STEPS_FILE RESULT_FILE
// STEPS_FILE holds {"logConfig": <easylogging++ configuration file for the addon, or "">,
// "steps": [...]}; a step is a request text, sent with sendDataRequest, or "@await N TEXT", which
// waits (up to 60 seconds) until N notifications equal to TEXT have come. RESULT_FILE receives
// {"replies": [...], "notifications": [...]}. PARAVON_ADDON names the module.
'use strict';
const fs = require('node:fs');

const paravon = require(process.env.PARAVON_ADDON);
const [stepsFile, resultFile] = process.argv.slice(2);
const { logConfig, steps } = JSON.parse(fs.readFileSync(stepsFile, 'utf8'));

const notifications = [];
let waiting = null;

function arrived(text) {
  return notifications.filter((n) => n === text).length;
}

// Resolves once `count` notifications equal to `text` have come; rejects after the bound.
function awaitNotifications(count, text, boundMs = 60000) {
  if (arrived(text) >= count) return Promise.resolve();
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      waiting = null;
      reject(new Error(`only ${arrived(text)} of ${count} notifications '${text}' came`));
    }, boundMs);
    waiting = () => {
      if (arrived(text) >= count) {
        clearTimeout(timer);
        waiting = null;
        resolve();
      }
    };
  });
}

async function main() {
  const initialized = paravon.initialize('ipc:///run/quorvex_reqrep.ipc', 'ipc:///run/quorvex_notification.ipc',
    logConfig);
  if (initialized !== '{"result": true}') throw new Error(`initialize: ${initialized}`);
  paravon.setNotificationCallback((text) => {
    notifications.push(text);
    if (waiting) waiting();
  });
  const replies = [];
  for (const step of steps) {
    const wait = /^@await (\d+) (.*)$/.exec(step);
    if (wait) {
      await awaitNotifications(Number(wait[1]), wait[2]);
    } else {
      replies.push(paravon.sendDataRequest(step));
    }
  }
  paravon.close();
  fs.writeFileSync(resultFile, JSON.stringify({ replies, notifications }));
}

main().catch((error) => {
  console.error(error);
  paravon.close();
  process.exit(1);
});
