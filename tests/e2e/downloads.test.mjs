// The downloads list outlives the program: a finished and an interrupted download are still
// listed after a restart, and the interrupted one continues from its partial file when retried.
import assert from 'node:assert/strict';
import { cpSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { standIns, startDemoApp, startDemoSite } from './demo.mjs';

let demo;
let bin;
let ui;
let kept; // what the first run left: the web view's storage and the download folder

before(async () => {
  demo = await startDemoSite({ rate: 6_000_000 });
  bin = standIns();
  kept = mkdtempSync(join(tmpdir(), 'velmora-e2e-kept-'));
});
after(async () => {
  await ui?.stop();
  await demo?.stop();
  bin?.remove();
  rmSync(kept, { recursive: true, force: true });
});

const rows = () =>
  ui.session.execute(
    `return [...document.querySelectorAll('.dialog-downloads .task')].map((t) => [
       t.querySelector('.task-name').innerText, t.querySelector('.task-state').innerText]);`,
  );
const video = 'liros-tutorial-video.mp4';
const videoSize = 48 * 1024 * 1024;

/** Whether a file below `folder` holds `text`, in UTF-8 or in the UTF-16 of the web view's storage. */
function stored(folder, text) {
  const wanted = [Buffer.from(text, 'utf8'), Buffer.from(text, 'utf16le')];
  return readdirSync(folder, { recursive: true, withFileTypes: true }).some((entry) => {
    if (!entry.isFile()) return false;
    const bytes = readFileSync(join(entry.parentPath ?? entry.path, entry.name));
    return wanted.some((w) => bytes.includes(w));
  });
}

async function addLink(name) {
  await ui.type('.dialog-mine input.mono', `${demo.site}/files/${name}\uE007`);
}

test('a finished and an interrupted download are listed again after a restart', async () => {
  ui = await startDemoApp({ demo, bin, settings: { autoCheck: false } });
  await ui.waitStatus('就绪');
  await ui.pressSelector('.side-mine');
  await addLink('liros-brush-pack.dat');
  await ui.session.waitFor('the first download done', async () =>
    (await ui.session.execute('return [...document.querySelectorAll(".dialog-mine .task-state")].map((s) => s.innerText);')).includes('已完成'),
  );
  await addLink(video);
  // the program ends while the video is on its way, after the list has been saved once more
  await ui.session.waitFor('the video half way', async () => /^[1-4]\d%$/.test(
    await ui.session.execute('return document.querySelector(".dialog-mine .task .task-state").innerText;'),
  ), 20000);
  // and once the web view has written the list with the video to its storage on disk
  await ui.session.waitFor('the list on disk', () => stored(ui.dirs.dataHome, video), 30000);
  cpSync(ui.dirs.dataHome, join(kept, 'data'), { recursive: true });
  cpSync(ui.dirs.localAppData, join(kept, 'local'), { recursive: true });
  await ui.stop();

  ui = await startDemoApp({
    demo,
    bin,
    settings: { autoCheck: false },
    prepare: (dirs) => {
      cpSync(join(kept, 'data'), dirs.dataHome, { recursive: true });
      cpSync(join(kept, 'local'), dirs.localAppData, { recursive: true });
    },
  });
  await ui.waitStatus('就绪');
  await ui.press('下载列表');
  await ui.waitElement('.dialog-downloads .dialog-title', '下载列表');
  assert.deepEqual(await rows(), [
    [video, '已中断'],
    ['liros-brush-pack.dat', '已完成'],
  ]);
  await ui.shot('downloads-after-restart');
});

test('an interrupted download continues from its partial file when retried', async () => {
  // A large file from a server that serves ranges comes in pieces into <name>.part, beside a record
  // of the ranges it holds; the file itself appears only once whole.
  const downloads = join(ui.dirs.localAppData, 'Velmora', 'downloads');
  assert.ok(!existsSync(join(downloads, video)));
  const record = JSON.parse(readFileSync(join(downloads, `${video}.part.json`), 'utf8'));
  const partial = record.done.reduce((sum, [begin, end]) => sum + end - begin, 0);
  assert.ok(partial > 0 && partial < videoSize, `${partial} bytes kept`);
  await ui.press('重试', { scope: '.dialog-downloads .task', within: video });
  await ui.session.waitFor('the video done', async () => (await rows())[0]?.[1] === '已完成', 30000);
  assert.equal(statSync(join(downloads, video)).size, videoSize);
  assert.ok(!existsSync(join(downloads, `${video}.part`)));
  // The finished file keeps its record: the link it came from and its size.
  const kept = JSON.parse(readFileSync(join(downloads, `${video}.part.json`), 'utf8'));
  assert.equal(kept.url, record.url);
  assert.equal(kept.size, videoSize);
  assert.deepEqual((await rows()).map((r) => r[0]), [video, 'liros-brush-pack.dat']);
});

test('a failed download says why in Chinese, with the core’s own text beneath, and a gone address offers no retry', async () => {
  await ui.press('关闭', { scope: '.dialog-downloads .dialog-foot' });
  await ui.pressSelector('.side-mine');
  await addLink('gone.zip');
  const failed = await ui.session.waitFor('the failure', () =>
    ui.session.execute(
      `const t = [...document.querySelectorAll('.dialog-mine .task')].find((t) => t.querySelector('.task-name').innerText === 'gone.zip');
       return t && t.querySelector('.task-detail') ? [t.querySelector('.task-state').innerText, t.querySelector('.task-detail').innerText] : null;`,
    ),
  );
  assert.deepEqual(failed, ['下载地址已失效（HTTP 404）', '服务器返回 HTTP 404，请稍后重试']);
  await ui.shot('download-failure-reason');
  // asking a gone address again cannot help
  assert.equal(await ui.element('button', '重试', { scope: '.dialog-mine .task', within: 'gone.zip' }), null);
});
