// A product from the catalog to a running program, both ways the maker ships it: the portable
// ZIP of the GitHub release (download with progress, extraction, shortcuts, open, uninstall) and
// the official installer package (confirmation, then the Windows Installer started).
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { standIns, startDemoApp, startDemoSite } from './demo.mjs';

let demo;
let bin;
let ui;
let liros; // the default install folder of the settings
let target; // the folder of Lumen Sketch in it, which the install step proposes

before(async () => {
  demo = await startDemoSite({ rate: 700_000 });
  bin = standIns();
  ui = await startDemoApp({
    demo,
    bin,
    settings: (dirs) => {
      liros = join(dirs.home, 'Liros');
      target = join(liros, 'Lumen Sketch');
      return { autoCheck: true, downloadDir: liros, keepInstallers: 2 };
    },
  });
});
after(async () => {
  await ui?.stop();
  await demo?.stop();
  bin?.remove();
});

const cardText = (name) =>
  ui.session.execute(
    `return [...document.querySelectorAll('.card')].find((c) => c.querySelector('.card-name')?.innerText === arguments[0])?.innerText ?? null;`,
    name,
  );

test('the catalog comes from the maker’s site, completed from the GitHub releases', async () => {
  await ui.waitStatus('就绪');
  // The manifest says 2.4.0, the release v2.4.1: the newer one wins and says where it came from.
  await ui.session.waitFor('the catalog of the demo site', async () => /最新\s*1\.8\.0\s*取自官网/.test(await cardText('Atlas Draw')));
  assert.match(await cardText('Lumen Sketch'), /最新\s*2\.4\.1\s*取自GitHub/);
  assert.match(await cardText('Ledger Note'), /未安装/);
  for (const name of ['Lumen Sketch', 'Atlas Draw', 'Motif Studio', 'Ledger Note']) {
    assert.deepEqual(await ui.cardButtons(name), ['下载', '详情']);
  }
  assert.match(await ui.session.execute('return document.querySelector(".status-updated")?.innerText ?? "";'), /目录更新于/);
  await ui.shot('catalog');
});

test('GitHub route: download with progress, extraction, shortcut step, then open / reinstall / uninstall', async () => {
  await ui.session.execute(`
    window.__e2eEvents = [];
    window.__VELMORA__.listen('download://progress', (p) => window.__e2eEvents.push(p));`);
  await ui.pressOnCard('Lumen Sketch', '下载');
  await ui.waitElement('.dialog-title', '安装 Lumen Sketch');
  assert.equal(await ui.session.execute('return document.querySelector(".dialog-install .folder-path").innerText;'), target);
  await ui.shot('github-location');

  await ui.press('开始下载', { scope: '.dialog-install' });
  await ui.session.waitFor('the progress bar', () => ui.session.execute('return document.querySelector(".transfer-bar") !== null;'));
  await ui.waitStatus(/^(正在下载 Lumen Sketch…|下载中…)$/);
  await ui.shot('github-downloading');

  await ui.waitElement('.dialog-title', 'Lumen Sketch 已经解压好了', {}, 20000);
  assert.equal(await ui.status(), `已解压到 ${target}`);
  await ui.shot('github-shortcuts');

  const events = await ui.session.execute('return window.__e2eEvents;');
  const running = events.filter((e) => e.state === 'running');
  assert.ok(running.length >= 2, `${running.length} running events`);
  assert.ok(running.every((e, i) => i === 0 || e.downloaded >= running[i - 1].downloaded));
  assert.ok(running.every((e) => e.total > 0 && e.speed > 0));
  const done = events.at(-1);
  assert.equal(done.state, 'done');
  assert.equal(done.downloaded, done.total);

  await ui.press('创建并完成', { scope: '.dialog-install' });
  await ui.waitStatus('快捷方式已创建');
  await ui.waitCardButtons('Lumen Sketch', ['打开', '详情', '重装', '卸载']);
  assert.match(await cardText('Lumen Sketch'), /已安装[\s\S]*本机\s*2\.4\.1/);
  await ui.shot('github-installed');

  // What the user now has on disk: the unpacked program and its two shortcuts.
  assert.ok(existsSync(join(target, 'LumenSketch.exe')));
  assert.ok(existsSync(join(target, 'resources', 'brushes.dat')));
  const menu = join(ui.dirs.dataHome, 'applications', 'Liros工作室');
  assert.deepEqual(readdirSync(menu), ['Lumen Sketch.desktop']);
  assert.ok(readdirSync(join(ui.dirs.home, 'Desktop')).includes('Lumen Sketch.desktop'));
});

test('an installed product opens through Wine', async () => {
  await ui.pressOnCard('Lumen Sketch', '打开');
  await ui.waitStatus('已启动 Lumen Sketch');
  await ui.session.waitFor('wine started', () =>
    bin.calls().some((c) => c[0] === 'wine' && c[1] === join(target, 'LumenSketch.exe')),
  );
});

test('uninstalling a portable product removes its record and leaves its folder', async () => {
  await ui.pressOnCard('Lumen Sketch', '卸载');
  await ui.answerConfirm('确定卸载「Lumen Sketch」吗？\n若为免安装版，将只移除 Velmora 的记录，需要你手动删除所在文件夹。');
  // the files Velmora unpacked may go too; 保留 keeps them
  await ui.waitElement('.dialog-title', '同时删除 Lumen Sketch 的文件吗？');
  await ui.shot('github-uninstall-choice');
  await ui.press('保留', { scope: '.dialog-uninstall' });
  await ui.waitStatus('已移除 Lumen Sketch 的记录，请手动删除所在文件夹');
  await ui.waitCardButtons('Lumen Sketch', ['下载', '详情']);
  assert.ok(existsSync(join(target, 'LumenSketch.exe')));
  await ui.shot('github-uninstalled');
});

test('two products at once: each downloads into a folder of its own, their steps one after the other', async () => {
  const cardJob = (name) =>
    ui.session.execute(
      `return [...document.querySelectorAll('.card')].find((c) => c.querySelector('.card-name')?.innerText === arguments[0])?.querySelector('.job')?.innerText ?? null;`,
      name,
    );
  for (const name of ['Atlas Draw', 'Motif Studio']) {
    await ui.pressOnCard(name, '下载');
    await ui.waitElement('.dialog-title', `安装 ${name}`);
    assert.equal(await ui.session.execute('return document.querySelector(".dialog-install .folder-path").innerText;'), join(liros, name));
    await ui.press('开始下载', { scope: '.dialog-install' });
    await ui.session.waitFor('the step closed', async () => (await ui.element('.dialog-install', null)) === null);
  }
  // both on their way, each on its own card
  await ui.session.waitFor('two downloads at once', async () => /%/.test((await cardJob('Atlas Draw')) ?? '') && /%/.test((await cardJob('Motif Studio')) ?? ''));
  await ui.shot('queue-two-products');

  const steps = [];
  for (let i = 0; i < 2; i++) {
    const title = await ui.session.waitFor(
      'a shortcut step',
      () => ui.session.execute('const t = document.querySelectorAll(".dialog-install .dialog-title"); return t.length === 1 ? t[0].innerText : null;'),
      30000,
    );
    steps.push(title);
    await ui.press('跳过', { scope: '.dialog-install' });
    await ui.session.waitFor('the step closed', async () => (await ui.session.execute('return document.querySelector(".dialog-install .dialog-title")?.innerText ?? null;')) !== title);
  }
  assert.deepEqual(steps.sort(), ['Atlas Draw 已经解压好了', 'Motif Studio 已经解压好了']);
  assert.ok(existsSync(join(liros, 'Atlas Draw', 'Atlas Draw.exe')));
  assert.ok(existsSync(join(liros, 'Motif Studio', 'MotifStudio-3.1.2', 'MotifStudio.exe')));
  // nothing of the others in the first product's folder
  assert.ok(!existsSync(join(target, 'Atlas Draw.exe')) && !existsSync(join(target, 'MotifStudio-3.1.2')));
  assert.ok(existsSync(join(target, 'LumenSketch.exe')));
});

test('official route: the installer package downloads, is confirmed, and the Windows Installer starts', async () => {
  await ui.pressOnCard('Ledger Note', '下载');
  await ui.waitElement('.dialog-title', '安装 Ledger Note');
  // no folder to choose: the step says where the installer goes, its wizard does the rest
  const msi = join(ui.dirs.localAppData, 'Velmora', 'downloads', 'LedgerNote-1.5.3-x64.msi');
  assert.equal(await ui.session.execute('return document.querySelector(".dialog-install .field-label").innerText;'), '安装包保存到');
  assert.equal(await ui.session.execute('return document.querySelector(".dialog-install .folder-path").innerText;'), msi);
  await ui.shot('official-location');
  bin.holdInstaller();
  await ui.press('开始下载', { scope: '.dialog-install' });
  await ui.answerConfirm('「Ledger Note」下载完成。\n即将启动安装程序，向导里可以选择安装位置、创建快捷方式。\n\n现在开始安装吗？', true, 20000);
  await ui.waitStatus('已调起 Ledger Note 的安装向导');
  await ui.session.waitFor('msiexec started', () =>
    bin.calls().some((c) => JSON.stringify(c) === JSON.stringify(['wine', 'msiexec', '/i', msi])),
  );
  assert.ok(existsSync(msi));
  // the card follows the installer while it runs, in the place of its other buttons
  await ui.waitCardButtons('Ledger Note', ['安装向导运行中… (off)']);
  await ui.shot('official-installer-started');
  // the wizard closed without installing: nothing new in the uninstall entries
  bin.releaseInstaller();
  await ui.waitStatus('Ledger Note 的安装向导已结束，但没有检测到安装');
  await ui.waitCardButtons('Ledger Note', ['下载', '详情']);
});
