// The desktop around the window, on a private session bus: the launcher icon shows the total
// progress of the downloads (Unity LauncherEntry), and a download or an install that ends while the
// window does not have the focus is told by a desktop notification under the program's app id.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { privateBus, standIns, startDemoApp, startDemoSite } from './demo.mjs';
import { windowOnly } from './webdriver.mjs';

let demo;
let bin;
let bus;
let ui;

before(async () => {
  demo = await startDemoSite({ rate: 6_000_000 });
  bin = standIns();
  bus = await privateBus([
    "type='signal',interface='com.canonical.Unity.LauncherEntry'",
    "type='method_call',interface='org.freedesktop.Notifications',member='Notify'",
  ]);
  ui = await startDemoApp({ demo, bin, bus: bus.address, settings: { autoCheck: false } });
  await ui.waitStatus('就绪');
});
after(async () => {
  await ui?.stop();
  await bus?.stop();
  await demo?.stop();
  bin?.remove();
});

/** The LauncherEntry signals seen so far: the desktop entry they name, progress and its visibility. */
function launcherUpdates() {
  const updates = [];
  for (const block of bus.messages().split(/\n(?=signal )/)) {
    if (!/member=Update/.test(block)) continue;
    updates.push({
      app: /string "([^"]*)"/.exec(block)?.[1],
      progress: Number(/"progress"\s+variant\s+double ([\d.e+-]+)/.exec(block)?.[1]),
      visible: /"progress-visible"\s+variant\s+boolean (\w+)/.exec(block)?.[1] === 'true',
    });
  }
  return updates;
}

function notifications() {
  return bus
    .messages()
    .split(/\n(?=method call )/)
    .filter((block) => /member=Notify/.test(block));
}

/** Starts a direct-link download from the My panel, as a user does, and closes the panel. */
async function downloadLink(name) {
  await ui.pressSelector('.side-mine');
  await ui.type('.dialog-mine input.mono', `${demo.site}/files/${name}\uE007`);
  await ui.session.waitFor('the download listed', async () =>
    (await ui.session.execute('return [...document.querySelectorAll(".dialog-mine .task-name")].map((n) => n.innerText);')).includes(name),
  );
  await ui.pressSelector('.dialog-mine [aria-label="关闭我的面板"]');
}

test('the desktop entry those names refer to is valid and carries the app id', () => {
  const entry = new URL('../../data/studio.liros.velmora.desktop', import.meta.url);
  execFileSync('desktop-file-validate', [entry.pathname]);
  assert.match(readFileSync(entry, 'utf8'), /^StartupWMClass=studio\.liros\.velmora$/m);
});

test('the launcher icon follows the downloads and hides its bar when they are done', windowOnly, async () => {
  await downloadLink('liros-tutorial-video.mp4');
  await ui.session.waitFor('a bar on the launcher icon', () => launcherUpdates().some((u) => u.visible && u.progress > 0 && u.progress < 1));
  await ui.session.waitFor('the bar gone', () => launcherUpdates().at(-1)?.visible === false, 30000);
  const updates = launcherUpdates();
  assert.ok(updates.every((u) => u.app === 'application://studio.liros.velmora.desktop'), JSON.stringify(updates[0]));
  const shown = updates.filter((u) => u.visible).map((u) => u.progress);
  assert.ok(shown.every((p, i) => i === 0 || p >= shown[i - 1]), JSON.stringify(shown));
  // the window had the focus: no notification
  assert.deepEqual(notifications(), []);
});

test('a download that ends while the window is in the background is told on the desktop', windowOnly, async () => {
  await ui.pressSelector('.side-mine');
  await ui.type('.dialog-mine input.mono', `${demo.site}/files/liros-brush-pack.dat`);
  // another window takes the focus, as when the user works elsewhere
  const other = spawn('zenity', ['--info', '--title=elsewhere', '--text=elsewhere'], { stdio: 'ignore' });
  try {
    const id = await ui.session.waitFor('the other window', () => {
      try {
        return execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^elsewhere$'], { encoding: 'utf8' }).trim().split('\n')[0];
      } catch {
        return null;
      }
    });
    execFileSync('xdotool', ['windowfocus', '--sync', id]);
    await ui.session.waitFor('the page without the focus', async () => (await ui.session.execute('return document.hasFocus();')) === false);
    // started from the page itself: a WebDriver click could bring the window forward
    await ui.session.execute(
      'document.querySelector(".dialog-mine input.mono").closest(".inline-row").querySelector("button").click();',
    );
    // dbus-monitor only listens: no notification server answers, and GLib says so on stderr
    await ui.session.waitFor('a notification', () => notifications().length > 0, 30000);
    const [told] = notifications();
    assert.match(told, /string "liros-brush-pack\.dat 下载完成"/);
    assert.match(told, /string "desktop-entry"\s+variant\s+string "studio\.liros\.velmora"/);
  } finally {
    other.kill('SIGTERM');
  }
});
