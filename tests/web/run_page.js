// Runs one key script on a page's module under node, with the page's own
// runner (the script of the page, with no document to show), the way the
// script host runs the reader, and leaves the record the key feeder of the
// DOS test leaves (tests/dos/feeder/feeder.cpp), so that one harness
// compares both:
//
//   node run_page.js PAGE FOLDER ADAPTER ROWS [COMMAND LINE]
//
// FOLDER/KEYS.TXT is the script: one batch a line, "D", the empty key
// polls after which it may go in early (0: only when the reader waits),
// "P" and the printer's status in hex where the batch sets it, then the
// keys as hex words, scan code << 8 | character (FF00 Ctrl+Break).
// Written: DUMPS.BIN (16-byte header with the printer's bytes so far, then
// rows x 160 bytes of video memory per screen), PRINTER.BIN, RESULT.TXT
// ("exit N" or "ended"), and each file the reader saved, under its name.
'use strict';
const fs = require('fs');
const path = require('path');
const { pageProgram } = require('./page_program.js');

const [pagePath, dir, adapterText, rowsText, ...words] = process.argv.slice(2);
const page = fs.readFileSync(pagePath, 'utf8');

// Without a document the page's program only defines the runner, the glyph
// table and the module's loader.
const { folioRunner, folioGlyphs, folioModule } = new Function(pageProgram(page) +
  '\nreturn { folioRunner, folioGlyphs, folioModule };')();
const base64 = /<script id="folio-module" type="application\/octet-stream">([^<]*)<\/script>/.exec(page)[1];

const batches = fs.readFileSync(path.join(dir, 'KEYS.TXT'), 'latin1').split(/\r?\n/).filter((l) => l).map((line) => {
  const [, after, ...words] = line.split(' ');
  const status = words.length && words[0][0] === 'P' ? parseInt(words.shift().slice(1), 16) : -1;
  return { after: Number(after), status, keys: words.map((k) => parseInt(k, 16)) };
});

const keyBreak = 4 << 16, keyBios = 5 << 16;
const adapters = { 0: 1, 1: 2, 2: 3, 3: 4, 4: 4 };  // the feeder's adapter numbers: MDA 1, CGA 2, EGA 3, VGA 4

const dumps = [];
const printer = [];
let queue = [];
let next = 0;
let pc = null;
let result = null;
let printerStatus = 0x90;

function dump(kind) {
  const rows = pc.rows(), video = pc.video(), c = pc.cursor(), shape = pc.cursorShape();
  const header = Buffer.alloc(16);
  header.write('DUMP', 0, 'latin1');
  header.set([pc.mode(), rows, c.column, c.row, shape >> 8, shape & 0xFF, pc.blink() ? 1 : 0,
    adapters[pc.adapter()], kind], 4);
  header.writeUIntLE(printer.reduce((n, p) => n + p.length, 0) + pc.jobBytes(), 13, 3);
  dumps.push(header, Buffer.from(video.subarray(0, rows * 160)));
}

function pushBatch() {
  dump(0);
  if (batches[next].status >= 0) printerStatus = batches[next].status;
  for (const k of batches[next].keys) queue.push(k === 0xFF00 ? keyBreak : keyBios | k);
  next += 1;
}

// The name as the reader typed it: code page 437 bytes.
const nameOf = (bytes) => String.fromCodePoint(...Array.from(bytes, (b) => folioGlyphs[b]));

const host = {
  takeKey() {
    // A batch that asks for it goes in after so many empty polls in a row.
    if (!queue.length && next < batches.length && batches[next].after > 0 &&
        pc.emptyPolls() + 1 >= batches[next].after) pushBatch();
    return queue.length ? queue.shift() : -1;
  },
  waiting(timeoutMs) {
    if (timeoutMs === 0 || queue.length) return true;
    if (next < batches.length) {
      pushBatch();
      return true;
    }
    result = 'ended';
    return false;
  },
  sleeping: () => true,  // the clock is virtual, as on the script host
  printerStatus: () => printerStatus,
  bell() {},
  exists: (name) => fs.existsSync(path.join(dir, nameOf(name))),
  printed: (bytes) => printer.push(Buffer.from(bytes)),
  saved: (name, bytes) => fs.writeFileSync(path.join(dir, nameOf(name)), bytes),
  ended(code) { result = 'exit ' + code; },
};

(async () => {
  const module = await folioModule(base64);
  const tail = Buffer.from(words.join(' '), 'latin1');
  pc = await folioRunner(module, { adapter: Number(adapterText), rows: Number(rowsText), tail }, host);
  pc.start();
  if (!result) throw new Error('the reader neither ended nor waited for a key');
  dump(1);
  fs.writeFileSync(path.join(dir, 'DUMPS.BIN'), Buffer.concat(dumps));
  fs.writeFileSync(path.join(dir, 'PRINTER.BIN'), Buffer.concat(printer));
  fs.writeFileSync(path.join(dir, 'RESULT.TXT'), result + '\r\n');
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
