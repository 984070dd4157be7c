// The page's loader, its one script that is not deflated: the program
// (runner.js, print.js, document.js, page.js) and the reader's module both
// come deflated in base64, in the elements folio-script and folio-module,
// which keeps the page small. It inflates the program with the browser's own
// DecompressionStream and runs it as an inline script (the page's policy
// allows it by its hash), and meanwhile inflates and compiles the module,
// which the program takes from folioLoading when it starts.
const folioNoWasm = 'This browser cannot run the reader, which needs WebAssembly and DecompressionStream.';

// The bytes of a base64 text, inflated as they are read (the zlib format).
function folioInflated(base64) {
  'use strict';
  let packed;
  if (Uint8Array.fromBase64) {
    packed = Uint8Array.fromBase64(base64);
  } else {
    const binary = atob(base64);
    packed = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) packed[i] = binary.charCodeAt(i);
  }
  const inflate = new DecompressionStream('deflate');
  const writer = inflate.writable.getWriter();
  // Damaged bytes fail whoever reads the stream, which says so; the
  // writer's own promises would only say it again.
  writer.write(packed).catch(() => {});
  writer.close().catch(() => {});
  return inflate.readable;
}

// The reader's module, compiled as it comes out of the inflating stream.
function folioModule(base64) {
  'use strict';
  return WebAssembly.compileStreaming(new Response(folioInflated(base64), { headers: { 'Content-Type': 'application/wasm' } }));
}

function folioBoot() {
  'use strict';
  const byId = (id) => document.getElementById(id);
  if (typeof DecompressionStream !== 'function') {
    byId('line').textContent = folioNoWasm;
    return;
  }
  // The program first: inflating takes turns on this thread, and the
  // program is the longer way to the first screen.
  const program = new Response(folioInflated(byId('folio-script').textContent)).text();
  if (typeof WebAssembly === 'object') window.folioLoading = { module: folioModule(byId('folio-module').textContent) };
  program.then((text) => {
    const script = document.createElement('script');
    script.textContent = text;
    document.body.appendChild(script);
  });
}

if (typeof document !== 'undefined') folioBoot();
