// pick_folder in the window: the toolkit's own folder chooser, answered with the chosen path or
// null, while other commands keep answering.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { startApp, windowOnly, writeSettings } from './webdriver.mjs';

let app;
before(async () => {
  app = await startApp({ prepare: (dirs) => writeSettings(dirs, { autoCheck: false }) });
  await app.session.waitFor('the page', () => app.session.execute('return document.querySelector(".statusbar") !== null;'));
});
after(async () => {
  await app?.stop();
});

const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8', timeout: 10000 }).trim();

// Starts pick_folder without waiting; the answer lands in window.picked.
async function startPicking(session, args = {}) {
  await session.execute(
    `window.picked = undefined;
    window.__VELMORA__.invoke('pick_folder', arguments[0]).then((v) => { window.picked = { ok: v }; }, (e) => { window.picked = { err: e }; });`,
    args,
  );
  const dialog = xdotool('search', '--sync', '--onlyvisible', '--name', '选择Liros工作室软件的安装文件夹').split('\n')[0];
  xdotool('windowfocus', '--sync', dialog);
  return dialog;
}

const picked = (session) => session.waitFor('the answer of pick_folder', () => session.execute('return window.picked;'));

test('the chosen folder comes back as its path, and other commands answer meanwhile', windowOnly, async () => {
  const { session, dirs } = app;
  const folder = join(dirs.home, 'Install Here');
  mkdirSync(folder);
  await startPicking(session);
  const settings = await session.executeAsync(
    'const done = arguments[0]; window.__VELMORA__.invoke("get_settings", {}).then(done, done);',
  );
  assert.equal(settings.autoCheck, false);
  xdotool('key', '--clearmodifiers', 'ctrl+l');
  xdotool('type', '--delay', '20', folder);
  xdotool('key', 'Return');
  assert.deepEqual(await picked(session), { ok: folder });
});

test('a cancelled chooser answers null', windowOnly, async () => {
  const { session } = app;
  await startPicking(session);
  xdotool('key', 'Escape');
  assert.deepEqual(await picked(session), { ok: null });
});

test('the chooser opens at the proposed folder, or the nearest one above it that exists', async () => {
  const { session, dirs } = app;
  const parent = join(dirs.home, 'Proposed');
  mkdirSync(parent);
  // an install folder is proposed before it exists: accepting at once chooses the one above it
  await startPicking(session, { startDir: join(parent, 'Motif Studio') });
  xdotool('key', 'Return');
  assert.deepEqual(await picked(session), { ok: parent });
});
