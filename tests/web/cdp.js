// Headless Chromium driven over the DevTools protocol on a pipe (file
// descriptors 3 and 4, messages closed by a NUL byte): no network port,
// no package beyond node itself.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

async function launch(chromium, extra = []) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'folio-chromium-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile, '--remote-debugging-pipe',
    '--window-size=1000,760', '--hide-scrollbars', '--mute-audio', ...extra];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const child = spawn(chromium, args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
  let log = '';
  child.stderr.on('data', (d) => { log += d; });
  const input = child.stdio[3], output = child.stdio[4];
  let nextId = 1, buffered = '';
  const pending = new Map(), listeners = [];
  output.on('data', (chunk) => {
    buffered += chunk.toString('utf8');
    let end;
    while ((end = buffered.indexOf('\0')) >= 0) {
      const message = JSON.parse(buffered.slice(0, end));
      buffered = buffered.slice(end + 1);
      if (message.id && pending.has(message.id)) {
        const { resolve, reject } = pending.get(message.id);
        pending.delete(message.id);
        if (message.error) reject(new Error(JSON.stringify(message.error)));
        else resolve(message.result);
      } else {
        for (const l of listeners.slice()) l(message);
      }
    }
  });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  function send(method, params = {}, sessionId) {
    const id = nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    input.write(JSON.stringify(message) + '\0');
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      exited.then(() => reject(new Error('chromium ended: ' + log.slice(-2000))));
    });
  }
  function waitFor(method, test = () => true, timeoutMs = 15000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no ' + method)), timeoutMs);
      const l = (m) => {
        if (m.method === method && test(m.params)) {
          listeners.splice(listeners.indexOf(l), 1);
          clearTimeout(timer);
          resolve(m.params);
        }
      };
      listeners.push(l);
    });
  }
  // Closed as a user closes it, so that its helpers end with it; killed
  // only when it does not go.
  async function close() {
    const gone = (ms) => Promise.race([exited, new Promise((r) => setTimeout(r, ms))]);
    send('Browser.close').catch(() => {});
    await gone(5000);
    child.kill('SIGKILL');
    await exited;
    for (let i = 0; i < 20; ++i) {
      try {
        fs.rmSync(profile, { recursive: true, force: true });
        return;
      } catch (e) {
        await new Promise((r) => setTimeout(r, 100));  // a helper still writing its last file
      }
    }
  }
  // Every event, for as long as the browser runs.
  const listen = (l) => listeners.push(l);
  return { send, waitFor, listen, close };
}

// A tab of its own: every call in its session.
async function openPage(browser) {
  const { targetId } = await browser.send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await browser.send('Target.attachToTarget', { targetId, flatten: true });
  const send = (method, params) => browser.send(method, params, sessionId);
  await send('Page.enable');
  await send('Runtime.enable');
  async function evaluate(expression) {
    const r = await send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) throw new Error(expression + ': ' + JSON.stringify(r.exceptionDetails));
    return r.result.value;
  }
  async function navigate(url) {
    const loaded = browser.waitFor('Page.loadEventFired');
    await send('Page.navigate', { url });
    await loaded;
  }
  return { send, evaluate, navigate, sessionId };
}

module.exports = { launch, openPage };
