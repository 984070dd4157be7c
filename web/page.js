// The page: shows the PC's screen as text, turns the browser's keys, the
// buttons and touches into PC keys, hands print jobs and files over as
// downloads, and starts the reader again after it has ended. A print job
// also becomes a printout the browser prints (print.js). The settings come
// from the address: ?colour=N is the reader's command line, ?adapter= and
// ?rows= the PC's, ?paper= the printout's sheets.
function folioPage() {
  'use strict';
  const adapters = ['mda', 'cga', 'ega', 'mcga', 'vga'];
  const text = {
    ended: 'Folio has ended. Press any key to start it again.',
    badAdapter: 'adapter= must be one of mda, cga, ega, mcga, vga (default vga)',
    badRows: 'rows= must be a number of rows from 25 to 100 (default 25)',
    badPaper: 'paper= must be letter or a4 (default letter)',
    noWasm: 'This browser cannot run the reader, which needs WebAssembly and DecompressionStream.',
  };
  // Event kinds, as web/imports.hpp numbers them.
  const keyCharacter = 1 << 16, keyPad = 2 << 16, keyAlt = 3 << 16, keyBreak = 4 << 16;
  // pc::PadKey's order, up to F10: F11 and F12 stay the browser's (full
  // screen, its tools), as the reader has no use for them.
  const pads = ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown',
    'Insert', 'Delete', 'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10'];
  const padPageUp = 6, padPageDown = 7;
  const controls = { Escape: 27, Enter: 13, Backspace: 8, Tab: 9 };
  const lineHeight = 1.2;

  const screenEl = document.getElementById('screen');
  const cursorEl = document.getElementById('cursor');
  const lineEl = document.getElementById('line');
  const byteOf = new Map(folioGlyphs.map((g, b) => [g, b]).reverse());
  byteOf.set(0x20, 0x20);

  const times = { scriptMs: performance.now(), startMs: -1, keys: [] };
  window.folioTimes = times;
  const state = { idle: false, ended: false, exitCode: -1, runs: 0 };
  window.folioState = state;

  let pc = null, compiled = null, settings = null;
  let queue = [], waitingResume = null, keyAt = -1, idleWaiters = [];
  let rowsShown = [], rowEls = [], looks = new Int32Array(256), lookKey = -1;
  let fontPx = 16, charWidth = 0.6;
  const savedNames = new Set();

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

  function render() {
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
    const spare = document.getElementById('keys').offsetHeight + lineEl.offsetHeight + 24;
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
    queue.push(event);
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

  function onKeyDown(e) {
    if (e.isComposing) return;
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

  function download(name, bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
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
      render();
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
      download('printout.prn', bytes, 'application/octet-stream');
      printout(bytes);
    },
    saved(name, bytes) {
      savedNames.add(nameOf(name));
      download(nameOf(name), bytes, 'text/plain');
    },
    ended(code) {
      render();
      state.ended = true;
      state.exitCode = code;
      state.idle = true;
      lineEl.textContent = text.ended;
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

  async function start() {
    state.ended = false;
    state.idle = false;
    state.runs += 1;
    queue = [];
    waitingResume = null;
    lineEl.textContent = '';
    lookKey = -1;
    rowsShown = [];
    pc = await folioRunner(compiled, settings, host);
    pc.start();
  }

  async function boot() {
    settings = readSettings();
    if (settings.error) {
      lineEl.textContent = settings.error;
      return;
    }
    if (typeof WebAssembly !== 'object' || typeof DecompressionStream !== 'function') {
      lineEl.textContent = text.noWasm;
      return;
    }
    const base64 = document.getElementById('folio-module').textContent;
    compiled = await folioModule(base64, () => { times.decodedMs = performance.now(); });
    times.compiledMs = performance.now();
    document.addEventListener('keydown', onKeyDown);
    document.getElementById('keys').addEventListener('click', onButton);
    document.getElementById('keys').addEventListener('mousedown', (e) => e.preventDefault());
    screenEl.addEventListener('pointerdown', onPointerDown);
    screenEl.addEventListener('pointerup', onPointerUp);
    window.addEventListener('resize', fit);
    screenEl.focus({ preventScroll: true });
    await start();
  }

  boot();
}

if (typeof document !== 'undefined') folioPage();
