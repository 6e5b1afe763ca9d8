// What the window refuses a script of its own page: frames and plugins, which would reach the
// bridge's message handler beside the page, and markup in the text of the maker's manifest or a
// GitHub release, which is shown as text and never inserted as HTML.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, test } from 'node:test';
import { standIns, startDemoApp } from './demo.mjs';
import { windowOnly } from './webdriver.mjs';

const markup = (tag) => `<b class="injected">${tag}</b><img src="x" onerror="window.__injected = '${tag}'">`;
const product = {
  id: 'lumen-sketch',
  name: `Lumen ${markup('name')}`,
  family: 'creation',
  tagline: `Sketch ${markup('tagline')}`,
  description: `Draw ${markup('description')}`,
  repo: 'lirosstudio/lumen-sketch',
  icon: '/icons/lumen-sketch.png',
  version: '2.4.0',
  releasedAt: `2026 ${markup('releasedAt')}`,
};
const release = {
  tag_name: 'v2.4.1',
  name: markup('release name'),
  body: `Notes ${markup('release notes')}`,
  assets: [{ name: 'Lumen-portable.zip', browser_download_url: 'http://127.0.0.1:9/x.zip', size: 10 }],
};

let site;
let bin;
let ui;

before(async () => {
  site = createServer((request, response) => {
    const body =
      request.url === '/api/products.json'
        ? { schemaVersion: 1, products: [product] }
        : request.url === '/repos/lirosstudio/lumen-sketch/releases/latest'
          ? release
          : null;
    response.writeHead(body ? 200 : 404, { 'content-type': 'application/json' });
    response.end(JSON.stringify(body ?? {}));
  });
  await new Promise((done) => site.listen(0, '127.0.0.1', done));
  const base = `http://127.0.0.1:${site.address().port}`;
  bin = standIns();
  ui = await startDemoApp({
    demo: { env: { VELMORA_OFFICIAL_SITE: base, VELMORA_GITHUB_API: base } },
    bin,
    settings: { autoCheck: true },
  });
});
after(async () => {
  await ui?.stop();
  bin?.remove();
  await new Promise((done) => site?.close(done));
});

test('a frame or plugin the page makes gets nothing', windowOnly, async () => {
  const outcome = await ui.session.executeAsync(`
    const done = arguments[0];
    const violations = [];
    document.addEventListener('securitypolicyviolation', (e) => violations.push(e.effectiveDirective));
    const frame = Object.assign(document.createElement('iframe'), { src: 'app://velmora/index.html' });
    const plugin = Object.assign(document.createElement('object'), { data: 'app://velmora/index.html' });
    document.body.append(frame, plugin);
    setTimeout(() => {
      let framePage = false;
      try { framePage = frame.contentDocument?.querySelector('.statusbar') !== null && frame.contentDocument !== null; } catch {}
      done({ violations: [...new Set(violations)].sort(), framePage, frameBridge: typeof frame.contentWindow?.__VELMORA__ });
      frame.remove();
      plugin.remove();
    }, 1500);`);
  assert.deepEqual(outcome.violations, ['frame-src', 'object-src']);
  assert.equal(outcome.framePage, false);
  assert.equal(outcome.frameBridge, 'undefined');
  assert.equal(await ui.session.url(), 'app://velmora/index.html');
});

test('text from the manifest and the release is shown as text, never as markup', async () => {
  const name = product.name;
  await ui.session.waitFor('the card of the served manifest', () =>
    ui.session.execute(
      `return [...document.querySelectorAll('.card-name')].some((e) => e.innerText === arguments[0]);`,
      name,
    ),
  );
  await ui.pressOnCard(name, '详情');
  await ui.waitElement('.description', product.description);
  const seen = await ui.session.execute(`return {
    injected: document.querySelectorAll('.injected, img[src="x"]').length,
    ran: window.__injected ?? null,
    tagline: [...document.querySelectorAll('.card-tagline')].map((e) => e.innerText),
  };`);
  assert.deepEqual(seen, { injected: 0, ran: null, tagline: [product.tagline] });
  await ui.shot('hostile-text');
});
