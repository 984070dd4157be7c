// The web page's first paint, in each of its two views (the PC's screen,
// ?view=screen, and the document, ?view=document), beside that of a static
// page of the same text, all opened from file:// in one headless Chromium,
// taking turns. The
// static page is what an author would write by hand: the manuscript the
// page carries (read back with folio-bind --extract), its body as one
// preformatted block in the screen's colours and font, the emphasis in the
// highlight colour, and no script. The paint is the browser's own record of
// it: when the largest text on the page was painted (for the reader, a row
// of its first screen; for the static page, the whole text), from the start
// of the navigation. Prints the medians and their ratios twice: with each
// frame drawn as soon as it is ready, which times the work of each page,
// and at the display's 60 Hz, where a page's first paint waits for the
// next tick of the display and so differs by a whole frame or none.
//
//   node page_paint.js CHROMIUM PAGE BIND [RUNS]   (RUNS default 11)
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { launch, openPage } = require('../tests/web/cdp.js');
const { pageProgram } = require('../tests/web/page_program.js');

const [chromium, pagePath, bind, runsText] = process.argv.slice(2);
const runs = Number(runsText || 11);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'folio-paint-'));

// The glyph of each byte, from the page's own table.
function glyphs(page) {
  const m = /const folioGlyphs = (\[[0-9,]*\]);/.exec(pageProgram(page));
  return JSON.parse(m[1]);
}

const escape = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

// The body as the reader shows it: line ends as new lines, a tab eight
// blanks, markers and their digits left out, text between an on-code and
// an off-code emphasised.
function staticPage(bytes, glyph) {
  const on = new Set([3, 6, 16]), off = new Set([4, 5, 17]);
  let at = 0, title = '';
  if ([0x23, 0x66, 0x70].includes(bytes[0])) {
    const end = bytes.indexOf(13);
    title = Array.from(bytes.subarray(1, end < 0 ? bytes.length : end), (b) => (b === 9 ? ' ' : String.fromCodePoint(glyph[b]))).join('').trim();
    at = end < 0 ? bytes.length : end + 1;
  }
  let html = '', run = '', lit = false;
  const flush = () => { html += lit ? '<b>' + escape(run) + '</b>' : escape(run); run = ''; };
  for (; at < bytes.length; ++at) {
    const b = bytes[at];
    if (b === 13) run += '\n';
    else if (b === 9) run += '        ';
    else if (b === 15) { while (bytes[at + 1] >= 0x30 && bytes[at + 1] <= 0x39) ++at; }
    else if (on.has(b) || off.has(b)) { flush(); lit = on.has(b); }
    else run += String.fromCodePoint(glyph[b]);
  }
  flush();
  return '<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n' +
    '<meta name="viewport" content="width=device-width, initial-scale=1">\n<title>' + escape(title || 'Folio') + '</title>\n' +
    '<style>body { margin: 0; background: #000; color: #aaa; } pre { margin: 0 auto; width: 80ch; ' +
    'font: 16px/1.2 "DejaVu Sans Mono", "Liberation Mono", monospace; } b { font-weight: normal; color: #ff5; }</style>\n' +
    '</head>\n<body>\n<pre>' + html + '</pre>\n</body>\n</html>\n';
}

// The paints of each navigation, from the browser's trace: its start and
// the last candidate for the largest text it painted, on one clock in
// microseconds (the page's own paint entries are rounded to 4 ms).
function paintsOf(events) {
  const starts = new Map(), paints = new Map();
  for (const e of events) {
    const id = e.args && e.args.data && e.args.data.navigationId;
    if (!id) continue;
    if (e.name === 'navigationStart' && e.args.data.documentLoaderURL) starts.set(id, { url: e.args.data.documentLoaderURL, ts: e.ts });
    if (e.name === 'largestContentfulPaint::Candidate') paints.set(id, Math.max(paints.get(id) || 0, e.ts));
  }
  return [...starts].filter(([id]) => paints.has(id)).map(([id, s]) => ({ url: s.url, ms: (paints.get(id) - s.ts) / 1000 }));
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];

// Both pages, taking turns, in one browser; the paint times of each.
async function measure(flags, urls) {
  const browser = await launch(chromium, flags);
  const events = [];
  browser.listen((m) => { if (m.method === 'Tracing.dataCollected') events.push(...m.params.value); });
  try {
    const tab = await openPage(browser);
    await browser.send('Tracing.start', { traceConfig: { includedCategories: ['loading', 'blink.user_timing'] },
      transferMode: 'ReportEvents' });
    // Each page is opened from an empty one, so that none pays for taking
    // down the one before (the reader's costs more than the static page's).
    const open = async (url) => {
      await tab.navigate('about:blank');
      await sleep(50);
      await tab.navigate(url);
    };
    for (let i = 0; i < runs; ++i) {
      await open(urls.plain);
      await sleep(100);
      for (const view of ['folio', 'document']) {
        await open(urls[view]);
        await tab.evaluate('folioIdle()');
        await sleep(100);
      }
    }
    const complete = browser.waitFor('Tracing.tracingComplete');
    await browser.send('Tracing.end');
    await complete;
  } finally {
    await browser.close();
  }
  const paints = paintsOf(events);
  const times = (url) => paints.filter((p) => p.url === url).map((p) => p.ms);
  if (Object.values(urls).some((url) => times(url).length !== runs)) throw new Error('the trace lacks paints');
  return Object.fromEntries(Object.entries(urls).map(([view, url]) => [view, median(times(url))]));
}

(async () => {
  const page = fs.readFileSync(pagePath, 'utf8');
  const manuscript = path.join(work, 'manuscript.bin'), plain = path.join(work, 'static.html');
  const urls = { plain: 'file://' + path.resolve(plain), folio: 'file://' + path.resolve(pagePath) + '?view=screen',
    document: 'file://' + path.resolve(pagePath) + '?view=document' };
  const modes = [
    ['frames as soon as they are ready', ['--disable-frame-rate-limit', '--disable-gpu-vsync']],
    ['frames at the display\'s 60 Hz', []],
  ];
  let plainText, results = [];
  try {
    execFileSync(bind, ['--extract', pagePath, '-o', manuscript]);
    plainText = staticPage(fs.readFileSync(manuscript), glyphs(page));
    fs.writeFileSync(plain, plainText);
    for (const [, flags] of modes) results.push(await measure(flags, urls));
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
  const size = fs.statSync(pagePath).size, plainSize = Buffer.byteLength(plainText);
  console.log(`First paint in headless Chromium, from file:// (median of ${runs} each, taking turns), ms`);
  console.log(''.padEnd(36) + 'screen'.padStart(10) + 'document'.padStart(10) + 'static'.padStart(10) +
    'ratios'.padStart(12));
  console.log('bytes'.padEnd(36) + String(size).padStart(10) + String(size).padStart(10) + String(plainSize).padStart(10) +
    (size / plainSize).toFixed(2).padStart(12));
  modes.forEach(([name], k) => {
    const r = results[k];
    console.log(name.padEnd(36) + r.folio.toFixed(1).padStart(10) + r.document.toFixed(1).padStart(10) +
      r.plain.toFixed(1).padStart(10) + ((r.folio / r.plain).toFixed(2) + ' ' + (r.document / r.plain).toFixed(2)).padStart(12));
  });
})().catch((e) => {
  console.error('page paint: ' + (e.stack || e));
  process.exit(1);
});
