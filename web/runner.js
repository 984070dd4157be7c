// The runner: starts the reader's module on a PC of the given adapter and
// rows, answers its imports, and hands control back and forth. It touches
// no page: what a browser must do (show the screen, queue keys, ring the
// bell, hand over print jobs and files) it asks of `host`, so that the
// tests run the very same code under node.
//
// The module waits for keys and delays through two imports that give
// control back to the browser: the build rewrote it so that calling either
// saves its call stack (unwinding out of folio_main) and calling folio_main
// again after asyncify_start_rewind puts the stack back and returns from the
// import as if it had waited.
//
// module: a compiled WebAssembly.Module; settings: adapter (pc::Adapter's
// number), rows, tail (the command tail's bytes). Gives the PC the page
// reads, whose start() runs the reader until it first gives control back.
//
// host: takeKey() -> key event or -1; waiting(timeoutMs, resume) and
// sleeping(ms, resume) -> true to go on at once, else call resume() later;
// bell(); exists(name); printed(bytes) at the end of each print job;
// saved(name, bytes) when a file is closed; ended(code); and, where a test
// plays a printer that is not always ready, printerStatus() -> the int 17h
// status.
async function folioRunner(module, settings, host) {
  'use strict';
  const ended = { ended: true };  // thrown through the module by exit
  let exports = null, memory = null, area = 0, rewinding = false, next = null;
  let printJob = null;
  const fileJobs = new Map();
  let nextJob = 0;

  const bytes = (at, count) => new Uint8Array(memory.buffer, at, count).slice();

  // The stack save area: its first two words are where the saved frames
  // start and end.
  function unwind(then) {
    const view = new DataView(memory.buffer);
    view.setInt32(area, area + 8, true);
    view.setInt32(area + 4, area + exports.folio_suspend_size(), true);
    exports.asyncify_start_unwind(area);
    next = then;
  }

  // An import that gives control back: on the way out it starts the unwind;
  // on the way back in (the rewind reaching it again) it ends the rewind
  // and returns to the module.
  function giveBack(ask) {
    if (rewinding) {
      exports.asyncify_stop_rewind();
      rewinding = false;
      return;
    }
    unwind(ask);
  }

  const env = {
    wait_input: (timeoutMs) => giveBack(() => host.waiting(timeoutMs, resume)),
    sleep_ms: (ms) => giveBack(() => host.sleeping(ms, resume)),
    take_key: () => host.takeKey(),
    bell: () => host.bell(),
    // Ready and selected unless the host says otherwise: the stream goes to the page.
    printer_status: () => (host.printerStatus ? host.printerStatus() : 0x90),
    printer_open: () => { printJob = []; return 1; },
    printer_write: (at, count) => { if (printJob) printJob.push(bytes(at, count)); return printJob ? 1 : 0; },
    printer_close: () => { const job = printJob; printJob = null; if (job) host.printed(join(job)); return 1; },
    file_exists: (at, length) => (host.exists(bytes(at, length)) ? 1 : 0),
    file_create: (at, length) => { const id = nextJob++; fileJobs.set(id, { name: bytes(at, length), parts: [] }); return id; },
    file_write: (id, at, count) => { const job = fileJobs.get(id); if (job) job.parts.push(bytes(at, count)); return job ? 1 : 0; },
    file_close: (id) => {
      const job = fileJobs.get(id);
      if (!job) return 0;
      fileJobs.delete(id);
      host.saved(job.name, join(job.parts));
      return 1;
    },
    exit: (code) => { host.ended(code); throw ended; },
  };

  function join(parts) {
    const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const p of parts) { out.set(p, at); at += p.length; }
    return out;
  }

  // Runs the module until it gives control back; then asks the host, and
  // goes on at once for as long as the host says so.
  function run() {
    for (;;) {
      try {
        exports.folio_main(settings.adapter, settings.rows, settings.tail.length);
      } catch (e) {
        if (e === ended) return;
        throw e;
      }
      exports.asyncify_stop_unwind();
      const ask = next;
      next = null;
      if (!ask()) return;
      exports.asyncify_start_rewind(area);
      rewinding = true;
    }
  }

  function resume() {
    exports.asyncify_start_rewind(area);
    rewinding = true;
    run();
  }

  const instance = await WebAssembly.instantiate(module, { env });
  exports = instance.exports;
  memory = exports.memory;
  area = exports.folio_suspend_area();
  new Uint8Array(memory.buffer, exports.folio_tail(), 127).set(settings.tail.subarray(0, 127));

  // What the page reads of the PC between turns.
  const pc = {
    video: () => new Uint8Array(memory.buffer, exports.folio_video(), 32768),
    rows: () => exports.folio_rows(),
    mode: () => exports.folio_mode(),
    adapter: () => exports.folio_adapter(),
    blink: () => exports.folio_blink() !== 0,
    cursor: () => {
      const c = exports.folio_cursor();
      return { shown: (c >> 24 & 1) === 1, row: c >> 16 & 0xFF, column: c >> 8 & 0xFF, start: c >> 4 & 0xF, end: c & 0xF };
    },
    cursorShape: () => exports.folio_cursor_shape(),
    look: (attr) => exports.folio_look(attr),
    emptyPolls: () => exports.folio_empty_polls(),
    jobBytes: () => (printJob ? printJob.reduce((n, p) => n + p.length, 0) : 0),  // the open print job's so far
    // The line on the top row; bit 16, while the reader waits for a key:
    // it waits in its main loop.
    view: () => exports.folio_view(),
    // The manuscript's text as the reader carries it: positions 1 up to
    // its length, the blanks after it left out.
    manuscript: () => {
      const at = exports.folio_manuscript();
      const length = Math.min(new DataView(memory.buffer).getUint16(at + 16, true), 20000);
      return new Uint8Array(memory.buffer, at + 18, Math.max(length - 1, 0)).slice();
    },
    start: run,
  };
  return pc;
}

