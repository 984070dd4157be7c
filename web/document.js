// The document view: the manuscript as a web page, made in the page from
// the bytes the reader carries and read by the rules the reader reads them
// by (the header line, line ends, tabs, style codes, markers), so that a
// phone reflows it and a screen reader finds its headings and links.
//
//   the header line's title       the page's heading, <h1>
//   a line that a marker names    a heading, <h2 id="L12"> for line 12: the
//                                 sections the contents entries and the
//                                 menu picks lead to
//   contents entries (a digit     a list of links, <ul>, each entry's whole
//   1..9, style codes, a marker)  line its link
//   any other marker              a link over the text behind it on its line
//                                 (at the line's end, over the text before it)
//   blank lines                   as many lines of space
//   a block: the lines between    a paragraph, its lines reflowed; or, where
//   those                         its columns carry meaning, a monospaced
//                                 block (<pre>) that keeps every line and
//                                 column: when one of its lines holds a tab,
//                                 a line or block drawing character (B0h..DFh),
//                                 three blanks in a row between two visible
//                                 characters, or four of one ASCII sign in a
//                                 row; or when its lines after the first do
//                                 not all start in the same column
//   a block of one line, all in   a heading inside a section, <h3>
//   one style
//   style codes 3, 6, 16          <u>, <strong>, <em>, until an off code, over
//                                 line ends as on the screen
//   every other byte              its code page 437 character
//
// Gives the document element, the last line's number, and for each body line
// the element that shows it (data-l its number; a run of blank lines is one
// element, data-n lines high).
function folioDocument(text) {
  'use strict';
  const lineEnd = 13, tab = 9, marker = 15;
  const styles = { 3: 'u', 6: 'strong', 16: 'em', 4: '', 5: '', 17: '' };
  const isDigit = (b) => b >= 48 && b <= 57;
  const make = (tag, parent) => parent.appendChild(document.createElement(tag));

  // The header line, and the body's lines as the reader indexes them; the
  // last byte of a text that ends without a line end is never shown.
  const header = text[0] === 35 || text[0] === 102 || text[0] === 112;
  const bodyStart = header ? text.indexOf(lineEnd) + 1 || text.length : 0;
  const lines = [];
  let from = bodyStart;
  for (let p = bodyStart; p < text.length; ++p) {
    if (text[p] === lineEnd) { lines.push(text.subarray(from, p)); from = p + 1; }
  }
  if (from < text.length) lines.push(text.subarray(from, text.length - 1));
  const lastLine = lines.length;

  // The line a marker at `at` names (its first five digits), or 0.
  function target(bytes, at) {
    let n = 0, digits = 0;
    for (let p = at + 1; isDigit(bytes[p]); ++p) if (digits++ < 5) n = n * 10 + bytes[p] - 48;
    return digits && n >= 1 && n <= lastLine ? n : 0;
  }
  const past = (bytes, at) => { while (isDigit(bytes[++at])); return at; };

  // What a line shows: its indentation in columns, whether it shows
  // nothing, whether all it shows is in one style, and whether its columns
  // carry meaning (see above). Bytes 0 and 255 show as blanks.
  const isBlank = (b) => b === 32 || b === tab || b === 0 || b === 255;
  const isSign = (b) => (b > 32 && b < 48) || (b > 57 && b < 65) || (b > 90 && b < 97) || (b > 122 && b < 127);
  function scan(bytes) {
    let indent = 0, seen = false, styled = true, on = false, columned = false, blanks = 0, sign = -1, signs = 0;
    for (let p = 0; p < bytes.length; ++p) {
      const b = bytes[p];
      if (b === marker) { p = past(bytes, p) - 1; continue; }
      if (b in styles) { on = !!styles[b]; continue; }
      if (b === tab || (b >= 0xB0 && b <= 0xDF)) columned = true;
      if (isBlank(b)) {
        if (seen) ++blanks;
        else indent += b === tab ? 8 : 1;
        sign = -1;
        continue;
      }
      if (blanks >= 3) columned = true;
      signs = b === sign ? signs + 1 : 1;
      sign = isSign(b) ? b : -1;
      if (sign >= 0 && signs >= 4) columned = true;
      if (!on) styled = false;
      seen = true;
      blanks = 0;
    }
    return { indent, blank: !seen, styled, columned };
  }

  // The marker of a contents entry: the first visible character a digit
  // 1..9, then style codes, then the marker.
  function entryMarker(bytes) {
    let p = 0;
    while (bytes[p] === 32 || bytes[p] === tab || styles[bytes[p]] !== undefined) ++p;
    if (!(bytes[p] >= 49 && bytes[p] <= 57)) return -1;
    while (styles[bytes[++p]] !== undefined);
    return bytes[p] === marker ? p : -1;
  }

  const targets = new Set();
  lines.forEach((bytes) => bytes.forEach((b, p) => { if (b === marker) targets.add(target(bytes, p)); }));
  const scans = lines.map(scan), blank = (n) => scans[n - 1].blank;
  const glyphs = folioGlyphs.map((g) => String.fromCodePoint(g));

  // A line's text into `parent`: characters, the style in force, and a link
  // from each marker that names a line (none when `links` is false). `skip`
  // columns are left out at its start; `pre` keeps a tab's eight blanks.
  let style = '';
  function inline(parent, bytes, { links = true, skip = 0, pre = false } = {}) {
    let base = parent, at = parent, run = '', column = 0, linked = false;
    const flush = () => { if (run) at.append(run); run = ''; };
    const restyle = () => { flush(); at = style ? make(style, base) : base; };
    restyle();
    for (let p = 0; p < bytes.length; ++p) {
      const b = bytes[p];
      if (b === marker) {
        const n = target(bytes, p);
        p = past(bytes, p) - 1;
        if (!links || !n) continue;
        flush();
        base = make('a', parent);
        base.href = '#L' + n;
        linked = true;
        restyle();
      } else if (b in styles) {
        style = styles[b];
        restyle();
      } else {
        const c = b === tab ? (pre ? '        ' : ' ') : glyphs[b];
        if (column + c.length > skip) run += column >= skip ? c : c.slice(skip - column);
        column += c.length;
      }
    }
    flush();
    // A link at the line's end takes the text before it.
    for (const a of linked ? parent.querySelectorAll('a') : []) {
      while (!a.textContent.trim() && a.previousSibling && a.previousSibling.nodeName !== 'A') a.prepend(a.previousSibling);
    }
  }

  const doc = document.createElement('main');
  doc.id = 'doc';
  const lineEls = [null];
  const mark = (el, n) => { el.dataset.l = n; lineEls[n] = el; return el; };
  if (header) {
    const h1 = make('h1', doc);
    h1.textContent = String.fromCodePoint(...Array.from(text.subarray(1, bodyStart - 1), (b) => (b === tab ? 32 : folioGlyphs[b])));
  }

  // A block of ordinary lines, once the line after it is not one.
  let block = [], list = null;
  function endBlock() {
    if (!block.length) return;
    const infos = block.map(([n]) => scans[n - 1]);
    const pre = infos.some((s, i) => s.columned || (i > 1 && s.indent !== infos[1].indent));
    if (block.length === 1 && infos[0].styled && !pre) {
      inline(mark(make('h3', doc), block[0][0]), block[0][1]);
    } else {
      const el = make(pre ? 'pre' : 'p', doc);
      const skip = pre ? Math.min(...infos.map((s) => s.indent)) : 0;
      block.forEach(([n, bytes], i) => {
        if (i) el.append(pre ? '\n' : ' ');
        inline(mark(make('span', el), n), bytes, { skip, pre });
      });
    }
    block = [];
  }

  for (let n = 1; n <= lastLine; ++n) {
    const bytes = lines[n - 1];
    if (blank(n)) {
      endBlock();
      list = null;
      let count = 1;
      while (n + count <= lastLine && blank(n + count)) ++count;
      const gap = mark(make('div', doc), n);
      gap.className = 'gap';
      gap.dataset.n = count;
      gap.style.height = count * 1.5 + 'em';
      for (let k = 1; k < count; ++k) lineEls[n + k] = gap;
      for (const b of lines.slice(n - 1, n - 1 + count).flatMap((l) => [...l])) if (b in styles) style = styles[b];
      n += count - 1;
      continue;
    }
    const entry = entryMarker(bytes);
    if (targets.has(n)) {
      endBlock();
      list = null;
      inline(mark(make('h2', doc), n), bytes);
      lineEls[n].id = 'L' + n;
    } else if (entry >= 0) {
      endBlock();
      if (!list) (list = make('ul', doc)).setAttribute('role', 'list');  // a list still, without its bullets
      const li = mark(make('li', list), n), to = target(bytes, entry);
      inline(to ? Object.assign(make('a', li), { href: '#L' + to }) : li, bytes, { links: false });
    } else {
      list = null;
      block.push([n, bytes]);
    }
  }
  endBlock();
  return { doc, lineEls, lastLine };
}
