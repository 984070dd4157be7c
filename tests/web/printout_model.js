// The page's printout model (web/print.js, as the page carries it) on the
// streams of a folder, for the test that holds it to folio-print's printer
// model (test_web.cpp): one line of JSON for each FOLDER/*.prn, in the
// order of their names.
//
//   node printout_model.js PAGE FOLDER
'use strict';
const fs = require('fs');
const path = require('path');
const { pageProgram } = require('./page_program.js');

const [pagePath, dir] = process.argv.slice(2);
const page = fs.readFileSync(pagePath, 'utf8');
const { folioPrintout } = new Function(pageProgram(page) + '\nreturn { folioPrintout };')();

for (const name of fs.readdirSync(dir).filter((n) => n.endsWith('.prn')).sort()) {
  const doc = folioPrintout(new Uint8Array(fs.readFileSync(path.join(dir, name))));
  const pages = doc.pages.map((p) => ({ length: p.length, lines: p.lines.map((l) => [l.line, l.cells.map((c) => [c.ch, c.style])]) }));
  console.log(JSON.stringify({ pages, skipped: doc.skipped, cutShort: doc.cutShort, tooManyPages: doc.tooManyPages }));
}
