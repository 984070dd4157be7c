// The printout: a print job's stream as the pages a dot-matrix printer
// would have printed, and those pages as sheets the browser prints.
//
// folioPrintout is tools/print/printer_model.cpp, line for line, so that the page
// lays a job out as folio-print does (a test holds the two to the same
// pages, cell by cell): 80 columns at 10 an inch, 6 lines an inch, a page
// per form feed or per page length, bold (ESC E/F), italic (ESC 4/5) and
// underline (ESC - n), code page 437 glyphs, every other code skipped by its
// length. folioPrintView puts the pages on sheets of the paper asked for,
// each centred and made smaller only when it does not fit, as folio-print's
// --paper a4 and letter do.

// Printer codes not carried out, by the byte after ESC: how many bytes
// follow ([kind, count]); kinds: 0 fixed, 1 bit image (nL nH columns of a
// byte), 2 ESC * (m nL nH, columns of 1, 3 or 6 bytes by m), 3 ESC ^ (m nL
// nH, columns of 2 bytes), 4 tab stops (up to 32, closed by a NUL), 5 ESC (
// (a byte, nL nH, then that many bytes). Any other byte is no command.
const folioEscShapes = (() => {
  const t = new Map();
  const add = (bytes, kind, count) => { for (const c of bytes) t.set(c.charCodeAt(0), [kind, count]); };
  add('\x0e\x0f#0126789<=>GHMOPTg', 0, 0);
  add('\x19 !%/3+AIJNQRSUWaijklmpqrstwx', 0, 1);
  add('$\\?cef', 0, 2);
  add('X:', 0, 3);
  add('KLYZ', 1, 2);
  add('*', 2, 3);
  add('^', 3, 3);
  add('BD', 4, 0);
  add('b', 4, 1);
  add('(', 5, 3);
  return t;
})();

// Bytes in, pages out: { pages: [{ length, lines: [{ line, cells: [{ ch,
// style }] }] }], skipped, cutShort, tooManyPages }. ch is a Unicode code
// point, style bits 1 bold, 2 italic, 4 underline. Blank pages wait as
// counts until a page with ink follows; past 20,000 pages fed the stream is
// read no further.
function folioPrintout(s) {
  'use strict';
  const bold = 1, italic = 2, underline = 4, columns = 80, blank = 0x20, maxPages = 20000;
  const doc = { pages: [], skipped: 0, cutShort: false, tooManyPages: false };
  let length = 66, page = { length, lines: [] }, line = 0, column = 0, style = 0, at = 0, fed = 0;
  const blanks = [];  // [length, count] runs of blank pages, oldest first

  const hasInk = (c) => c.ch !== blank || (c.style & underline) !== 0;
  const pageHasInk = (p) => p.lines.some((l) => l.cells.some(hasInk));
  const has = (n) => s.length - at >= n;
  const skip = (n) => { if (!has(n)) { at = s.length; return false; } at += n; return true; };
  const skipped = (complete) => { doc.skipped += 1; if (!complete) doc.cutShort = true; };

  function endPage() {
    fed += 1;
    if (pageHasInk(page)) {
      for (const [n, count] of blanks.splice(0)) for (let k = 0; k < count; ++k) doc.pages.push({ length: n, lines: [] });
      doc.pages.push(page);
    } else if (blanks.length && blanks[blanks.length - 1][0] === page.length) {
      blanks[blanks.length - 1][1] += 1;
    } else {
      blanks.push([page.length, 1]);
    }
    page = { length, lines: [] };
    line = 0;
  }
  function lineFeed() {
    column = 0;
    if (++line >= page.length) endPage();
  }
  function cellAtHead() {
    const lines = page.lines;
    if (!lines.length || lines[lines.length - 1].line !== line) lines.push({ line, cells: [] });
    const cells = lines[lines.length - 1].cells;
    while (cells.length <= column) cells.push({ ch: blank, style: 0 });
    return cells[column];
  }
  // Ink adds up: the same character again is bold, an underscore under or
  // over a character underlines it, a blank adds only its underline.
  function strike(cell, ch) {
    const under = cell.style & underline;
    if (ch === blank) cell.style |= style & underline;
    else if (cell.ch === blank) Object.assign(cell, { ch, style: style | under });
    else if (ch === 0x5F) cell.style |= underline;
    else if (cell.ch === 0x5F) Object.assign(cell, { ch, style: style | underline });
    else if (cell.ch === ch) cell.style |= style | bold;
    else Object.assign(cell, { ch, style: style | under });
  }
  function printCharacter(b) {
    if (column >= columns) lineFeed();
    const ch = b === 0xFF ? blank : folioGlyphs[b];
    if (ch !== blank || (style & underline)) strike(cellAtHead(), ch);
    column += 1;
  }
  // ESC C: the current line becomes the top of a page of this length.
  function setPageLength(n) {
    length = n;
    if (!pageHasInk(page)) {
      page.lines = [];
      line = 0;
    } else if (line > 0) {
      endPage();
      return;
    }
    page.length = n;
  }
  function skipCommand(command) {
    const [kind, count] = folioEscShapes.get(command) || [-1, 0];
    if (kind < 0) return true;
    if (kind === 0) return skip(count);
    if (kind === 4) {
      if (!skip(count)) return false;
      for (let k = 0; k <= 32; ++k) {
        if (at >= s.length) return false;
        if (s[at++] === 0) return true;
      }
      return true;
    }
    if (!has(count)) return skip(count);
    let n = s[at + count - 2] + 256 * s[at + count - 1];
    if (kind === 2) n *= s[at] >= 64 ? 6 : s[at] >= 32 ? 3 : 1;
    if (kind === 3) n *= 2;
    return skip(count + n);
  }
  function pageLengthCommand() {
    if (at >= s.length) return skipped(false);
    const n = s[at++];
    if (n) return setPageLength(n);
    if (at >= s.length) return skipped(false);
    const inches = s[at++];
    if (inches >= 1 && inches <= 22) setPageLength(inches * 6);
    else skipped(true);
  }
  function escape() {
    if (at >= s.length) return skipped(false);
    const command = s[at++];
    switch (String.fromCharCode(command)) {
      case 'E': style |= bold; break;
      case 'F': style &= ~bold; break;
      case '4': style |= italic; break;
      case '5': style &= ~italic; break;
      case '-': {
        if (at >= s.length) return skipped(false);
        const n = s[at++];
        if (n === 1 || n === 0x31) style |= underline;
        else if (n === 0 || n === 0x30) style &= ~underline;
        else skipped(true);
        break;
      }
      case 'C': pageLengthCommand(); break;
      case '@': style = 0; setPageLength(66); break;
      default: skipped(skipCommand(command));
    }
  }
  function controlCode(b) {
    switch (b) {
      case 13: column = 0; break;
      case 10: lineFeed(); break;
      case 12: column = 0; endPage(); break;
      case 8: if (column > 0) column -= 1; break;
      case 9: { const next = (Math.floor(column / 8) + 1) * 8; if (next < columns) column = next; break; }
      case 27: escape(); break;
      case 0: break;
      default: skipped(true);
    }
  }

  while (at < s.length && fed <= maxPages) {
    const b = s[at++];
    if (b < 32 || b === 127) controlCode(b);
    else printCharacter(b);
  }
  if (pageHasInk(page)) endPage();
  doc.tooManyPages = fed > maxPages;
  if (!doc.pages.length) doc.pages.push({ length: blanks.length ? blanks[0][0] : page.length, lines: [] });
  return doc;
}

// The pages as sheets in `into`: paper 'a4' or 'letter', advance the width
// of one character of the print font at 1px. A sheet holds its page, 8.5
// inches wide and as long as its page length, centred and scaled down to
// fit; on it each run of inked cells in one style stands at its own column,
// so that no font's advance can move a word off its column.
function folioPrintView(doc, into, paper, advance) {
  'use strict';
  const px = 96, sheet = paper === 'a4' ? [210 / 25.4, 297 / 25.4] : [8.5, 11];
  const cell = px / 10, lineHeight = px / 6, left = (8.5 * px - 80 * cell) / 2;
  const frag = document.createDocumentFragment();
  for (const page of doc.pages) {
    const sheetEl = frag.appendChild(document.createElement('div'));
    sheetEl.className = 'sheet ' + paper;
    const paperEl = sheetEl.appendChild(document.createElement('div'));
    paperEl.className = 'paper';
    const w = 8.5 * px, h = page.length * lineHeight;
    const scale = Math.min(1, sheet[0] * px / w, sheet[1] * px / h);
    Object.assign(paperEl.style, {
      width: w + 'px', height: h + 'px', fontSize: cell / advance + 'px', lineHeight: lineHeight + 'px',
      left: (sheet[0] * px - w * scale) / 2 + 'px', top: (sheet[1] * px - h * scale) / 2 + 'px',
      transform: 'scale(' + scale + ')',
    });
    for (const l of page.lines) {
      const cells = l.cells, inked = (c) => c.ch !== 0x20 || (c.style & 4);
      for (let k = 0; k < cells.length;) {
        if (!inked(cells[k])) { k += 1; continue; }
        const st = cells[k].style;
        let end = k;
        while (end < cells.length && cells[end].style === st && inked(cells[end])) end += 1;
        const span = paperEl.appendChild(document.createElement('span'));
        span.className = (st & 1 ? 'b ' : '') + (st & 2 ? 'i ' : '') + (st & 4 ? 'u' : '');
        span.textContent = String.fromCodePoint(...cells.slice(k, end).map((c) => c.ch));
        span.style.left = left + k * cell + 'px';
        span.style.top = l.line * lineHeight + 'px';
        k = end;
      }
    }
  }
  into.replaceChildren(frag);
}
