// The demo's client: connects to the running service through the addon, scans the document on
// the reader, prints the notifications (a result's XML by its length only) and the MRZ fields, and
// saves the page images and the results as JSON into the folder it is given, readable by their
// owner and group only, as the service's own result files. Exits non-zero when any step fails.
//   node scripts/demo_scan.js PARAVON_NODE OUTPUT_FOLDER
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const [addonFile, output] = process.argv.slice(2);
if (!addonFile || !output) {
  console.error('usage: node demo_scan.js PARAVON_NODE OUTPUT_FOLDER');
  process.exit(2);
}
const paravon = require(path.resolve(addonFile));

const REQUEST = 'ipc:///run/quorvex_reqrep.ipc';
const NOTIFICATION = 'ipc:///run/quorvex_notification.ipc';
const LIGHT_NAMES = { 6: 'white', 24: 'infrared', 128: 'ultraviolet' };

function fail(message) {
  throw new Error(message);
}

// The files hold personal data: mode 0640 or stricter, also for a file that was there before.
function save(file, data) {
  fs.writeFileSync(file, data, { mode: 0o640 });
  const mode = fs.statSync(file).mode & 0o777;
  if ((mode & ~0o640) !== 0) fs.chmodSync(file, mode & 0o640);
  return file;
}

// A notification as printed: "OnResultReadyXML&<type>&<XML>" carries a whole result, the portrait's
// data among them, so it shows by its name, type and length.
function shown(text) {
  const match = /^OnResultReadyXML&([^&]*)&/.exec(text);
  if (!match) return text;
  return `OnResultReadyXML&${match[1]} (${Buffer.byteLength(text.slice(match[0].length))} bytes of XML)`;
}

// Sends one request; the reply must be JSON without an "error" member.
function request(command, members = {}, send = paravon.sendDataRequest) {
  const text = JSON.stringify({ command, ...members });
  const reply = send(text);
  let parsed;
  try {
    parsed = JSON.parse(reply);
  } catch {
    fail(`${command}: the reply is not JSON: ${reply.slice(0, 200)}`);
  }
  if (parsed.error !== undefined) fail(`${command}: ${parsed.error}`);
  return parsed;
}

// Machine-readable zone fields of ICAO Doc 9303: TD1 (3 x 30), TD2 (2 x 36) and TD3 (2 x 44).
function checkDigit(text) {
  const weights = [7, 3, 1];
  let sum = 0;
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    const value = c === '<' ? 0 : /[0-9]/.test(c) ? Number(c) : c.charCodeAt(0) - 55;
    sum += value * weights[i % 3];
  }
  return String(sum % 10);
}

function mrzFields(lines) {
  const clean = (s) => s.replace(/<+$/, '').replace(/</g, ' ').trim();
  const names = (s) => {
    const [surname, given = ''] = s.split('<<');
    return { surname: clean(surname), givenNames: clean(given) };
  };
  const checked = (value, digit) => ({ value: clean(value), valid: checkDigit(value) === digit });
  if (lines.length === 3 && lines.every((l) => l.length === 30)) {
    const [a, b, c] = lines;
    return {
      format: 'TD1', documentCode: clean(a.slice(0, 2)), issuingState: clean(a.slice(2, 5)),
      documentNumber: checked(a.slice(5, 14), a[14]), birthDate: checked(b.slice(0, 6), b[6]),
      sex: clean(b[7]), expiryDate: checked(b.slice(8, 14), b[14]), nationality: clean(b.slice(15, 18)),
      ...names(c),
    };
  }
  const length = lines[0] ? lines[0].length : 0;
  if (lines.length === 2 && (length === 44 || length === 36) && lines[1].length === length) {
    const [a, b] = lines;
    return {
      format: length === 44 ? 'TD3' : 'TD2', documentCode: clean(a.slice(0, 2)), issuingState: clean(a.slice(2, 5)),
      ...names(a.slice(5)), documentNumber: checked(b.slice(0, 9), b[9]), nationality: clean(b.slice(10, 13)),
      birthDate: checked(b.slice(13, 19), b[19]), sex: clean(b[20]), expiryDate: checked(b.slice(21, 27), b[27]),
    };
  }
  fail(`the MRZ lines have no known layout: ${JSON.stringify(lines)}`);
}

function imageExtension(bytes) {
  if (bytes[0] === 0xff && bytes[1] === 0xd8) return '.jpg';
  if (bytes[0] === 0x89 && bytes.toString('latin1', 1, 4) === 'PNG') return '.png';
  if (bytes.toString('latin1', 0, 2) === 'BM') return '.bmp';
  return '.bin';
}

async function main() {
  fs.mkdirSync(output, { recursive: true, mode: 0o750 });
  // The addon's own log lines go to a file in the folder rather than between the demo's output.
  const logConfig = path.join(output, 'addon-log.conf');
  save(logConfig, [
    '* GLOBAL:',
    '    FORMAT = "%datetime %level %msg"',
    `    FILENAME = "${path.join(output, 'addon.log')}"`,
    '    TO_FILE = true',
    '    TO_STANDARD_OUTPUT = false',
    '',
  ].join('\n'));
  const init = JSON.parse(paravon.initialize(REQUEST, NOTIFICATION, logConfig));
  if (init.result !== true) fail(`initialize: ${JSON.stringify(init)}`);

  const resultTypes = [];
  const images = [];
  let finished;
  const processingFinished = new Promise((resolve) => { finished = resolve; });
  const callback = paravon.setNotificationCallback((text) => {
    console.log(`notification: ${shown(text)}`);
    const [event, first, second] = text.split('&');
    if (event === 'OnResultReady' && !resultTypes.includes(Number(first))) resultTypes.push(Number(first));
    if (event === 'OnImageReady') images.push({ light: Number(first), page: Number(second) });
    if (event === 'OnProcessingFinished') finished();
  });
  if (JSON.parse(callback).result !== 'Ok') fail(`setNotificationCallback: ${callback}`);

  console.log('connect:', JSON.stringify(request('Connect', { name: '' })));
  const lights = request('GetActiveLights').result;
  const lightNames = Object.entries(LIGHT_NAMES).filter(([bits]) => (lights & Number(bits)) === Number(bits));
  console.log(`active lights: ${lights} (${lightNames.map(([, name]) => name).join(', ')})`);
  const scanned = request('GetImages');
  console.log('scan:', JSON.stringify(scanned));
  if (scanned.result !== 0) fail(`the scan answered ${JSON.stringify(scanned)}`);
  await Promise.race([
    processingFinished,
    new Promise((_, reject) => setTimeout(() => reject(new Error('no "OnProcessingFinished" within 60 s')), 60000).unref()),
  ]);

  const mrzLines = String(request('GetMRZLines').result).split('^').filter((l) => l.length > 0);
  const mrz = mrzFields(mrzLines);
  console.log('MRZ fields:');
  for (const [name, value] of Object.entries(mrz)) {
    const shown = typeof value === 'object' ? `${value.value} (check digit ${value.valid ? 'valid' : 'WRONG'})` : value;
    console.log(`  ${name}: ${shown}`);
  }

  const saved = [];
  for (const { light, page } of images) {
    const reply = request('GetReaderFileImageByLightIndexAndPageIndex', { light, page }, paravon.sendImgRequest);
    if (typeof reply.result !== 'string' || reply.result.length === 0) fail(`no image file for light ${light}`);
    // One character per byte: the reply was read as one-byte characters.
    const bytes = Buffer.from(reply.result, 'latin1');
    const file = path.join(output, `page${page}_${LIGHT_NAMES[light] || `light${light}`}${imageExtension(bytes)}`);
    saved.push(save(file, bytes));
  }
  if (saved.length === 0) fail('the scan brought no page image');

  const results = { mrzLines, mrz, results: {} };
  for (const type of resultTypes) {
    const reply = request('CheckReaderResultJSON', { type, index: 0 });
    if (typeof reply.result === 'string' && reply.result.length > 0) results.results[type] = JSON.parse(reply.result);
  }
  const resultFile = path.join(output, 'result.json');
  saved.push(save(resultFile, `${JSON.stringify(results, null, 2)}\n`));

  console.log('disconnect:', JSON.stringify(request('Disconnect')));
  if (JSON.parse(paravon.close()).result !== true) fail('close failed');
  console.log(`saved into ${output}:`);
  for (const file of saved) console.log(`  ${path.basename(file)} (${fs.statSync(file).size} bytes)`);
}

main().catch((error) => {
  console.error(`demo: ${error.message}`);
  paravon.close();
  process.exit(1);
});
