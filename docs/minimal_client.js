// A minimal client of the paravon service through the Node.js addon: it connects, changes a
// setting, scans the document on the reader, receives the notifications, reads the machine-readable
// zone, a text field, a page image and a result as JSON, disconnects and closes. It runs where
// paravon_app serves on its fixed endpoints, as root or as a member of the service's group:
//   node minimal_client.js PATH/TO/paravon.node OUTPUT_FOLDER
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const [addonFile, output] = process.argv.slice(2);
const paravon = require(path.resolve(addonFile));

// Sends one request and parses the reply; a reply with "error" or "error code" is a failure.
// Image requests go through sendImgRequest, which keeps every byte of the reply.
function send(request, transport = paravon.sendDataRequest) {
  const reply = JSON.parse(transport(JSON.stringify(request)));
  if ('error' in reply || 'error code' in reply) {
    throw new Error(`${request.command}: ${JSON.stringify(reply)}`);
  }
  return reply;
}

// Results hold personal data: files readable by their owner and group only.
function save(name, data) {
  const file = path.join(output, name);
  fs.writeFileSync(file, data, { mode: 0o640 });
  fs.chmodSync(file, fs.statSync(file).mode & 0o640);
  return file;
}

async function main() {
  fs.mkdirSync(output, { recursive: true, mode: 0o750 });
  // The addon's own log goes to a file (an empty text would leave it on standard output).
  const logConfig = save('addon-log.conf',
    `* GLOBAL:\n  FILENAME = "${path.join(output, 'addon.log')}"\n  TO_FILE = true\n  TO_STANDARD_OUTPUT = false\n`);
  console.log('initialize:', paravon.initialize('ipc:///run/quorvex_reqrep.ipc',
    'ipc:///run/quorvex_notification.ipc', logConfig));

  // Bound before the first scan: the service waits 10 s for each notification nobody answers.
  let finished;
  const processingFinished = new Promise((resolve) => { finished = resolve; });
  console.log('setNotificationCallback:', paravon.setNotificationCallback((text) => {
    const [event, type] = text.split('&');
    // "OnResultReadyXML&<type>&<XML>": a whole result, shown here by its length only.
    const xml = text.slice(event.length + type.length + 2);
    console.log('notification:', event === 'OnResultReadyXML' ? `${event}&${type} (${xml.length} characters of XML)` : text);
    if (event === 'OnProcessingFinished') finished();
  }));

  console.log('Connect:', JSON.stringify(send({ command: 'Connect', name: '' })));
  console.log('SetPropertyValue:', JSON.stringify(send({ command: 'SetPropertyValue', property: 'DoVisualOCR', value: true })));
  // The reply comes once the scan is done; its notifications reach the callback after it, when
  // this thread is free again.
  console.log('GetImages:', JSON.stringify(send({ command: 'GetImages' })));
  await Promise.race([processingFinished, new Promise((resolve, reject) => {
    setTimeout(() => reject(new Error('no "OnProcessingFinished&" within 60 s')), 60000).unref();
  })]);

  // The zone's lines, joined by "^".
  const mrz = send({ command: 'GetMRZLines' }).result;
  console.log('MRZ lines:', JSON.stringify(mrz === false ? [] : mrz.split('^')));
  // The zone's result (type 3) as JSON: its fields with their names and texts.
  const zone = JSON.parse(send({ command: 'CheckReaderResultJSON', type: 3, index: 0 }).result);
  for (const field of zone.DocVisualExtendedInfo.pArrayFields) {
    console.log(`MRZ field ${field.FieldType} (${field.FieldName}): ${field.Buf_Text}`);
  }
  save('mrz.json', JSON.stringify(zone, null, 2));
  // One text field, the surname (field type 8), from the cross-checked fields of the results.
  console.log('surname:', send({ command: 'GetTextFieldByType', type: 8 }).result);
  // The page image under white light (6) as the image file's bytes, one character per byte.
  const image = send({ command: 'GetReaderFileImageByLightIndex', light: 6 }, paravon.sendImgRequest).result;
  const bytes = Buffer.from(image, 'latin1');
  console.log(`page image: ${bytes.length} bytes saved as ${save('page_white.jpg', bytes)}`);

  console.log('Disconnect:', JSON.stringify(send({ command: 'Disconnect' })));
  console.log('close:', paravon.close());
}

main().catch((error) => {
  console.error(`minimal_client: ${error.message}`);
  paravon.close();
  process.exitCode = 1;
});
