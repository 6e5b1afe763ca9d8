// The real app, started as a user starts it: the page loads from inside the executable, reads
// the existing settings through the bridge, and shows the core's answers unchanged.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';
import { appHome, startApp, windowOnly, writeSettings } from './webdriver.mjs';

let app;
before(async () => {
  app = await startApp({ prepare: (dirs) => writeSettings(dirs, { autoCheck: false, theme: 'dark' }) });
});
after(async () => {
  await app?.stop();
});

test('the page starts ready, with the theme of the existing settings', async () => {
  const { session } = app;
  assert.equal(await session.url(), 'app://velmora/index.html');
  // What the user reads: the rendered text of the status line.
  const readStatus = 'const line = document.querySelector(".statusbar [role=status]"); return line ? line.innerText : null;';
  await session.waitFor('就绪 in the status bar', async () => (await session.execute(readStatus)) === '就绪');
  const theme = await session.waitFor('a theme', () =>
    session.execute('return document.documentElement.getAttribute("data-theme");'),
  );
  assert.equal(theme, 'dark');
  assert.equal(await session.execute('return document.title;'), 'Velmora');
});

test('the page is set in the font families of this platform, named before those of the others', windowOnly, async () => {
  const family = await app.session.execute('return getComputedStyle(document.body).fontFamily;');
  assert.match(family, /^"?Noto Sans CJK SC"?,/);
  assert.match(family, /sans-serif$/);
});

test('a command answers through the bridge, and its error reaches the page unchanged', async () => {
  const { session } = app;
  const invoke = `
    const [cmd, args, done] = arguments;
    window.__VELMORA__.invoke(cmd, args).then(
      (value) => done({ ok: value }),
      (error) => done({ err: error, type: typeof error }),
    );`;
  assert.deepEqual(await session.executeAsync(invoke, 'nope', {}), { err: 'Command nope not found', type: 'string' });
  assert.deepEqual(await session.executeAsync(invoke, 'fetch_catalog', {}), {
    err: 'command fetch_catalog missing required key force',
    type: 'string',
  });
  const settings = await session.executeAsync(invoke, 'get_settings', {});
  assert.equal(settings.ok.theme, 'dark');
  assert.equal(settings.ok.autoCheck, false);
  assert.deepEqual(Object.keys(await session.execute('return window.__VELMORA__;')).sort(), ['invoke', 'listen']);
});

test('a request nested deeper than 128 levels is refused whole, and the bridge goes on', async () => {
  const { session } = app;
  const invokeNested = `
    const [depth, done] = arguments;
    let args = {};
    for (let i = 0; i < depth; ++i) args = { a: args };
    window.__VELMORA__.invoke('get_settings', args).then(
      (value) => done({ ok: typeof value }),
      (error) => done({ err: error }),
    );`;
  // The envelope {cmd, args} is one level more than args.
  assert.deepEqual(await session.executeAsync(invokeNested, 126), { ok: 'object' });
  assert.deepEqual(await session.executeAsync(invokeNested, 200), { err: 'invalid request' });
  assert.deepEqual(await session.executeAsync(invokeNested, 0), { ok: 'object' });
});

test('the window’s message channel answers the envelope table as the JSON-lines bridge does', windowOnly, async () => {
  const { session } = app;
  // The table of tests/commands: "> request" lines, each followed by its "< reply" line. The
  // channel has no ids, so a reply is its value or its error text; text that is not JSON cannot be
  // posted at all.
  const lines = readFileSync(new URL('../commands/bridge_envelopes.txt', import.meta.url), 'utf8').split('\n');
  const cases = [];
  for (const line of lines) {
    if (line.startsWith('> ')) cases.push({ request: line.slice(2) });
    else if (line.startsWith('< ')) cases.at(-1).reply = JSON.parse(line.slice(2));
  }
  const post = `
    const [text, done] = arguments;
    window.webkit.messageHandlers.velmora.postMessage(JSON.parse(text)).then(
      (value) => done({ ok: value }),
      (error) => done({ err: error instanceof Error ? error.message : String(error) }),
    );`;
  let posted = 0;
  for (const { request, reply } of cases) {
    try {
      JSON.parse(request);
    } catch {
      continue;
    }
    const expected = 'ok' in reply ? { ok: reply.ok } : { err: reply.err };
    assert.deepEqual(await session.executeAsync(post, request), expected, request.slice(0, 200));
    ++posted;
  }
  assert.ok(posted >= 18, `${posted} envelopes posted`);
});

test('--bench-startup prints the times to the page loaded and to the next frame painted, then ends', async () => {
  const { env, remove } = await appHome({ prepare: (dirs) => writeSettings(dirs, { autoCheck: false }) });
  try {
    const { stdout } = await promisify(execFile)(process.env.VELMORA_E2E_BINARY, ['--bench-startup'], {
      env,
      timeout: 30000,
    });
    const match = /^load finished: ([\d.]+) ms\nfirst frame painted: ([\d.]+) ms\n$/.exec(stdout);
    assert.ok(match, stdout);
    const [loaded, painted] = [Number(match[1]), Number(match[2])];
    assert.ok(loaded > 0 && painted >= loaded, stdout);
  } finally {
    remove();
  }
});
