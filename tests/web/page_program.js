// The page's program as node runs it, with no document: the loader (the
// page's last script) and the program it inflates (the element
// folio-script, deflated in base64), as one text that defines the runner,
// the glyph table, the printout and the module's loader.
'use strict';
const zlib = require('zlib');

function pageProgram(page) {
  const scripts = [...page.matchAll(/<script>([\s\S]*?)<\/script>/g)];
  const packed = /<script id="folio-script" type="application\/octet-stream">([^<]*)<\/script>/.exec(page);
  const program = packed ? zlib.inflateSync(Buffer.from(packed[1], 'base64')).toString('utf8') : '';
  return scripts[scripts.length - 1][1] + '\n' + program;
}

module.exports = { pageProgram };
