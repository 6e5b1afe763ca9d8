// The window and its one page: size and position, and a view that never leaves app://velmora/ —
// web links the user clicks go to the system browser, everything else is refused.
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, test } from 'node:test';
import { Ui } from './demo.mjs';
import { startApp, windowOnly, writeSettings } from './webdriver.mjs';

let app;
let opened; // what the stand-in browser was asked to open, one address a line

// A stand-in for the desktop's default browser, registered for http and https links.
function installBrowserStandIn(dirs) {
  opened = join(dirs.home, 'opened.txt');
  const program = join(dirs.home, 'browser-stand-in');
  writeFileSync(program, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(program, 0o755);
  const applications = join(dirs.dataHome, 'applications');
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    join(applications, 'velmora-test-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Browser stand-in\nExec=${program} %u\n` +
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;\n',
  );
  mkdirSync(dirs.configHome, { recursive: true });
  writeFileSync(
    join(dirs.configHome, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=velmora-test-browser.desktop\n' +
      'x-scheme-handler/https=velmora-test-browser.desktop\n',
  );
}

const openedLinks = () => (existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []);

before(async () => {
  app = await startApp({
    prepare: (dirs) => {
      writeSettings(dirs, { autoCheck: false });
      installBrowserStandIn(dirs);
    },
  });
  await app.session.waitFor('the page', () => app.session.execute('return document.querySelector(".statusbar") !== null;'));
});
after(async () => {
  await app?.stop();
});

test('the window opens centred at 1100 × 720 and cannot be made smaller than 880 × 620', windowOnly, async () => {
  const { session } = app;
  // The virtual screen is 1280 × 800.
  assert.deepEqual(await session.windowRect(), { x: 90, y: 40, width: 1100, height: 720 });
  await session.setWindowRect({ width: 500, height: 300 });
  const small = await session.windowRect();
  assert.ok(small.width >= 880 && small.height >= 620, `shrunk to ${small.width} × ${small.height}`);
  await session.setWindowRect({ width: 1100, height: 720 });
});

test('the page’s alert and confirmation boxes are the program’s own: titled Velmora, over the window', windowOnly, async () => {
  const ui = new Ui(app);
  await app.session.execute(`setTimeout(() => {
    const first = confirm('先问一下');
    const second = confirm('再问一下');
    alert('好了');
    window.__answers = [first, second];
  }, 0);`);
  // answerConfirm checks the title and the parent window, then answers by keyboard.
  await ui.answerConfirm('先问一下', false);
  await ui.answerConfirm('再问一下', true);
  await ui.answerConfirm('好了', true);
  assert.deepEqual(await app.session.execute('return window.__answers;'), [false, true]);
});

test('clicked web links and new-window requests open in the system browser, the view stays', windowOnly, async () => {
  const { session } = app;
  await session.execute(`
    const add = (make) => { const node = make(); node.style.cssText = 'position:fixed;left:300px;z-index:9999;font-size:20px;background:#fff'; document.body.append(node); };
    add(() => Object.assign(document.createElement('a'), { id: 'plain', href: 'https://example.invalid/plain', textContent: 'plain', style: '' }));
    add(() => Object.assign(document.createElement('a'), { id: 'blank', href: 'https://example.invalid/blank', target: '_blank', textContent: 'blank' }));
    add(() => { const b = document.createElement('button'); b.id = 'popup'; b.textContent = 'popup';
      b.addEventListener('click', () => { window.popupResult = window.open('https://example.invalid/popup'); }); return b; });
    document.getElementById('plain').style.top = '200px';
    document.getElementById('blank').style.top = '260px';
    document.getElementById('popup').style.top = '320px';
  `);
  for (const id of ['plain', 'blank', 'popup']) {
    await session.click(await session.find(`#${id}`));
    await session.waitFor(`the ${id} link in the browser`, () => openedLinks().includes(`https://example.invalid/${id}`));
  }
  assert.deepEqual(openedLinks(), ['https://example.invalid/plain', 'https://example.invalid/blank', 'https://example.invalid/popup']);
  assert.equal(await session.execute('return window.popupResult;'), null);
  assert.equal(await session.url(), 'app://velmora/index.html');
  assert.equal(await session.execute('return typeof window.__VELMORA__.invoke;'), 'function');
});

test('a script cannot take the view elsewhere, nor open the browser by itself', windowOnly, async () => {
  const { session } = app;
  let requests = 0;
  const server = createServer((request, response) => {
    requests += 1;
    response.end('<p>elsewhere</p>');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const target = `http://127.0.0.1:${server.address().port}/`;
  try {
    const before = openedLinks().length;
    await session.execute('location.href = arguments[0];', target);
    await session.execute('window.open(arguments[0] + "popup");', target);
    await sleep(700);
    assert.equal(requests, 0);
    assert.equal(openedLinks().length, before);
    assert.equal(await session.url(), 'app://velmora/index.html');
  } finally {
    server.close();
  }
});
