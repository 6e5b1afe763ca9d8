import { describe, expect, it } from 'vitest';
import { createMineStore } from '../store/mine';
import { memoryStore } from '../store/storage';
import { createStore } from '../store/store';
import type { DownloadTaskInfo, GithubFixStatus } from '../store/types';
import { fakeBridge, settle } from './fake-bridge';

const on: GithubFixStatus = { applied: true, ip: '140.82.112.3', hostsPath: '/etc/hosts' };
const off: GithubFixStatus = { applied: false, ip: null, hostsPath: '/etc/hosts' };
const task = (patch: Partial<DownloadTaskInfo>): DownloadTaskInfo => ({
  downloadId: 'custom-1',
  url: 'https://example.com/a.zip',
  fileName: 'a.zip',
  state: 'running',
  downloaded: 0,
  total: 0,
  path: '/d/a.zip',
  ...patch,
});

// the first-use notice counts as seen unless a test says otherwise
function setup(script: Parameters<typeof fakeBridge>[0] = {}, stored: Record<string, string> = { 'velmora.githubNotice': '1' }) {
  const fake = fakeBridge({ fix_github_status: () => off, list_downloads: () => [], ...script });
  const storage = memoryStore(stored);
  // the panel's downloader adds to the page's one downloads list
  const store = createStore({ bridge: fake.bridge, storage, applyTheme: () => {}, notify: () => {} });
  return { mine: createMineStore({ bridge: fake.bridge, storage, downloads: store }), store, fake, storage };
}

describe('opening the panel', () => {
  it('shows the notice on the first probe only, and its button goes on probing', async () => {
    const { mine, storage, fake } = setup({ fix_github_probe: () => [] }, {});
    await mine.opened();
    expect(mine.state.noticeOpen).toBe(false);
    await mine.probe();
    expect(mine.state.noticeOpen).toBe(true);
    expect(fake.called('fix_github_probe')).toHaveLength(0);
    mine.confirmNotice(true);
    expect(storage.read('velmora.githubNotice')).toBe('1');
    await settle();
    expect(fake.called('fix_github_probe')).toHaveLength(1);
    await mine.probe();
    expect(mine.state.noticeOpen).toBe(false);
    expect(fake.called('fix_github_probe')).toHaveLength(2);
  });

  it('reloads the status and the downloads list on every opening', async () => {
    const { mine, store, fake } = setup({ fix_github_status: () => on, list_downloads: () => [task({ total: 500 })] });
    await mine.opened();
    expect(mine.state.repair).toEqual(on);
    expect(fake.called('list_downloads')).toHaveLength(1);
    // the list follows progress whether the panel is open or not
    mine.closed();
    store.handleProgress({ downloadId: 'custom-1', downloaded: 100, total: 0, speed: 5, state: 'running' });
    expect(store.state.downloads).toMatchObject([{ downloadId: 'custom-1', downloaded: 100, total: 500, name: 'a.zip', productId: null }]);
    await mine.opened();
    expect(fake.called('list_downloads')).toHaveLength(2);
  });

  it('falls back to no status and keeps the list when the core fails', async () => {
    const { mine, store } = setup({ fix_github_status: { reject: 'x' }, list_downloads: { reject: 'y' } });
    await mine.opened();
    expect(mine.state.repair).toBeNull();
    expect(store.state.downloads).toEqual([]);
  });
});

describe('GitHub repair', () => {
  it('lists probes, applies one and restores', async () => {
    const probes = [
      { ip: '140.82.112.3', latencyMs: 42, source: '系统 DNS' },
      { ip: '20.205.243.166', latencyMs: 88, source: '阿里 DoH' },
    ];
    const { mine, fake } = setup({ fix_github_probe: () => probes, fix_github_apply: () => on, fix_github_restore: () => off });
    const probing = mine.probe();
    expect(mine.state.busy).toBe(true);
    await probing;
    expect(mine.state).toMatchObject({ busy: false, probes, repairMessage: '找到 2 个可用地址，按延迟从低到高排列' });
    await mine.apply('140.82.112.3');
    expect(fake.called('fix_github_apply')[0]!.args).toEqual({ ip: '140.82.112.3' });
    expect(mine.state).toMatchObject({ repair: on, probes, repairMessage: '已启用 140.82.112.3，下次打开 GitHub 会走这个地址' });
    await mine.restore();
    expect(mine.state).toMatchObject({ repair: off, repairMessage: '已还原，hosts 回到你原来的样子' });
  });

  it.each([
    ['probe', { fix_github_probe: { reject: '没有探测到可用地址，请检查网络后重试' } }, '检测失败：没有探测到可用地址，请检查网络后重试'],
    ['probe', { fix_github_probe: () => [] }, '没有探测到可用地址，请检查网络后重试'],
    ['apply', { fix_github_apply: { reject: '地址格式不正确' } }, '启用失败：地址格式不正确'],
    ['restore', { fix_github_restore: { reject: '写入 hosts 被取消或失败，未做任何修改' } }, '还原失败：写入 hosts 被取消或失败，未做任何修改'],
  ] as const)('reports a %s outcome', async (what, script, message) => {
    const { mine } = setup(script as never);
    if (what === 'probe') await mine.probe();
    else if (what === 'apply') await mine.apply('1.2.3.4');
    else await mine.restore();
    expect(mine.state.repairMessage).toBe(message);
    expect(mine.state.busy).toBe(false);
  });

  it('calls nothing in preview mode', async () => {
    const storage = memoryStore({ 'velmora.githubNotice': '1' });
    const mine = createMineStore({ bridge: null, storage, downloads: createStore({ bridge: null, storage, applyTheme: () => {} }) });
    for (const run of [() => mine.probe(), () => mine.restore()]) {
      await run();
      expect(mine.state.repairMessage).toBe('预览模式 · 本地示例数据');
    }
    mine.setLink('https://example.com/x.zip');
    await mine.startDownload();
    expect(mine.state.downloaderMessage).toBe('预览模式 · 本地示例数据');
  });
});

describe('direct downloads', () => {
  it('starts once per pending request and keeps one entry per id', async () => {
    const { mine, store, fake } = setup({ start_custom_download: () => ({ downloadId: 'custom-7' }) });
    mine.setLink('  https://example.com/files/%E4%B8%AD%E6%96%87.zip?x=1  ');
    const first = mine.startDownload();
    const second = mine.startDownload();
    await Promise.all([first, second]);
    expect(fake.called('start_custom_download')).toEqual([
      { cmd: 'start_custom_download', args: { url: 'https://example.com/files/%E4%B8%AD%E6%96%87.zip?x=1' } },
    ]);
    expect(mine.state.link).toBe('');
    expect(store.state.downloads).toMatchObject([
      { downloadId: 'custom-7', url: 'https://example.com/files/%E4%B8%AD%E6%96%87.zip?x=1', fileName: '中文.zip', name: '中文.zip', state: 'running', downloaded: 0, total: 0, path: '' },
    ]);
    mine.setLink('https://example.com/files/%E4%B8%AD%E6%96%87.zip?x=1');
    await mine.startDownload();
    expect(store.state.downloads).toHaveLength(1);
  });

  it('learns the file path of a download started here once it is done', async () => {
    let listed: DownloadTaskInfo[] = [];
    const { mine, store } = setup({ start_custom_download: () => ({ downloadId: 'custom-1' }), list_downloads: () => listed });
    await mine.opened();
    mine.setLink('https://example.com/a.zip');
    await mine.startDownload();
    expect(store.state.downloads[0]!.path).toBe('');
    listed = [task({ state: 'done', downloaded: 9, total: 9 })];
    store.handleProgress({ downloadId: 'custom-1', downloaded: 9, total: 9, speed: 0, state: 'done' });
    await settle();
    expect(store.state.downloads).toMatchObject([
      { downloadId: 'custom-1', url: 'https://example.com/a.zip', fileName: 'a.zip', state: 'done', downloaded: 9, total: 9, path: '/d/a.zip' },
    ]);
  });

  it('ignores a blank link and shows a refused one', async () => {
    const { mine, fake } = setup({ start_custom_download: { reject: '只支持 http 或 https 链接' } });
    mine.setLink('   ');
    await mine.startDownload();
    expect(fake.called('start_custom_download')).toHaveLength(0);
    mine.setLink('ftp://x');
    await mine.startDownload();
    expect(mine.state).toMatchObject({ downloaderMessage: '只支持 http 或 https 链接', link: 'ftp://x', startPending: false });
  });

  it('reports failures of cancel and open folder', async () => {
    const { store, fake } = setup({ cancel_download: { reject: '内部状态异常' }, open_folder: { reject: '打开文件夹失败：no' } });
    expect(await store.cancelListedDownload('custom-1')).toBe('内部状态异常');
    expect(await store.openDownloadFolder('/d/a.zip')).toBe('打开文件夹失败：no');
    expect(fake.called('open_folder')[0]!.args).toEqual({ path: '/d/a.zip' });
  });
});

describe('profile', () => {
  it('stores the nickname trimmed and a chosen avatar', () => {
    const { mine, storage } = setup({}, { 'velmora.nickname': '阿离' });
    expect(mine.state.nickname).toBe('阿离');
    mine.setNickname('  小满  ');
    mine.saveNickname();
    expect(storage.read('velmora.nickname')).toBe('小满');
    expect(mine.state.nickname).toBe('小满');
    mine.setAvatar('');
    expect(mine.state.avatar).toBe('');
    mine.setAvatar('data:image/png;base64,AAAA');
    expect(storage.read('velmora.avatar')).toBe('data:image/png;base64,AAAA');
  });
});
