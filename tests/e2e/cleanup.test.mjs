// The clean-up of old installers after a download never takes the programs of a product that was
// unpacked into the download folder: the reproduction of a user who installed there, through
// `velmora bridge` against the demo site.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { startDemoBridge, startDemoSite } from './demo.mjs';

let demo;
let core;

before(async () => {
  demo = await startDemoSite({ rate: 0 });
  core = startDemoBridge({ demo, settings: { autoCheck: false, keepInstallers: 2 } });
});
after(async () => {
  await core?.stop();
  await demo?.stop();
});

async function download(productId) {
  const started = await core.request('start_download', { productId, channel: 'github' });
  assert.ok(started.ok, JSON.stringify(started));
  const final = await core.final(started.ok.downloadId);
  assert.equal(final.state, 'done', `${productId}: ${JSON.stringify(final)}`);
  return started.ok.downloadId;
}

test('a product unpacked into the download folder keeps its program when two more products download', async () => {
  assert.ok((await core.request('fetch_catalog', { force: false })).ok);
  // The folder the install step proposed before products got folders of their own.
  const folder = core.downloads;
  const lumen = await download('lumen-sketch');
  assert.equal((await core.request('extract_portable', { downloadId: lumen, targetDir: folder })).ok, true);
  assert.ok(existsSync(join(folder, 'LumenSketch.exe')));

  await download('atlas-draw');
  await download('motif-studio');

  assert.ok(existsSync(join(folder, 'LumenSketch.exe')), 'LumenSketch.exe was deleted by the clean-up');
  const installed = (await core.request('list_installed')).ok;
  const record = installed.find((app) => app.productId === 'lumen-sketch');
  assert.equal(record.executable, join(folder, 'LumenSketch.exe'));
});
