// The page in a real browser: headless Chromium opens it from file:// and
// gets real key events, and after each step the page's text, row by row,
// must be what the terminal reader shows in tmux after the same keys. The
// buttons and a touch swipe must do what their keys do, a saved file and a
// print job must come down as the terminal writes them, and Esc must end
// the reader with the line that any key starts it again.
//
//   node chromium_test.js CASE CHROMIUM PAGE FOLIO BIND SAMPLE OUT_FOLDER
//
// CASE: guide (the built-in page), bound (a page and a reader bound to
// SAMPLE), settings (the address's parameters), print (a print job printed
// by the browser to PDF), document (the document view: a phone's window,
// its headings and links, keeping the place between the views), access (the
// live region, Tab, the contrast palette, a download's name, starting again
// after Esc), times (start and key times, printed; a benchmark, not a test).
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { launch, openPage } = require('./cdp.js');

const [caseName, chromium, pagePath, folio, bind, sample, outDir] = process.argv.slice(2);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'folio-web-' + caseName + '-'));
let failures = 0, checks = 0;

function check(ok, what) {
  checks += 1;
  if (!ok) {
    failures += 1;
    console.error('FAIL: ' + what);
  }
}

// --- keys, as the browser gets them and as tmux sends them -----------------

const pad = (key, vk, tmux) => ({ key, code: key, vk, tmux });
const named = {
  PgDn: pad('PageDown', 34, 'NPage'), PgUp: pad('PageUp', 33, 'PPage'), Home: pad('Home', 36, 'Home'),
  End: pad('End', 35, 'End'), Up: pad('ArrowUp', 38, 'Up'), Down: pad('ArrowDown', 40, 'Down'),
  F1: pad('F1', 112, 'F1'), Esc: { key: 'Escape', code: 'Escape', vk: 27, tmux: 'Escape' },
  Enter: { key: 'Enter', code: 'Enter', vk: 13, text: '\r', tmux: 'Enter' },
  Space: { key: ' ', code: 'Space', vk: 32, text: ' ', tmux: 'Space' },
  'Ctrl+PgDn': { ...pad('PageDown', 34, 'C-NPage'), modifiers: 2 },
  'Ctrl+PgUp': { ...pad('PageUp', 33, 'C-PPage'), modifiers: 2 },
};
function keyOf(name) {
  if (named[name]) return named[name];
  const alt = /^Alt\+([0-9])$/.exec(name);
  if (alt) return { key: alt[1], code: 'Digit' + alt[1], vk: 48 + Number(alt[1]), modifiers: 1, tmux: 'M-' + alt[1] };
  const c = name;  // one character
  const code = /[0-9]/.test(c) ? 'Digit' + c : /[a-z]/i.test(c) ? 'Key' + c.toUpperCase() : '';
  return { key: c, code, vk: c.toUpperCase().charCodeAt(0), text: c, literal: c };
}
// "F", "printer" and "Enter" alike: a word that is no key's name is typed.
const expand = (steps) => steps.flatMap((s) => (named[s] || /^Alt\+/.test(s) || s.length === 1 ? [s] : [...s]));

async function press(page, name) {
  const k = keyOf(name);
  const base = { key: k.key, code: k.code, windowsVirtualKeyCode: k.vk, modifiers: k.modifiers || 0 };
  await page.send('Input.dispatchKeyEvent', { type: k.text ? 'keyDown' : 'rawKeyDown', ...base, text: k.text });
  await page.send('Input.dispatchKeyEvent', { type: 'keyUp', ...base });
}

// --- the terminal reader in tmux -------------------------------------------

// A server of its own for each start: a new one under the name of one just
// killed may find it still going away.
let starts = 0;
const sock = () => 'folio-web-' + process.pid + '-' + caseName + '-' + starts;
const tmux = (...args) => execFileSync('tmux', ['-L', sock(), ...args], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
function startTerminal(program, rows, args = [], env = {}) {
  starts += 1;
  const quote = (a) => JSON.stringify(a);
  const vars = Object.entries(env).map(([k, v]) => k + '=' + quote(v)).join(' ');
  const command = 'unset FOLIO_ADAPTER FOLIO_ROWS FOLIO_PRINTER NO_COLOR; cd ' + quote(work) + ' && env ' + vars + ' ' +
    [path.resolve(program), ...args].map(quote).join(' ') + '; exec sleep 600';
  tmux('-f', '/dev/null', 'start-server', ';', 'set-option', '-g', 'default-terminal', 'tmux-256color', ';',
    'set-option', '-g', 'status', 'off', ';', 'new-session', '-d', '-x', '80', '-y', String(rows),
    '-e', 'LANG=C.UTF-8', '-e', 'LC_ALL=C.UTF-8', command);
}
const stopTerminal = () => { try { tmux('kill-server'); } catch (e) { /* already gone */ } };
const terminalRows = () => tmux('capture-pane', '-p').split('\n').map((r) => r.trimEnd());
function sendTerminal(name) {
  const k = keyOf(name);
  if (k.literal) tmux('send-keys', '-l', k.literal);
  else tmux('send-keys', k.tmux);
}

// --- the page ----------------------------------------------------------------

async function pageRows(page) {
  await page.evaluate('folioIdle()');
  const rows = await page.evaluate("[...document.querySelectorAll('#screen > div')].map((d) => d.textContent)");
  return rows.map((r) => r.trimEnd());
}
const pageLine = (page) => page.evaluate("document.getElementById('line').textContent");

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The terminal shows the same as the page, within a few seconds.
async function sameAsTerminal(page, what) {
  const want = await pageRows(page);
  let got = [];
  for (let i = 0; i < 100; ++i) {
    got = terminalRows().slice(0, want.length);
    if (got.join('\n') === want.join('\n')) break;
    await sleep(50);
  }
  const same = got.join('\n') === want.join('\n');
  check(same, what + ': the page and the terminal differ');
  if (!same) {
    for (let r = 0; r < want.length; ++r) {
      if (got[r] !== want[r]) console.error('  row ' + (r + 1) + '\n    page:     ' + want[r] + '\n    terminal: ' + got[r]);
    }
  }
  return want;
}

async function steps(page, list, what) {
  for (const step of list) {
    for (const name of expand([step])) {
      await press(page, name);
      sendTerminal(name);
    }
    await sameAsTerminal(page, what + ', after ' + step);
  }
}

// A click in the middle of the element the expression gives.
async function click(page, element) {
  const box = await page.evaluate(`(() => { const r = (${element}).getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()`);
  for (const type of ['mousePressed', 'mouseReleased']) {
    await page.send('Input.dispatchMouseEvent', { type, x: box.x, y: box.y, button: 'left', clickCount: 1 });
  }
}
const clickButton = (page, label) =>
  click(page, `[...document.querySelectorAll('button')].find((e) => e.textContent === ${JSON.stringify(label)})`);

async function swipe(page, fromY, toY) {
  const box = await page.evaluate("(() => { const r = document.getElementById('screen').getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y, h: r.height }; })()");
  const at = (f) => [{ x: box.x, y: box.y + box.h * f }];
  await page.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(fromY) });
  for (let i = 1; i <= 4; ++i) {
    await page.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: at(fromY + (toY - fromY) * i / 4) });
  }
  await page.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

async function downloaded(browser, name) {
  const file = path.join(work, 'downloads', name);
  for (let i = 0; i < 100 && !fs.existsSync(file); ++i) await sleep(50);
  await sleep(100);
  return fs.existsSync(file) ? fs.readFileSync(file) : null;
}

async function openFolio(browser, page, file, query = '') {
  await page.navigate('file://' + path.resolve(file) + query);
}

// --- the printout read back --------------------------------------------------

// The pages of a printer stream as its bytes say: a page per form feed,
// a line per CR LF, the Epson codes (ESC C n, ESC E F 4 5, ESC - n) left
// out, blanks at line ends and empty lines at a page's end dropped.
function streamPages(bytes, glyphs) {
  const pages = [];
  let page = { length: 66, lines: [''] };
  for (let i = 0; i < bytes.length; ++i) {
    const b = bytes[i];
    if (b === 27) {
      const c = String.fromCharCode(bytes[i + 1]);
      if (c === 'C') page.length = bytes[i + 2];
      i += c === 'C' || c === '-' ? 2 : 1;
    } else if (b === 12) {
      pages.push(page);
      page = { length: page.length, lines: [''] };
    } else if (b === 10) {
      page.lines.push('');
    } else if (b !== 13) {
      page.lines[page.lines.length - 1] += String.fromCodePoint(glyphs[b]);
    }
  }
  pages.push(page);
  for (const p of pages) {
    p.lines = p.lines.map((l) => l.trimEnd());
    while (p.lines.length && !p.lines[p.lines.length - 1]) p.lines.pop();
  }
  while (pages.length > 1 && !pages[pages.length - 1].lines.length) pages.pop();
  return pages;
}

// Every word of every page of a PDF with its box, as pdftotext -bbox finds
// them, and each page's size in points.
function pdfPages(pdf) {
  const html = execFileSync('pdftotext', ['-bbox', pdf, '-'], { encoding: 'utf8', maxBuffer: 1 << 26 });
  const pages = [];
  const named = { lt: '<', gt: '>', quot: '"', apos: "'", amp: '&' };
  const unescape = (t) => t.replace(/&(#x[0-9a-f]+|#\d+|\w+);/gi, (e, n) => (n[0] === '#'
    ? String.fromCodePoint(Number(n[1] === 'x' ? '0' + n.slice(1) : n.slice(1))) : named[n] ?? e));
  for (const m of html.matchAll(/<page width="([-\d.]+)" height="([-\d.]+)">|<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)<\/word>/g)) {
    if (m[1]) pages.push({ size: [Number(m[1]), Number(m[2])], words: [] });
    else pages[pages.length - 1].words.push({ x: Number(m[3]), y: (Number(m[4]) + Number(m[6])) / 2, text: unescape(m[7]) });
  }
  return pages;
}

// A page's words put back on the printer's grid: the printed page, 8.5
// inches wide and `length` lines of 1/6 inch, centred on the sheet and made
// smaller only when it does not fit, its 80 columns of 1/10 inch from a
// quarter inch in.
function grid(page, length) {
  const [w, h] = page.size, printed = [612, length * 12];
  const scale = Math.min(1, w / printed[0], h / printed[1]);
  const left = (w - printed[0] * scale) / 2 + 18 * scale, top = (h - printed[1] * scale) / 2;
  const rows = [];
  for (const word of page.words) {
    const row = Math.floor((word.y - top) / (12 * scale)), column = Math.round((word.x - left) / (7.2 * scale));
    const chars = [...(rows[row] || '')];
    while (chars.length < column) chars.push(' ');
    [...word.text].forEach((c, k) => { chars[column + k] = c; });
    rows[row] = chars.join('');
  }
  return Array.from(rows, (r) => (r || '').trimEnd());
}

const setWindow = (page, width, height, mobile) =>
  page.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: mobile ? 3 : 1, mobile });

async function shoot(page, name) {
  if (!outDir) return;
  const shot = await page.send('Page.captureScreenshot', { format: 'png' });
  fs.writeFileSync(path.join(outDir, name), Buffer.from(shot.data, 'base64'));
}

// --- the cases -------------------------------------------------------------

const cases = {
  async guide(browser, page) {
    fs.mkdirSync(path.join(work, 'downloads'));
    await browser.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: path.join(work, 'downloads') });
    startTerminal(folio, 25, [], { FOLIO_PRINTER: path.join(work, 'printer.prn') });
    // Every request the page makes: the page itself and nothing else (its
    // downloads come from memory and are no requests of the page).
    const requests = [];
    await page.send('Network.enable');
    browser.listen((m) => { if (m.method === 'Network.requestWillBeSent') requests.push(m.params.request.url); });
    // Whatever the console is told while the page loads (its policy's own
    // refusals included: the favicon, a style or a script it would block).
    const told = [];
    await page.send('Log.enable');
    browser.listen((m) => {
      if (m.sessionId === page.sessionId && m.method === 'Log.entryAdded' && m.params.entry.level !== 'verbose')
        told.push(m.params.entry.level + ': ' + m.params.entry.text);
      if (m.sessionId === page.sessionId && m.method === 'Runtime.consoleAPICalled' && m.params.type !== 'debug')
        told.push(m.params.type + ': ' + m.params.args.map((a) => a.value).join(' '));
    });
    await openFolio(browser, page, pagePath);
    await sameAsTerminal(page, 'first page');
    await new Promise((r) => setTimeout(r, 300));  // a favicon is asked for after the load
    check(told.length === 0, 'the console is told nothing while the page loads: ' + told.join('; '));
    check((await page.evaluate("fetch('data:text/plain,x').then(() => 'fetched', () => 'refused')")) === 'refused',
      'the page\'s policy refuses a fetch');
    await steps(page, ['PgDn', 'F1', 'Space', 'F', 'printer', 'Enter'], 'guide');
    if (outDir) {
      const shot = await page.send('Page.captureScreenshot', { format: 'png' });
      fs.writeFileSync(path.join(outDir, 'folio-page.png'), Buffer.from(shot.data, 'base64'));
    }
    await steps(page, ['End', 'Home', 'Alt+2', 'Alt+0', '3', 'Ctrl+PgDn', 'Ctrl+PgUp'], 'guide');
    // The buttons: what the browser keeps for itself.
    for (const [label, key] of [['Alt+4', 'Alt+4'], ['Alt+0 Menu', 'Alt+0'], ['Ctrl+PgDn', 'Ctrl+PgDn'], ['F1 Help', 'F1']]) {
      await clickButton(page, label);
      sendTerminal(key);
      await sameAsTerminal(page, 'the button ' + label);
    }
    await steps(page, ['Esc', 'Home'], 'guide');
    // A swipe up pages on, a swipe down back.
    await swipe(page, 0.7, 0.2);
    sendTerminal('PgDn');
    await sameAsTerminal(page, 'a swipe up');
    await swipe(page, 0.2, 0.7);
    sendTerminal('PgUp');
    await sameAsTerminal(page, 'a swipe down');
    // A tap on the lower half pages on, on the upper half back.
    await swipe(page, 0.8, 0.8);
    sendTerminal('PgDn');
    await sameAsTerminal(page, 'a tap on the lower half');
    await swipe(page, 0.2, 0.2);
    sendTerminal('PgUp');
    await sameAsTerminal(page, 'a tap on the upper half');
    // A saved file comes down under the typed name, as the terminal writes it.
    await steps(page, ['p', 'f', 's', 'n', 'NOTES.TXT', 'Enter'], 'saving');
    const saved = await downloaded(browser, 'NOTES.TXT');
    const written = fs.existsSync(path.join(work, 'NOTES.TXT')) ? fs.readFileSync(path.join(work, 'NOTES.TXT')) : null;
    check(saved && written && saved.equals(written), 'the saved file NOTES.TXT comes down as the terminal writes it');
    // Saved once, the name exists: the reader asks before it writes again.
    await steps(page, ['p', 'f', 's', 'n', 'NOTES.TXT', 'Enter', 'n'], 'saving again');
    // A print job comes down as the stream the terminal's printer gets.
    await steps(page, ['p', 'p', 's', 'y'], 'printing');
    const printed = await downloaded(browser, 'printout.prn');
    const stream = fs.existsSync(path.join(work, 'printer.prn')) ? fs.readFileSync(path.join(work, 'printer.prn')) : null;
    check(printed && stream && printed.equals(stream), 'the print job comes down as the printer stream');
    // Esc ends the reader; any key starts it again.
    await press(page, 'Esc');
    await page.evaluate('folioIdle()');
    check((await pageLine(page)) === 'Folio has ended. Press any key to start it again.', 'Esc shows the end line');
    const blank = (await pageRows(page)).every((r) => r === '');
    check(blank, 'the screen is blank once the reader has ended');
    stopTerminal();
    startTerminal(folio, 25);
    await press(page, 'Space');
    await sameAsTerminal(page, 'started again');
    check((await pageLine(page)) === '', 'the end line goes when the reader starts again');
    const elsewhere = requests.filter((u) => u !== 'file://' + path.resolve(pagePath) && !u.startsWith('blob:'));
    check(requests.length >= 1 && elsewhere.length === 0, 'the page loaded nothing but itself: ' + elsewhere.join(' '));
  },

  async bound(browser, page) {
    const boundPage = path.join(work, 'sample.html'), boundReader = path.join(work, 'sample');
    execFileSync(bind, ['--html', sample, '-o', boundPage]);
    execFileSync(bind, [sample, '-o', boundReader]);
    const title = /<title>([^<]*)<\/title>/.exec(fs.readFileSync(boundPage, 'utf8'))[1];
    check(title === 'Fish &amp; Chips: a &lt;small&gt; sample', 'the bound page has the manuscript title, escaped: ' + title);
    startTerminal(boundReader, 25);
    await openFolio(browser, page, boundPage);
    await sameAsTerminal(page, 'bound: first page');
    await steps(page, ['PgDn', 'Alt+1', 'Alt+0', '2', 'End', 'Home', 'F1', 'Esc', 'F', 'chips', 'Enter', 'R'], 'bound');
  },

  async settings(browser, page) {
    startTerminal(folio, 25, ['7']);
    await openFolio(browser, page, pagePath, '?colour=7');
    await sameAsTerminal(page, '?colour=7');
    const looks = await page.evaluate("document.querySelector('#screen > div:nth-child(2) span').className");
    check(looks === 'f11 b0', '?colour=7: yellow text on black, shows ' + looks);
    stopTerminal();
    startTerminal(folio, 50, [], { FOLIO_ROWS: '50' });
    await openFolio(browser, page, pagePath, '?rows=50');
    await sameAsTerminal(page, '?rows=50');
    await steps(page, ['PgDn', 'F1'], '?rows=50');
    stopTerminal();
    startTerminal(folio, 25, [], { FOLIO_ADAPTER: 'mda' });
    await openFolio(browser, page, pagePath, '?adapter=mda');
    await sameAsTerminal(page, '?adapter=mda');
    stopTerminal();
    // The screen scales to the window: on a phone's width all 80 columns fit.
    await page.send('Emulation.setDeviceMetricsOverride', { width: 390, height: 740, deviceScaleFactor: 2, mobile: true });
    await openFolio(browser, page, pagePath, '?view=screen');
    await page.evaluate('folioIdle()');
    const width = await page.evaluate("document.getElementById('screen').getBoundingClientRect().right");
    check(width > 300 && width <= 390, 'the screen fits a window 390 pixels wide: ' + width);
    await page.send('Emulation.clearDeviceMetricsOverride');
    // A bad colour number: the reader's own message, then the end line.
    await openFolio(browser, page, pagePath, '?colour=19');
    const rows = await pageRows(page);
    check(rows.some((r) => r.trim() === 'Valid colours 0..18'), '?colour=19 shows the reader\'s message');
    check((await pageLine(page)).startsWith('Folio has ended'), '?colour=19 ends the reader');
    for (const [query, want] of [['?rows=20', 'rows='], ['?adapter=tandy', 'adapter='], ['?paper=legal', 'paper=']]) {
      await openFolio(browser, page, pagePath, query);
      await sleep(100);
      check((await pageLine(page)).startsWith(want), query + ' names the bad parameter');
    }
  },

  // Printing through the browser: the whole guide printed in the page,
  // then the browser's own printing to PDF, read back by poppler: every
  // page, line by line, as the printer stream has it, on each paper.
  async print(browser, page) {
    const glyphs = [];
    for (const paper of ['letter', 'a4']) {
      const downloads = path.join(work, 'downloads-' + paper);
      fs.mkdirSync(downloads);
      await browser.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
      await openFolio(browser, page, pagePath, '?paper=' + paper);
      await page.evaluate('folioIdle()');
      if (!glyphs.length) glyphs.push(...await page.evaluate('folioGlyphs'));
      await page.evaluate('window.folioPrints = 0; window.print = () => { window.folioPrints += 1; }');
      check(await page.evaluate("document.getElementById('print').hidden"), paper + ': no print button before a job');
      for (const k of ['p', 'p', 'w', 'Enter', 'n', 'y']) await press(page, k);
      await page.evaluate('folioIdle()');
      const file = path.join(downloads, 'printout.prn');
      for (let i = 0; i < 100 && !fs.existsSync(file); ++i) await sleep(50);
      await sleep(100);
      check(fs.existsSync(file), paper + ': the print job still comes down as printout.prn');
      if (!fs.existsSync(file)) continue;
      for (let i = 0; i < 100 && (await page.evaluate('window.folioPrints')) === 0; ++i) await sleep(20);
      check((await page.evaluate('window.folioPrints')) === 1, paper + ': the page calls the browser\'s print once');
      await clickButton(page, 'Print');
      check((await page.evaluate('window.folioPrints')) === 2, paper + ': the print button prints the job again');
      const { data } = await page.send('Page.printToPDF', { preferCSSPageSize: true, printBackground: true });
      const pdf = path.join(work, 'printout-' + paper + '.pdf');
      fs.writeFileSync(pdf, Buffer.from(data, 'base64'));
      const want = streamPages(fs.readFileSync(file), glyphs);
      const got = pdfPages(pdf);
      check(got.length === want.length, `${paper}: ${got.length} pages printed, the stream has ${want.length}`);
      for (let p = 0; p < Math.min(got.length, want.length); ++p) {
        const sheet = got[p].size;
        const size = paper === 'a4' ? [595.3, 841.9] : [612, 792];
        check(Math.abs(sheet[0] - size[0]) < 2 && Math.abs(sheet[1] - size[1]) < 2,
          `${paper}: page ${p + 1} is ${sheet[0]} x ${sheet[1]} points`);
        const lines = grid(got[p], want[p].length);
        const same = lines.join('\n') === want[p].lines.join('\n');
        check(same, `${paper}: page ${p + 1} as the stream has it`);
        if (!same) {
          for (let r = 0; r < Math.max(lines.length, want[p].lines.length); ++r) {
            if (lines[r] !== want[p].lines[r]) console.error(`  line ${r + 1}\n    pdf:    ${lines[r]}\n    stream: ${want[p].lines[r]}`);
          }
        }
      }
      const fonts = execFileSync('pdffonts', [pdf], { encoding: 'utf8' });
      for (const face of ['DejaVuSansMono-Bold', 'DejaVuSansMono-Oblique', 'DejaVuSansMono ']) {
        check(fonts.includes(face), `${paper}: the printout uses ${face.trim()}`);
      }
      if (outDir && paper === 'letter') {
        execFileSync('pdftoppm', ['-f', '1', '-l', '1', '-r', '72', '-png', '-singlefile', pdf, path.join(outDir, 'folio-printout')]);
      }
    }
  },

  async document(browser, page) {
    startTerminal(folio, 25);
    const rowsOf = () => terminalRows().slice(0, 25);
    const squash = (t) => t.replace(/\s+/g, ' ').trim();
    // A phone: the document view, body text of 16 pixels or more, nothing
    // wider than the window.
    await setWindow(page, 390, 844, true);
    await openFolio(browser, page, pagePath);
    await page.evaluate('folioIdle()');
    const phone = await page.evaluate(`({ view: document.documentElement.className,
      screen: getComputedStyle(document.getElementById('pc')).display,
      font: Math.min(...[...document.querySelectorAll('#doc p, #doc li')].map((e) => parseFloat(getComputedStyle(e).fontSize))),
      wide: document.documentElement.scrollWidth })`);
    check(/document-view/.test(phone.view) && phone.screen === 'none', 'a phone starts in the document view: ' + JSON.stringify(phone));
    check(phone.font >= 16, 'the body text is 16 pixels or more on a phone: ' + phone.font);
    check(phone.wide <= 390, 'the document is no wider than the phone: ' + phone.wide);
    await shoot(page, 'folio-document-phone.png');
    // Its headings and links, in the accessibility tree: every contents
    // entry of the guide's first page a link in a list, and the line each
    // leads to in the terminal reader a heading.
    const { nodes } = await page.send('Accessibility.getFullAXTree');
    const named = (role) => nodes.filter((n) => n.role && n.role.value === role).map((n) => squash(n.name ? n.name.value : ''));
    const headings = named('heading'), links = named('link'), items = named('listitem').length;
    check(headings.includes(squash((await page.evaluate('document.title')).replace(/&amp;/g, '&'))), 'the title is a heading');
    const entries = rowsOf().filter((r) => /^ +[1-9]  /.test(r));
    check(entries.length === 9 && items >= 9, 'the guide\'s contents has nine entries, a list of ' + items);
    for (const entry of entries) {
      check(links.includes(squash(entry)), 'the contents entry is a link: ' + squash(entry));
      sendTerminal(entry.trim()[0]);
      await sleep(150);
      const section = squash(rowsOf()[1]);
      check(headings.includes(section), 'the section it leads to is a heading: ' + section);
      sendTerminal('Home');
      await sleep(100);
    }
    // A link moves the document to its section, and Back returns.
    const before = await page.evaluate('scrollY');
    await click(page, "[...document.querySelectorAll('#doc a')][3]");
    await sleep(300);
    const followed = await page.evaluate(`(() => { const id = location.hash.slice(1), h = document.getElementById(id);
      return { id, top: h && h.getBoundingClientRect().top, bar: document.getElementById('bar').getBoundingClientRect().bottom,
        text: h && h.textContent }; })()`);
    check(followed.text && Math.abs(followed.top - followed.bar) < 3,
      'a contents link puts its section at the top: ' + JSON.stringify(followed));
    await page.evaluate('history.back()');
    await sleep(300);
    check((await page.evaluate('scrollY')) === before && (await page.evaluate('location.hash')) === '',
      'Back returns to the contents');

    // Switching keeps the place, on a desktop's window: the screen's top
    // line (its bottom line less 22, from the terminal's status row) opens at
    // the top of the document, and a line at the top of the document opens
    // on the screen's top row, reached with the reader's own moves.
    await setWindow(page, 1000, 700, false);
    await openFolio(browser, page, pagePath);
    await page.evaluate('folioIdle()');
    check(/screen-view/.test(await page.evaluate('document.documentElement.className')), 'a desktop window starts on the screen');
    await shoot(page, 'folio-screen-desktop.png');
    const bottomLine = () => Number(rowsOf()[24].trim().split(/\s+/).pop());
    sendTerminal('End');
    await sleep(150);
    const lastLine = bottomLine();
    sendTerminal('Home');
    const lineAtTop = (n) => page.evaluate(`(() => { const e = document.querySelector('[data-l="${n}"]');
      const bar = document.getElementById('bar').getBoundingClientRect().bottom;
      const n0 = Number(e.dataset.l), r = e.getBoundingClientRect();
      return { top: r.top + (${n} - n0) * r.height / Number(e.dataset.n || 1) - bar, text: e.dataset.n ? '' : e.textContent }; })()`);
    for (const keys of [[], ['PgDn'], ['PgDn', 'PgDn', 'Down', 'Down', 'Down'], ['Alt+4'], ['Alt+7', 'Up'], ['End']]) {
      await steps(page, keys, 'screen to document');
      const top = bottomLine() - 22, row = squash(rowsOf()[1]);
      await clickButton(page, 'Document');
      await sleep(100);
      // Line 1 opens the document at its very top, with the title.
      const at = top === 1 ? { top: await page.evaluate('scrollY'), text: '' } : await lineAtTop(top);
      check(Math.abs(at.top) < 3 && squash(at.text) === row,
        `after ${keys.join(' ') || 'the start'} line ${top} is at the top of the document: ` + JSON.stringify(at) + ' / ' + row);
      if (keys.length === 5) await shoot(page, 'folio-document-desktop.png');
      await clickButton(page, 'Screen');
      await sameAsTerminal(page, 'back on the screen after ' + (keys.join(' ') || 'the start'));
    }
    const lastTop = lastLine - 22;
    for (const line of [1, 2, 30, 100, 177, lastTop - 1, lastTop]) {
      await clickButton(page, 'Document');
      await page.evaluate(`scrollTo(0, scrollY + document.querySelector('[data-l="${line}"]').getBoundingClientRect().top -
        document.getElementById('bar').getBoundingClientRect().bottom)`);
      await sleep(100);
      const text = squash((await lineAtTop(line)).text);
      await clickButton(page, 'Screen');
      for (const k of ['Home', ...Array(Math.floor((line - 1) / 22)).fill('PgDn'), ...Array((line - 1) % 22).fill('Down')]) sendTerminal(k);
      const rows = await sameAsTerminal(page, `line ${line} from the top of the document to the screen's top row`);
      check(squash(rows[1]) === text, `the screen's top row shows line ${line}: ${rows[1]} / ${text}`);
    }
    // The browser's printing prints the document alone: its title and
    // sections, neither the screen nor the buttons.
    await clickButton(page, 'Document');
    const { data } = await page.send('Page.printToPDF', {});
    const pdf = path.join(work, 'document.pdf');
    fs.writeFileSync(pdf, Buffer.from(data, 'base64'));
    const printed = squash(execFileSync('pdftotext', [pdf, '-'], { encoding: 'utf8' }));
    const sections = headings.filter((h) => /^[1-9] /.test(h));
    check(sections.length === 9 && sections.every((h) => printed.includes(h)) && printed.includes(squash(rowsOf()[0])),
      'the document prints with its title and its nine sections');
    check(!/High contrast|Alt\+0 Menu|<F>ind/.test(printed), 'the document prints without the buttons and the screen');
    await clickButton(page, 'Screen');

    // The address chooses, and keeps the choice made; a line's address
    // opens the document there.
    const section = await page.evaluate("document.querySelectorAll('#doc h2')[5].id");
    await openFolio(browser, page, pagePath, '?view=document#' + section);
    await page.evaluate('folioIdle()');
    check(Math.abs((await lineAtTop(section.slice(1))).top) < 3, 'the address #' + section + ' opens the document there');
    await openFolio(browser, page, pagePath, '?view=document');
    await page.evaluate('folioIdle()');
    check(/document-view/.test(await page.evaluate('document.documentElement.className')), '?view=document on a desktop');
    await clickButton(page, 'Screen');
    check(/[?&]view=screen/.test(await page.evaluate('location.search')), 'the switch sets ?view=screen in the address');
    await setWindow(page, 390, 844, true);
    await openFolio(browser, page, pagePath, '?view=screen');
    await page.evaluate('folioIdle()');
    check(/screen-view/.test(await page.evaluate('document.documentElement.className')), '?view=screen on a phone');

    // The rule for blocks, headings and links, on a manuscript of one case
    // a block: what each line of it becomes in the document.
    const rules = path.join(work, 'rules.folio'), rulesPage = path.join(work, 'rules.html');
    fs.writeFileSync(rules, [
      '%title Rules', '{#top}The first line, which a reference names', 'Prose on two lines', 'reflows into one.', '',
      'Wait... a sentence', 'with three dots.', '', 'Two   columns   here', '', 'A rule', '----', '', '\tA tab keeps it', '',
      'Lines that', '  do not start', 'in one column', '', '  {b}A heading inside{/b}', '', '1{->top} Back to the top',
      '2{->top} And again', 'See the start{->top}', 'Bold {b}over', 'a line end{/b} and on.', '', '', '',
      'Boxes ═══ ░▒▓', ''].join('\n'));
    execFileSync(bind, ['--html', rules, '-o', rulesPage]);
    await openFolio(browser, page, rulesPage, '?view=document');
    await page.evaluate('folioIdle()');
    const shown = await page.evaluate(`Object.fromEntries([...document.querySelectorAll('#doc [data-l]')].map((e) => {
      const block = e.closest('p, pre, h1, h2, h3, li, div'), a = e.closest('a') || e.querySelector('a');
      return [e.dataset.l, block.nodeName + (e.dataset.n ? ' ' + e.dataset.n : '') +
        (a ? ' ' + a.getAttribute('href') + ' ' + a.textContent.trim() : '') +
        (e.querySelector('strong') ? ' strong ' + e.querySelector('strong').textContent : '')]; }))`);
    const want = { 1: 'H2', 2: 'P', 3: 'P', 4: 'DIV 1', 5: 'P', 6: 'P', 8: 'PRE', 10: 'PRE', 11: 'PRE', 13: 'PRE',
      15: 'PRE', 16: 'PRE', 17: 'PRE', 19: 'H3 strong A heading inside', 21: 'LI #L1 1 Back to the top',
      22: 'LI #L1 2 And again', 23: 'P #L1 See the start', 24: 'P strong over', 25: 'P strong a line end', 26: 'DIV 3',
      29: 'PRE' };
    for (const [line, what] of Object.entries(want)) check(shown[line] === what, `rules: line ${line} is ${shown[line]}, not ${what}`);
    check((await page.evaluate("document.querySelector('#L1') && document.querySelector('h1').textContent")) === 'Rules' &&
      (await page.evaluate("document.querySelector('[data-l=\"29\"]').textContent")) === 'Boxes ═══ ░▒▓',
      'rules: the title is the heading, the line a reference names has its id, code page 437 shows as Unicode');
  },

  async access(browser, page) {
    fs.mkdirSync(path.join(work, 'downloads'));
    await browser.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: path.join(work, 'downloads') });
    startTerminal(folio, 25);
    await setWindow(page, 1000, 700, false);
    await openFolio(browser, page, pagePath);
    await sameAsTerminal(page, 'first page');
    // Tab from the top of the page reaches every button, each with its
    // focus ring, and the screen between them, which takes the keys.
    await page.evaluate('document.activeElement.blur()');
    const buttons = await page.evaluate("[...document.querySelectorAll('button')].filter((b) => b.offsetParent).length");
    const reached = [];
    for (let i = 0; i < buttons + 3; ++i) {
      await page.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', key: 'Tab', code: 'Tab', windowsVirtualKeyCode: 9 });
      await page.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'Tab', code: 'Tab', windowsVirtualKeyCode: 9 });
      const f = await page.evaluate(`(() => { const e = document.activeElement, s = getComputedStyle(e);
        return { name: e.id === 'screen' ? 'screen' : e.textContent, button: e.tagName === 'BUTTON', ring: s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) >= 2 }; })()`);
      if (f.button) check(f.ring, 'the button ' + f.name + ' shows a focus ring');
      reached.push(f.button || f.name === 'screen' ? f.name : '?');
      if (f.button && f.name === 'Alt+1') await shoot(page, 'folio-focus-ring.png');
    }
    check(new Set(reached.filter((n) => n !== 'screen' && n !== '?')).size === buttons && reached.includes('screen'),
      'Tab reaches every button and the screen: ' + reached.join(', '));
    await click(page, "document.getElementById('screen')");
    await steps(page, ['PgDn'], 'the focused screen');
    // A button with the focus is pressed with Enter, which the reader
    // does not get.
    await page.evaluate("[...document.querySelectorAll('#keys button')].find((b) => b.textContent === 'Alt+2').focus()");
    await press(page, 'Enter');
    sendTerminal('Alt+2');
    await sameAsTerminal(page, 'Enter on the button Alt+2');

    // The live region gets the prompt and the message of a find that fails,
    // and nothing once the reader rests again.
    const said = () => page.evaluate("document.getElementById('said').textContent");
    await steps(page, ['F'], 'find');
    check((await said()).startsWith('Find:'), 'the live region has the prompt: ' + await said());
    await steps(page, ['zzqx'], 'find');
    for (const k of ['Enter']) { await press(page, k); sendTerminal(k); }
    let message = '';
    for (let i = 0; i < 40 && !message.includes('NOT FOUND'); ++i) { await sleep(50); message = await said(); }
    check(message === 'NOT FOUND', 'the live region says NOT FOUND: ' + message);
    await sameAsTerminal(page, 'the find has failed');
    check((await said()) === '', 'the live region is empty once the message has gone');

    // Saved under the name offered, OUTFILE, the file comes down as OUTFILE.
    await steps(page, ['p', 'f', 's', 'n', 'Enter'], 'saving OUTFILE');
    const saved = await downloaded(browser, 'OUTFILE');
    const written = fs.existsSync(path.join(work, 'OUTFILE')) ? fs.readFileSync(path.join(work, 'OUTFILE')) : null;
    check(saved && written && saved.equals(written), 'OUTFILE comes down as OUTFILE, as the terminal writes it: ' +
      fs.readdirSync(path.join(work, 'downloads')).join(' '));

    // Esc ends the reader; a key, or the button, starts it again with the
    // same line at the top (the terminal has not been told Esc).
    await steps(page, ['PgDn', 'PgDn', 'Down'], 'before Esc');
    for (const again of ['Space', 'the button']) {
      await press(page, 'Esc');
      await page.evaluate('folioIdle()');
      const offer = await page.evaluate("(() => { const a = document.getElementById('again'); return a.hidden ? '' : a.textContent; })()");
      const top = Number(terminalRows()[24].trim().split(/\s+/).pop()) - 22;
      check(offer === 'Start again at line ' + top, 'the end offers to start again at line ' + top + ': ' + offer);
      if (again === 'Space') await shoot(page, 'folio-ended.png');
      if (again === 'Space') await press(page, 'Space');
      else await click(page, "document.querySelector('#again button')");
      await sameAsTerminal(page, 'started again with ' + again);
    }

    // The contrast palette: every pair of colours the reader draws, in
    // every scheme and on the MDA, read from the page's own styles, passes
    // 4.5:1; the PC's own colours stay the default, where some do not.
    const pairs = () => page.evaluate(`(() => { const out = {};
      for (const s of document.querySelectorAll('#screen span')) {
        if (!s.textContent.trim()) continue;
        s.getAnimations().forEach((a) => a.cancel());
        const c = getComputedStyle(s);
        out[c.color + ' on ' + c.backgroundColor] = s.textContent.trim().slice(0, 24);
      }
      return out; })()`);
    const luminance = (rgb) => rgb.map((v) => (v /= 255) <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4)
      .reduce((l, v, i) => l + v * [0.2126, 0.7152, 0.0722][i], 0);
    const ratio = (pair) => {
      const [a, b] = pair.split(' on ').map((c) => luminance(c.match(/\d+/g).slice(0, 3).map(Number)));
      return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
    };
    const failing = (all) => Object.keys(all).filter((p) => ratio(p) < 4.5).map((p) => p + ' (' + all[p] + ', ' + ratio(p).toFixed(2) + ')');
    const drawn = async (query, keys) => {
      await openFolio(browser, page, pagePath, query);
      let all = await pairs();
      for (const k of keys) {
        await press(page, k);
        await page.evaluate('folioIdle()');
        all = { ...all, ...await pairs() };
      }
      return all;
    };
    // The dialogues' colours are the same in every scheme: a prompt and its
    // field, a hit, the help box, a message.
    const dialogues = ['F', ...'printer', 'Enter', 'F1', 'Space', 'F', ...'zzqx', 'Enter'];
    const pc = await drawn('?view=screen', dialogues);
    check(failing(pc).length > 0 && Object.keys(pc).some((p) => p.startsWith('rgb(255, 85, 85) on rgb(0, 0, 0)')),
      'the default is the PC\'s own colours, of which some pairs fall short: ' + failing(pc).join('; '));
    await clickButton(page, 'High contrast');
    const switched = await pairs();
    check(failing(switched).length === 0 && (await page.evaluate('location.search')).includes('palette=contrast'),
      'the High contrast button switches the palette: ' + failing(switched).join('; '));
    // The document's text on its black, in either palette.
    for (const query of ['?view=document', '?view=document&palette=contrast']) {
      await openFolio(browser, page, pagePath, query);
      await page.evaluate('folioIdle()');
      const colours = await page.evaluate(`[...new Set([...document.querySelectorAll('#doc *')].filter((e) => e.firstChild &&
        e.firstChild.nodeType === 3).map((e) => getComputedStyle(e).color + ' on ' + getComputedStyle(document.body).backgroundColor))]`);
      const bad = colours.filter((p) => ratio(p) < 4.5);
      check(colours.length >= 3 && bad.length === 0, query + ': the document\'s text passes 4.5:1: ' + bad.join('; '));
    }
    for (const [query, keys] of [['?view=screen&palette=contrast', dialogues], ['?view=screen&palette=contrast&adapter=mda', dialogues],
      ...Array.from({ length: 19 }, (_, n) => ['?view=screen&palette=contrast&colour=' + n, ['PgDn']])]) {
      const bad = failing(await drawn(query, keys));
      check(bad.length === 0, query + ': every pair passes 4.5:1: ' + bad.join('; '));
    }
  },

  // Start and key times: printed for the closing note and the benchmarks.
  async times(browser, page) {
    const starts = [];
    for (let i = 0; i < 5; ++i) {
      await openFolio(browser, page, pagePath);
      await page.evaluate('folioIdle()');
      starts.push(await page.evaluate('[folioTimes.scriptMs, folioTimes.startMs, folioTimes.compiledMs]'));
    }
    for (const k of ['PgDn', 'PgDn', 'PgDn', 'PgUp', 'End', 'Home', 'F1', 'Space', 'Alt+5', 'Alt+0', 'Down', 'Up']) {
      await press(page, k);
      await page.evaluate('folioIdle()');
    }
    const keys = await page.evaluate('folioTimes.keys');
    const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
    const size = fs.statSync(pagePath).size;
    const at = (k) => median(starts.map((s) => s[k])).toFixed(1);
    console.log(`page ${size} bytes; first page ${at(1)} ms after navigation (median of 5: the program inflated and ` +
      `started at ${at(0)} ms, the module, inflated and compiled meanwhile, ready at ${at(2)} ms, ` +
      `run to its first wait and shown ${median(starts.map((s) => s[1] - s[2])).toFixed(1)} ms after); ` +
      `key to idle: median ${median(keys).toFixed(1)} ms, max ${Math.max(...keys).toFixed(1)} ms over ${keys.length} keys`);
    checks += 1;
  },
};

(async () => {
  const browser = await launch(chromium);
  try {
    const page = await openPage(browser);
    await cases[caseName](browser, page);
  } catch (e) {
    failures += 1;
    console.error('FAIL: ' + (e.stack || e));
  } finally {
    stopTerminal();
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(`${checks - Math.min(failures, checks)} passed, ${failures} failed`);
  process.exit(failures ? 1 : 0);
})();
