// The page: shows the PC's screen as text, turns the browser's keys, the
// buttons and touches into PC keys, hands print jobs and files over as
// downloads, and starts the reader again after it has ended; or shows the
// same manuscript as a document (document.js), keeping the reader's place
// from one view to the other. A print job also becomes a printout the
// browser prints (print.js). The settings come from the address: ?colour=N
// is the reader's command line, ?adapter= and ?rows= the PC's, ?paper= the
// printout's sheets, ?view= and ?palette= the page's.
function folioPage() {
  'use strict';
  const adapters = ['mda', 'cga', 'ega', 'mcga', 'vga'];
  const text = {
    ended: 'Folio has ended. Press any key to start it again.',
    again: 'Start again at line ',
    badAdapter: 'adapter= must be one of mda, cga, ega, mcga, vga (default vga)',
    badRows: 'rows= must be a number of rows from 25 to 100 (default 25)',
    badPaper: 'paper= must be letter or a4 (default letter)',
    noWasm: folioNoWasm,  // the loader's, which says it where it cannot inflate this script
  };
  // Event kinds, as web/imports.hpp numbers them.
  const keyCharacter = 1 << 16, keyPad = 2 << 16, keyAlt = 3 << 16, keyBreak = 4 << 16;
  // pc::PadKey's order, up to F10: F11 and F12 stay the browser's (full
  // screen, its tools), as the reader has no use for them.
  const pads = ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown',
    'Insert', 'Delete', 'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10'];
  const padUp = 0, padDown = 1, padHome = 4, padEnd = 5, padPageUp = 6, padPageDown = 7;
  // Tab is left to the browser, to move between the buttons; the reader
  // has no use for it.
  const controls = { Escape: 27, Enter: 13, Backspace: 8 };
  // Windows narrower than this start in the document view: in them the
  // screen's 80 columns get a font of less than 13 pixels.
  const narrowPx = 640;
  const lineHeight = 1.2;

  const byId = (id) => document.getElementById(id);
  const screenEl = byId('screen');
  const cursorEl = byId('cursor');
  const lineEl = byId('line');
  const saidEl = byId('said');
  const againEl = byId('again');
  const root = document.documentElement;
  const byteOf = new Map(folioGlyphs.map((g, b) => [g, b]).reverse());
  byteOf.set(0x20, 0x20);

  const times = { scriptMs: performance.now(), startMs: -1, keys: [] };
  window.folioTimes = times;
  const state = { idle: false, ended: false, exitCode: -1, runs: 0, view: 'screen' };
  window.folioState = state;

  let pc = null, compiled = null, settings = null;
  let queue = [], waitingResume = null, keyAt = -1, idleWaiters = [];
  let rowsShown = [], rowEls = [], looks = new Int32Array(256), lookKey = -1;
  let fontPx = 16, charWidth = 0.6;
  const savedNames = new Set();
  let keptTop = 1, restRow = null;
  let docView = null, docPlace = null;

  // --- settings -------------------------------------------------------------

  function readSettings() {
    const q = new URLSearchParams(location.search);
    const adapterName = (q.get('adapter') || 'vga').toLowerCase();
    const adapter = adapters.indexOf(adapterName);
    if (adapter < 0) return { error: text.badAdapter };
    const rowsText = q.get('rows') || '25';
    const rows = /^[0-9]+$/.test(rowsText) ? Number(rowsText) : NaN;
    if (!(rows >= 25 && rows <= 100)) return { error: text.badRows };
    const paper = (q.get('paper') || 'letter').toLowerCase();
    if (paper !== 'letter' && paper !== 'a4') return { error: text.badPaper };
    // The command line, as DOS keeps it: code page 437 bytes.
    const tail = [];
    for (const c of q.get('colour') || '') tail.push(byteOf.get(c.codePointAt(0)) ?? 0x3F);
    return { adapter, rows, paper, tail: new Uint8Array(tail.slice(0, 127)) };
  }

  function setAddress(name, value) {
    const url = new URL(location.href);
    url.searchParams.set(name, value);
    history.replaceState(history.state, '', url);
  }

  // --- the screen -----------------------------------------------------------

  function lookOf(attr) {
    const key = pc.adapter() * 2 + (pc.blink() ? 1 : 0);
    if (key !== lookKey) {
      for (let a = 0; a < 256; ++a) looks[a] = pc.look(a);
      lookKey = key;
    }
    return looks[attr];
  }

  function className(look) {
    let c = 'f' + (look & 15) + ' b' + (look >> 4 & 15);
    if (look & 0x100) c += ' k';
    if (look & 0x200) c += ' u';
    if (look & 0x400) c += ' o';
    return c;
  }

  // One row: a span for each run of cells that look the same.
  function drawRow(el, cells) {
    const frag = document.createDocumentFragment();
    let run = '', runLook = -1;
    const flush = () => {
      if (!run) return;
      const span = document.createElement('span');
      span.className = className(runLook);
      span.textContent = run;
      frag.appendChild(span);
      run = '';
    };
    for (let c = 0; c < 80; ++c) {
      const look = lookOf(cells[2 * c + 1]);
      if (look !== runLook) { flush(); runLook = look; }
      run += String.fromCodePoint(folioGlyphs[cells[2 * c]]);
    }
    flush();
    el.replaceChildren(frag);
  }

  // keyWait: the reader waits for a key, not for the clock or a turn.
  function render(keyWait) {
    const rows = pc.rows(), video = pc.video();
    if (rowEls.length !== rows) {
      screenEl.replaceChildren();
      rowEls = [];
      rowsShown = [];
      for (let r = 0; r < rows; ++r) rowEls.push(screenEl.appendChild(document.createElement('div')));
      fit();
    }
    const key = pc.adapter() * 2 + (pc.blink() ? 1 : 0);
    const lookChanged = key !== lookKey;
    for (let r = 0; r < rows; ++r) {
      const cells = video.subarray(r * 160, r * 160 + 160);
      const old = rowsShown[r];
      if (!lookChanged && old && cells.every((b, i) => b === old[i])) continue;
      drawRow(rowEls[r], cells);
      rowsShown[r] = cells.slice();
    }
    drawCursor(video);
    say(video.subarray((rows - 1) * 160, rows * 160), keyWait && pc.view() >> 16);
  }

  // The status row to the live region: what a prompt, a question or a
  // message has written over the key bar, up to its last cell that differs
  // from the bar as the main loop left it; nothing while the reader rests.
  function say(row, resting) {
    if (resting) {
      restRow = row.slice();
      saidEl.textContent = '';
      return;
    }
    let end = restRow ? 160 : 0;
    while (end && row[end - 1] === restRow[end - 1] && row[end - 2] === restRow[end - 2]) end -= 2;
    let said = '';
    for (let i = 0; i < end; i += 2) said += String.fromCodePoint(folioGlyphs[row[i]]);
    said = said.trim().replace(/ +/g, ' ');
    if (saidEl.textContent !== said) saidEl.textContent = said;
  }

  // The PC's cursor, where and as it shows: a bar of its scan lines in the
  // colour of the cell's character.
  function drawCursor(video) {
    const c = pc.cursor();
    if (!c.shown || c.row >= rowEls.length || c.column >= 80) {
      cursorEl.style.display = 'none';
      return;
    }
    const cellH = fontPx * lineHeight, cellW = fontPx * charWidth;
    const first = Math.min(c.start, 7), last = Math.min(Math.max(c.end, first), 7);
    cursorEl.className = 'f' + (lookOf(video[c.row * 160 + c.column * 2 + 1]) & 15);
    cursorEl.style.display = 'block';
    cursorEl.style.left = c.column * cellW + 'px';
    cursorEl.style.top = c.row * cellH + first * cellH / 8 + 'px';
    cursorEl.style.width = cellW + 'px';
    cursorEl.style.height = (last - first + 1) * cellH / 8 + 'px';
  }

  // The largest font at which the whole screen and the keys fit the window.
  function fit() {
    const probe = document.createElement('span');
    probe.textContent = '\u2588'.repeat(40);
    probe.style.fontSize = '100px';
    screenEl.appendChild(probe);
    charWidth = probe.getBoundingClientRect().width / 40 / 100 || 0.6;
    probe.remove();
    const rows = Math.max(rowEls.length, 25);
    const spare = byId('keys').offsetHeight + byId('bar').offsetHeight +
      lineEl.offsetHeight + 24;
    const byWidth = (window.innerWidth - 8) / (80 * charWidth);
    const byHeight = (window.innerHeight - spare) / (rows * lineHeight);
    fontPx = Math.max(6, Math.floor(Math.min(byWidth, byHeight) * 4) / 4);
    screenEl.style.fontSize = fontPx + 'px';
    if (pc) drawCursor(pc.video());
  }

  // --- keys -----------------------------------------------------------------

  function queueKey(event) {
    if (state.ended) { start(); return; }
    if (queue.length >= 64) return;  // the PC's own buffer holds 15
    feed([event]);
  }

  function feed(events) {
    queue.push(...events);
    keyAt = performance.now();
    if (waitingResume) {
      const resume = waitingResume;
      waitingResume = null;
      state.idle = false;
      resume();
    }
  }

  const mods = (e) => (e.shiftKey ? 0x100 : 0) | (e.altKey ? 0x200 : 0) | (e.ctrlKey ? 0x400 : 0);

  // The key a keydown stands for, or -1 for one the browser keeps: Alt with
  // a key by its place on the keyboard (Alt+1 is the key 1 whatever it
  // types), the cursor block and function keys, the controls, and any
  // character the code page has.
  function keyOf(e) {
    const altGr = e.getModifierState && e.getModifierState('AltGraph');
    if (e.ctrlKey && (e.code === 'Pause' || e.key === 'Cancel')) return keyBreak;
    const pad = pads.indexOf(e.key);
    if (pad >= 0) return keyPad | pad | mods(e);
    if (e.altKey && !e.ctrlKey && !altGr) {
      let m = /^(?:Digit|Numpad)([0-9])$/.exec(e.code) || /^Key([A-Z])$/.exec(e.code);
      if (m) return keyAlt | m[1].toLowerCase().charCodeAt(0);
      if (e.code === 'Minus' || e.code === 'Equal') return keyAlt | (e.code === 'Minus' ? 0x2D : 0x3D);
      return -1;
    }
    if (e.key in controls && !e.ctrlKey && !e.altKey) return keyCharacter | controls[e.key];
    if ((e.ctrlKey || e.metaKey) && !altGr) return -1;
    const chars = [...e.key];
    if (chars.length !== 1) return -1;
    const b = byteOf.get(chars[0].codePointAt(0));
    return b === undefined || b < 0x20 ? -1 : keyCharacter | b;
  }

  // The reader's own moves from the line on its top row to line `top` there,
  // PgDn and Down on, PgUp and Up back, from Home or End where that is
  // shorter; none when it is not resting in its main loop.
  function moveTo(top) {
    const view = pc.view(), rows = pc.rows() - 2, step = rows - 1, at = view & 0xFFFF;
    if (!(view >> 16) || !state.idle || state.ended || at === top) return;
    const lastTop = Math.max(theDocument().lastLine - rows + 1, 1);
    const to = Math.min(Math.max(top, 1), lastTop);
    const path = (from, pages, lines, lead) => {
      const d = Math.abs(to - from), k = Math.floor(d / step);
      return [...lead, ...Array(k).fill(keyPad | pages), ...Array(d - k * step).fill(keyPad | lines)];
    };
    const on = (from, lead) => path(from, padPageDown, padDown, lead);
    const back = (from, lead) => path(from, padPageUp, padUp, lead);
    const ways = [on(1, [keyPad | padHome]), back(lastTop, [keyPad | padEnd])];
    if (at <= lastTop) ways.push(to >= at ? on(at, []) : back(at, []));
    const keys = ways.reduce((a, b) => (b.length < a.length ? b : a));
    if (keys.length) feed(keys);
  }

  function onKeyDown(e) {
    if (e.isComposing || state.view !== 'screen') return;
    // A button with the focus keeps the keys that press it.
    if (e.target.closest('button') && (e.key === 'Enter' || e.key === ' ')) return;
    if (state.ended) {
      if (['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock'].includes(e.key)) return;
      e.preventDefault();
      start();
      return;
    }
    const k = keyOf(e);
    if (k < 0) return;
    e.preventDefault();
    queueKey(k);
  }

  function onButton(e) {
    const b = e.target.closest('button');
    if (!b) return;
    e.preventDefault();
    const [kind, n] = b.dataset.key.split(' ');
    const value = Number(n);
    if (kind === 'print') { window.print(); return; }
    if (kind === 'pad') queueKey(keyPad | value);
    else if (kind === 'ctrl') queueKey(keyPad | value | 0x400);
    else if (kind === 'alt') queueKey(keyAlt | (0x30 + value));
    else queueKey(keyCharacter | value);
    screenEl.focus({ preventScroll: true });
  }

  // Touch: a swipe up is PgDn and a swipe down PgUp; a tap on the upper
  // half of the screen pages back, on the lower half on.
  let touchStart = null;
  function onPointerDown(e) {
    if (e.pointerType === 'touch') touchStart = { y: e.clientY, x: e.clientX, t: performance.now() };
  }
  function onPointerUp(e) {
    if (e.pointerType !== 'touch' || !touchStart) return;
    const dy = e.clientY - touchStart.y, dx = e.clientX - touchStart.x, dt = performance.now() - touchStart.t;
    touchStart = null;
    let pad = -1;
    if (Math.abs(dy) > 40 && Math.abs(dy) > Math.abs(dx)) pad = dy < 0 ? padPageDown : padPageUp;
    else if (Math.abs(dy) < 10 && Math.abs(dx) < 10 && dt < 400) {
      const box = screenEl.getBoundingClientRect();
      pad = e.clientY < box.top + box.height / 2 ? padPageUp : padPageDown;
    }
    if (pad >= 0) {
      e.preventDefault();
      queueKey(keyPad | pad);
    }
  }

  // --- what the reader hands over -------------------------------------------

  const nameOf = (bytes) => String.fromCodePoint(...Array.from(bytes, (b) => folioGlyphs[b]));

  // As bytes, of no type: a browser gives a text download without an
  // extension one of its own (OUTFILE would come down as OUTFILE.txt).
  function download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // The job as sheets of paper, then the browser's printing (to a printer,
  // or to PDF); the print button prints the latest job again.
  function printout(bytes) {
    const probe = document.body.appendChild(document.createElement('div'));
    probe.className = 'paper';
    probe.style.cssText = 'visibility: hidden; font-size: 100px';
    probe.textContent = 'M'.repeat(40);
    const advance = probe.getBoundingClientRect().width / 40 / 100 || 0.6;
    probe.remove();
    folioPrintView(folioPrintout(bytes), document.getElementById('printout'), settings.paper, advance);
    document.getElementById('print').hidden = false;
    setTimeout(() => window.print(), 0);
  }

  let audio = null;
  function bell() {
    try {
      audio = audio || new AudioContext();
      const tone = audio.createOscillator(), gain = audio.createGain();
      tone.frequency.value = 880;
      gain.gain.value = 0.08;
      tone.connect(gain).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.12);
    } catch (e) {
      // No sound on this browser: the reader shows its message all the same.
    }
  }

  const host = {
    takeKey: () => (queue.length ? queue.shift() : -1),
    waiting(timeoutMs, resume) {
      render(timeoutMs < 0);
      if (queue.length) return true;
      if (timeoutMs === 0) {
        turn(resume);
        return false;
      }
      waitingResume = resume;
      state.idle = true;
      if (times.startMs < 0) times.startMs = performance.now();
      if (keyAt >= 0) { times.keys.push(performance.now() - keyAt); keyAt = -1; }
      for (const w of idleWaiters.splice(0)) w();
      return false;
    },
    sleeping(ms, resume) {
      render();
      setTimeout(resume, ms);
      return false;
    },
    bell,
    exists: (name) => savedNames.has(nameOf(name)),
    printed(bytes) {
      download('printout.prn', bytes);
      printout(bytes);
    },
    saved(name, bytes) {
      savedNames.add(nameOf(name));
      download(nameOf(name), bytes);
    },
    ended(code) {
      render();
      state.ended = true;
      state.exitCode = code;
      state.idle = true;
      keptTop = pc.view() & 0xFFFF;
      lineEl.textContent = text.ended;
      againEl.firstChild.textContent = text.again + keptTop;
      againEl.hidden = false;
      for (const w of idleWaiters.splice(0)) w();
    },
  };

  // A turn of the browser between two stretches of work, without the
  // delay a timer has.
  const channel = new MessageChannel();
  let turnResume = null;
  channel.port1.onmessage = () => { const r = turnResume; turnResume = null; if (r) r(); };
  function turn(resume) {
    turnResume = resume;
    channel.port2.postMessage(0);
  }

  // Resolves once the reader waits for a key with none queued (or has ended).
  window.folioIdle = () => new Promise((done) => {
    if (state.idle && !queue.length) done();
    else idleWaiters.push(done);
  });

  // Starts the reader, again after an end with the line it had at the top.
  async function start() {
    state.ended = false;
    state.idle = false;
    state.runs += 1;
    queue = [];
    waitingResume = null;
    lineEl.textContent = '';
    againEl.hidden = true;
    lookKey = -1;
    rowsShown = [];
    restRow = null;
    pc = await folioRunner(compiled, settings, host);
    pc.start();
    moveTo(keptTop);
  }

  // --- the two views --------------------------------------------------------

  function theDocument() {
    if (!docView) {
      docView = folioDocument(pc.manuscript());
      document.body.appendChild(docView.doc);
    }
    return docView;
  }

  const barBottom = () => byId('bar').getBoundingClientRect().bottom;

  // Where line n starts in the window; a run of blank lines is shared out.
  function lineTop(n) {
    const el = docView.lineEls[n], box = el.getBoundingClientRect();
    const count = Number(el.dataset.n || 1);
    return box.top + (n - Number(el.dataset.l)) * box.height / count;
  }

  // The line at the top of the document: the first that starts at the bar
  // or below it, or the one last put there if the document has not moved.
  function documentTop() {
    if (docPlace && docPlace.y === scrollY) return docPlace.line;
    const y = barBottom() - 2;
    let low = 1, high = docView.lastLine;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (lineTop(mid) >= y) high = mid;
      else low = mid + 1;
    }
    return Math.max(low, 1);
  }

  function scrollToLine(n) {
    if (n <= 1) scrollTo(0, 0);
    else if (n <= docView.lastLine) scrollTo(0, scrollY + lineTop(n) - barBottom());
    docPlace = { line: n, y: scrollY };
  }

  // Shows one view with the place of the other: the document opens at the
  // line on the screen's top row, the screen moves that line to its top.
  function show(view, top = state.view === 'screen' ? pc.view() & 0xFFFF : documentTop()) {
    state.view = view;
    root.classList.toggle('screen-view', view === 'screen');
    root.classList.toggle('document-view', view === 'document');
    byId('to-screen').setAttribute('aria-pressed', view === 'screen');
    byId('to-document').setAttribute('aria-pressed', view === 'document');
    if (view === 'document') {
      theDocument();
      root.style.scrollPaddingTop = barBottom() + 'px';
      scrollToLine(top);
    } else {
      fit();
      moveTo(top);
      screenEl.focus({ preventScroll: true });
    }
  }

  function setPalette(contrast) {
    root.classList.toggle('contrast', contrast);
    byId('contrast').setAttribute('aria-pressed', contrast);
  }

  function onBar(e) {
    const b = e.target.closest('button');
    if (!b) return;
    if (b.id === 'contrast') {
      setPalette(!root.classList.contains('contrast'));
      setAddress('palette', root.classList.contains('contrast') ? 'contrast' : 'pc');
    } else if (b.id !== 'to-' + state.view) {
      show(b.id === 'to-screen' ? 'screen' : 'document');
      setAddress('view', state.view);
    }
    if (state.view === 'screen') screenEl.focus({ preventScroll: true });
  }

  async function boot() {
    const q = new URLSearchParams(location.search);
    setPalette(q.get('palette') === 'contrast');
    const view = ['screen', 'document'].includes(q.get('view')) ? q.get('view') : innerWidth < narrowPx ? 'document' : 'screen';
    settings = readSettings();
    const unable = typeof WebAssembly !== 'object' || typeof DecompressionStream !== 'function';
    const problem = settings.error || (unable && text.noWasm);
    state.view = problem ? 'screen' : view;
    root.classList.add(state.view + '-view');
    if (problem) {
      lineEl.textContent = problem;
      return;
    }
    // The loader has been compiling the module since the page was read.
    compiled = await window.folioLoading.module;
    times.compiledMs = performance.now();
    document.addEventListener('keydown', onKeyDown);
    byId('bar').addEventListener('click', onBar);
    againEl.addEventListener('click', () => { if (state.ended) start(); });
    byId('keys').addEventListener('click', onButton);
    byId('keys').addEventListener('mousedown', (e) => e.preventDefault());
    screenEl.addEventListener('pointerdown', onPointerDown);
    screenEl.addEventListener('pointerup', onPointerUp);
    window.addEventListener('resize', () => { if (state.view === 'screen') fit(); });
    screenEl.focus({ preventScroll: true });
    await start();
    const hash = /^#L([0-9]+)$/.exec(location.hash);
    show(view, hash ? Number(hash[1]) : 1);
  }

  boot();
}

if (typeof document !== 'undefined') folioPage();
