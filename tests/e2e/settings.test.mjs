// What outlives the window: a settings change is there again after a restart, and the catalog
// fetched from the maker's site is still shown, marked offline, once the site is gone.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { standIns, startDemoApp, startDemoSite } from './demo.mjs';

let demo;
let bin;
let saved;

before(async () => {
  demo = await startDemoSite();
  bin = standIns();
  saved = mkdtempSync(join(tmpdir(), 'velmora-e2e-data-'));
});
after(async () => {
  await demo?.stop();
  bin?.remove();
  rmSync(saved, { recursive: true, force: true });
});

const theme = (ui) => ui.session.execute('return document.documentElement.getAttribute("data-theme");');

test('a settings change survives a restart', async () => {
  let ui = await startDemoApp({ demo, bin, settings: { autoCheck: false, theme: 'light', keepInstallers: 2 } });
  try {
    await ui.waitStatus('就绪');
    assert.equal(await theme(ui), 'light');
    await ui.pressSelector('[aria-label="打开设置"]');
    await ui.waitElement('.dialog-settings .dialog-title', '设置');
    await ui.pressSelector('.dialog-settings .segment:nth-child(3)');
    await ui.pressSelector('#settings-keep');
    await ui.type('#settings-keep', '\uE009a\uE0095');
    await ui.shot('settings-dialog');
    await ui.press('保存', { scope: '.dialog-settings' });
    await ui.waitStatus('设置已保存');
    assert.equal(await theme(ui), 'dark');
    cpSync(ui.dirs.appData, saved, { recursive: true });
  } finally {
    await ui.stop();
  }

  ui = await startDemoApp({ demo, bin, dataFrom: saved });
  try {
    await ui.waitStatus('就绪');
    assert.equal(await theme(ui), 'dark');
    await ui.pressSelector('[aria-label="打开设置"]');
    await ui.waitElement('.dialog-settings .dialog-title', '设置');
    assert.equal(await ui.session.execute('return document.querySelector(".dialog-settings .segment.on").innerText.trim();'), '深色');
    assert.equal(await ui.session.execute('return document.querySelector("#settings-keep").value;'), '5');
    const file = JSON.parse(readFileSync(join(ui.dirs.appData, 'Velmora', 'settings.json'), 'utf8'));
    assert.equal(file.theme, 'dark');
    assert.equal(file.keepInstallers, 5);
    await ui.shot('settings-after-restart');
  } finally {
    await ui.stop();
  }
});

test('a refresh after the site went away shows the last catalog, marked offline', async () => {
  const ui = await startDemoApp({ demo, bin, settings: { autoCheck: true } });
  try {
    const versions = () =>
      ui.session.execute(`return [...document.querySelectorAll('.card .card-versions')].map((v) => v.innerText.replace(/\\s+/g, ' '));`);
    await ui.session.waitFor('the demo catalog', async () => (await versions()).some((v) => v.includes('1.8.0 取自官网')));
    await ui.waitStatus('就绪');
    const online = await versions();

    await demo.stop();
    await ui.pressSelector('[aria-label="刷新软件目录"]');
    await ui.waitStatus('离线 · 显示上次结果');
    assert.deepEqual(await versions(), online);
    await ui.shot('catalog-offline');
  } finally {
    await ui.stop();
  }

  // Without a cache there is nothing to show: the reason reaches the status bar.
  const fresh = await startDemoApp({ demo, bin, settings: { autoCheck: true } });
  try {
    const text = await fresh.waitStatus(/^请求官网清单失败：/);
    assert.match(text, /。本地暂无缓存，请检查网络后点「刷新」重试。$/);
  } finally {
    await fresh.stop();
  }
});
