// The My panel against the demo site: its first-use notice, a direct-link download followed live
// and then shown in the file manager, a cancelled one, and the GitHub repair probing the demo's
// addresses, pinning one in a temporary hosts file and restoring it.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { standIns, startDemoApp, startDemoSite } from './demo.mjs';

let demo;
let bin;
let ui;
let hostsBefore;

before(async () => {
  demo = await startDemoSite({ rate: 1_000_000 });
  hostsBefore = readFileSync(demo.env.VELMORA_HOSTS_FILE, 'utf8');
  bin = standIns();
  ui = await startDemoApp({ demo, bin, settings: { autoCheck: false } });
  await ui.waitStatus('就绪');
});
after(async () => {
  await ui?.stop();
  await demo?.stop();
  bin?.remove();
});

const downloads = () => join(ui.dirs.localAppData, 'Velmora', 'downloads');
const tasks = () =>
  ui.session.execute(
    `return [...document.querySelectorAll('.dialog-mine .task')].map((t) => ({
       name: t.querySelector('.task-name').innerText, state: t.querySelector('.task-state').innerText,
       size: t.querySelector('.task-size').innerText }));`,
  );
const task = async (name) => (await tasks()).find((t) => t.name === name);

test('the panel opens without the first-use notice: that comes with the first probe', async () => {
  await ui.pressSelector('.side-mine');
  await ui.waitElement('.dialog-mine .repair-status', '当前未启用，GitHub 走系统默认解析');
  assert.equal(await ui.element('.dialog-notice', null), null);
  assert.equal(await ui.session.execute('return [...document.querySelectorAll(".dialog-mine button")].find((b) => b.innerText.trim() === "一键还原").disabled;'), true);

  await ui.pressSelector('.dialog-mine [aria-label="关闭我的面板"]');
  await ui.pressSelector('.side-mine');
  await ui.waitElement('.dialog-mine .dialog-title', '我的');
  assert.equal(await ui.element('.dialog-notice', null), null);
});

test('a direct link downloads with live progress, and its folder opens', async () => {
  const name = 'liros-brush-pack.dat';
  await ui.type('.dialog-mine input.mono', `  ${demo.site}/files/${name}  `);
  await ui.press('下载', { scope: '.dialog-mine' });
  const seen = new Set();
  await ui.session.waitFor('two progress figures', async () => {
    const state = (await task(name))?.state;
    if (/^\d+%$/.test(state ?? '')) seen.add(state);
    return seen.size >= 2;
  });
  await ui.shot('mine-downloading');
  await ui.session.waitFor('the download done', async () => (await task(name))?.state === '已完成', 20000);
  assert.equal((await task(name)).size, '3.0 MB / 3.0 MB');
  assert.equal(statSync(join(downloads(), name)).size, 3 * 1024 * 1024);
  assert.equal(await ui.session.execute('return document.querySelector(".dialog-mine input.mono").value;'), '');

  // The finished entry learns its file's path when the panel reads the task list again.
  await ui.pressSelector('.dialog-mine [aria-label="关闭我的面板"]');
  await ui.pressSelector('.side-mine');
  await ui.press('打开', { scope: '.dialog-mine .task', within: name });
  // Without a file manager on the session bus the folder itself opens.
  await ui.session.waitFor('the folder opened', () =>
    bin.calls().some((c) => c[0] === 'xdg-open' && c[1] === downloads()),
  );
});

test('a running direct-link download can be cancelled', async () => {
  const name = 'liros-tutorial-video.mp4';
  await ui.type('.dialog-mine input.mono', `${demo.site}/files/${name}\uE007`);
  await ui.session.waitFor('the video downloading', async () => /^\d+%$/.test((await task(name))?.state ?? ''));
  await ui.press('取消', { scope: '.dialog-mine .task', within: name });
  await ui.session.waitFor('the cancelled state', async () => (await task(name))?.state === '已取消');
  assert.equal(existsSync(join(downloads(), name)), false);
  assert.deepEqual(
    (await tasks()).map((t) => [t.name, t.state]),
    [
      [name, '已取消'],
      ['liros-brush-pack.dat', '已完成'],
    ],
  );
  await ui.shot('mine-downloads');
});

test('the repair probes the addresses, pins the fastest in the hosts file and restores it', async () => {
  const hosts = demo.env.VELMORA_HOSTS_FILE;
  await ui.press('检测可用地址');
  // the first probe explains the repair; its button goes on with the probe
  await ui.waitElement('.dialog-notice .dialog-title', '第一次用「修复 GitHub」');
  await ui.shot('mine-notice');
  await ui.press('我知道了');
  await ui.session.waitFor('the notice closed', async () => (await ui.element('.dialog-notice', null)) === null);
  await ui.waitElement('.dialog-mine .message', /* text */ null);
  const rows = await ui.session.waitFor('the probe list', async () => {
    const found = await ui.session.execute(
      `return [...document.querySelectorAll('.dialog-mine .probe-row')].map((r) => ({
         ip: r.querySelector('.probe-ip').innerText, ms: parseInt(r.querySelector('.probe-latency').innerText, 10),
         source: r.querySelector('.probe-source').innerText }));`,
    );
    return found.length > 0 ? found : null;
  });
  // Each demo address answers after its own delay; 127.0.0.9 has no server and is left out.
  const byIp = Object.fromEntries(rows.map((r) => [r.ip, r.source]));
  assert.equal(byIp['127.0.0.2'], '阿里 DoH');
  assert.equal(byIp['127.0.0.1'], '系统 DNS');
  assert.equal(byIp['127.0.0.3'], '腾讯 DoH');
  assert.equal(byIp['127.0.0.9'], undefined);
  assert.equal(rows[0].ip, '127.0.0.2');
  assert.ok(rows.every((r, i) => i === 0 || r.ms >= rows[i - 1].ms), JSON.stringify(rows));
  assert.equal(
    await ui.session.execute('return document.querySelector(".dialog-mine .message").innerText;'),
    `找到 ${rows.length} 个可用地址，按延迟从低到高排列`,
  );
  await ui.shot('mine-probe');

  await ui.press('应用', { scope: '.dialog-mine .probe-row', within: '127.0.0.2' });
  await ui.waitElement('.dialog-mine .repair-status', '当前已启用：127.0.0.2');
  // The demo's hosts file is a Unix one (LF lines): it stays one, the block included.
  const block = ['localhost', 'api.localhost', 'codeload.localhost', 'www.localhost'].map((h) => `127.0.0.2 ${h}\n`);
  const original = hostsBefore.endsWith('\n') ? hostsBefore : `${hostsBefore}\n`;
  assert.equal(readFileSync(hosts, 'utf8'), `${original}# Velmora GitHub Begin\n${block.join('')}# Velmora GitHub End\n`);
  assert.equal(readFileSync(join(ui.dirs.appData, 'Velmora', 'hosts.backup'), 'utf8'), hostsBefore);
  await ui.shot('mine-applied');

  await ui.press('一键还原');
  await ui.waitElement('.dialog-mine .repair-status', '当前未启用，GitHub 走系统默认解析');
  await ui.waitElement('.dialog-mine .message', '已还原，hosts 回到你原来的样子');
  assert.equal(readFileSync(hosts, 'utf8'), original);
});
