import { describe, expect, it } from 'vitest';
import { HISTORY_LIMIT } from '../store/downloads';
import { memoryStore, type KeyValueStore } from '../store/storage';
import { createStore } from '../store/store';
import type { DownloadTaskInfo } from '../store/types';
import { fakeBridge, settle } from './fake-bridge';

const info = (patch: Partial<DownloadTaskInfo>): DownloadTaskInfo => ({
  downloadId: 'custom-1700000000001',
  url: 'https://example.com/a.zip',
  fileName: 'a.zip',
  state: 'running',
  downloaded: 0,
  total: 0,
  path: '/d/a.zip',
  ...patch,
});

function run(storage: KeyValueStore, script: Parameters<typeof fakeBridge>[0] = {}) {
  const fake = fakeBridge({ list_installed: () => [], get_settings: { reject: 'x' }, list_downloads: () => [], ...script });
  const store = createStore({ bridge: fake.bridge, storage, applyTheme: () => {}, hasTheme: () => true, notify: () => {} });
  return { store, fake };
}

describe('downloads list', () => {
  it('is still there after a restart; what was running is interrupted and a retry continues it', async () => {
    const storage = memoryStore();
    const first = run(storage, {
      start_custom_download: () => ({ downloadId: 'custom-1700000000002' }),
      list_downloads: () => [
        info({ downloadId: 'atlas-draw-1700000000001', fileName: 'AtlasDraw.zip', state: 'done', downloaded: 9, total: 9, path: '/d/AtlasDraw.zip' }),
      ],
    });
    await first.store.loadAll();
    await first.store.startCustomDownload('https://example.com/big.iso');
    first.store.handleProgress({ downloadId: 'custom-1700000000002', downloaded: 400, total: 1000, speed: 100, state: 'running' });
    first.store.handleProgress({ downloadId: 'custom-1700000000002', downloaded: 500, total: 1000, speed: 200, state: 'running' });
    // speed is smoothed over the events
    expect(first.store.state.downloads[0]).toMatchObject({ name: 'big.iso', downloaded: 500, speed: 140 });

    const second = run(storage, { start_custom_download: () => ({ downloadId: 'custom-1700000000003' }) });
    expect(second.store.state.downloads.map((d) => [d.downloadId, d.name, d.state, d.speed])).toEqual([
      ['custom-1700000000002', 'big.iso', 'interrupted', 0],
      ['atlas-draw-1700000000001', 'Atlas Draw', 'done', 0],
    ]);
    expect(await second.store.retryDownload('custom-1700000000002')).toBeNull();
    expect(second.fake.called('start_custom_download')[0]!.args).toEqual({ url: 'https://example.com/big.iso' });
    expect(second.store.state.downloads.map((d) => [d.downloadId, d.state])).toEqual([
      ['custom-1700000000003', 'running'],
      ['atlas-draw-1700000000001', 'done'],
    ]);
  });

  it('marks a download whose file was checked, also after the core lists it again and after a restart', async () => {
    const storage = memoryStore();
    const first = run(storage, {
      start_custom_download: () => ({ downloadId: 'custom-1700000000002' }),
      list_downloads: () => [info({ downloadId: 'custom-1700000000002', state: 'done', downloaded: 9, total: 9 })],
    });
    await first.store.loadAll();
    await first.store.startCustomDownload('https://example.com/a.zip');
    expect(first.store.state.downloads[0]!.verified).toBeUndefined();
    first.store.handleProgress({ downloadId: 'custom-1700000000002', downloaded: 9, total: 9, speed: 0, state: 'done', verified: true });
    expect(first.store.state.downloads[0]!.verified).toBe(true);
    await settle();
    // the core's list without the member does not take it back
    expect(run(storage).store.state.downloads[0]).toMatchObject({ downloadId: 'custom-1700000000002', verified: true });
  });

  it(`keeps the newest ${HISTORY_LIMIT} and reads a damaged store as empty`, () => {
    const many = Array.from({ length: HISTORY_LIMIT + 5 }, (_, i) => ({ downloadId: `custom-${i}`, state: 'done', startedAt: i }));
    const stored = memoryStore({ 'velmora.downloads': JSON.stringify([{ state: 'done' }, 'x', ...many]) });
    const { store } = run(stored);
    expect(store.state.downloads).toHaveLength(HISTORY_LIMIT);
    expect(store.state.downloads[0]).toMatchObject({ downloadId: 'custom-0', name: 'custom-0', url: '', downloaded: 0 });
    expect(run(memoryStore({ 'velmora.downloads': '{broken' })).store.state.downloads).toEqual([]);
  });

  it('learns the reason of a failure, removes ended entries and clears them', async () => {
    const storage = memoryStore();
    const { store } = run(storage, {
      list_downloads: () => [
        info({ downloadId: 'custom-3', state: 'failed:下载中断：timeout' }),
        info({ downloadId: 'custom-2', state: 'running' }),
        info({ downloadId: 'custom-1', state: 'cancelled' }),
      ],
    });
    await store.refreshDownloads();
    store.handleProgress({ downloadId: 'custom-3', downloaded: 1, total: 0, speed: 0, state: 'failed' });
    await settle();
    expect(store.state.downloads[0]!.state).toBe('failed:下载中断：timeout');
    store.removeDownload('custom-3');
    store.removeDownload('custom-2'); // running: stays
    expect(store.state.downloads.map((d) => d.downloadId)).toEqual(['custom-2', 'custom-1']);
    store.clearFinishedDownloads();
    expect(store.state.downloads.map((d) => d.downloadId)).toEqual(['custom-2']);
    expect(JSON.parse(storage.read('velmora.downloads')).map((d: { downloadId: string }) => d.downloadId)).toEqual(['custom-2']);
  });

  it('tells the end of a direct-link download on the desktop', async () => {
    const told: string[] = [];
    const fake = fakeBridge({ start_custom_download: () => ({ downloadId: 'custom-5' }), list_downloads: () => [] });
    const store = createStore({ bridge: fake.bridge, storage: memoryStore(), applyTheme: () => {}, notify: (title) => told.push(title) });
    await store.startCustomDownload('https://example.com/a.zip');
    store.handleProgress({ downloadId: 'custom-5', downloaded: 9, total: 9, speed: 0, state: 'done' });
    expect(told).toEqual(['a.zip 下载完成']);
  });
});
