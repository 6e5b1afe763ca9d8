import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { builtInCatalog } from '../store/catalog';
import { memoryStore } from '../store/storage';
import { createStore, initialSettings, type StoreDeps } from '../store/store';
import type { Catalog, Product, Settings } from '../store/types';
import { fakeBridge, settle } from './fake-bridge';

const lumen = builtInCatalog.products.find((p) => p.id === 'lumen-sketch')!;
const ledger = builtInCatalog.products.find((p) => p.id === 'ledger-note')!;
const officialOnly: Product = {
  ...ledger,
  id: 'ledger-msi',
  name: 'Ledger MSI',
  github: null,
  official: { kind: 'msi', url: 'https://liros.studio/ledger.msi', size: null, sha256: null },
};
const noSource: Product = { ...ledger, id: 'nothing', name: 'Nothing', github: null };
const motif = builtInCatalog.products.find((p) => p.id === 'motif-studio')!;

const settings = (patch: Partial<Settings> = {}): Settings => ({
  ...initialSettings,
  defaultChannel: 'official',
  downloadDir: '/home/u/.cache/Velmora/downloads',
  ...patch,
});

function setup(script: Parameters<typeof fakeBridge>[0] = {}, deps: Partial<StoreDeps> = {}) {
  const fake = fakeBridge({
    list_installed: () => [],
    get_settings: () => settings({ autoCheck: false }),
    ...script,
  });
  const themes: string[] = [];
  const confirms: string[] = [];
  let answer = true;
  const store = createStore({
    bridge: fake.bridge,
    storage: memoryStore(),
    confirm: (text) => (confirms.push(text), answer),
    applyTheme: (choice) => void themes.push(choice),
    hasTheme: () => false,
    openWindow: () => {},
    ...deps,
  });
  return { store, fake, themes, confirms, decline: () => (answer = false) };
}

describe('start-up', () => {
  it('loads the installed list and the settings together and applies the theme', async () => {
    const { store, fake, themes } = setup({
      list_installed: () => [
        { productId: 'ledger-note', version: '1.0.0', installLocation: null, executable: null, uninstallString: null, source: 'registry' },
        { productId: 'ledger-note', version: '1.5.3', installLocation: null, executable: null, uninstallString: null, source: 'velmora' },
      ],
      get_settings: () => settings({ theme: 'dark', autoCheck: false }),
    });
    const started = store.start();
    // both requests leave before either answers
    expect(fake.calls.map((c) => c.cmd)).toEqual(['list_installed', 'get_settings']);
    await started;
    expect(store.state.installed).toEqual({ 'ledger-note': '1.5.3' });
    expect(store.state.settings.theme).toBe('dark');
    expect(themes).toEqual(['system', 'dark']);
    expect(store.state.status).toBe('就绪');
    expect(fake.listenerCount('download://progress')).toBe(1);
    expect(fake.listenerCount('install://ended')).toBe(1);
    expect(fake.called('fetch_catalog')).toHaveLength(0);
  });

  it('keeps the initial settings and the system theme when get_settings fails', async () => {
    const { store, themes } = setup({ get_settings: { reject: 'boom' }, list_installed: { reject: 'nope' }, fetch_catalog: { reject: 'offline' } });
    await store.loadAll();
    expect(store.state.settings).toEqual(initialSettings);
    expect(themes).toEqual([]);
    expect(store.state.installed).toEqual({});
  });

  it('runs on built-in data without a bridge', async () => {
    const store = createStore({ bridge: null, storage: memoryStore(), applyTheme: () => {}, hasTheme: () => true });
    await store.start();
    expect(store.state.status).toBe('预览模式 · 本地示例数据');
    expect(store.state.installed).toEqual({ 'ledger-note': '1.5.2' });
  });

  const coreCatalog = (offline: boolean): Catalog => ({
    updatedAt: '2026-12-01T00:00:00Z',
    offline,
    products: [{ ...lumen, version: '2.5.0', screens: undefined }],
  });

  it('asks the core for its catalog when automatic checks are on and keeps the built-in screenshots', async () => {
    const { store, fake } = setup({
      get_settings: () => settings({ autoCheck: true }),
      fetch_catalog: () => coreCatalog(false),
    });
    expect(store.state.catalog).toBe(builtInCatalog);
    await store.loadAll();
    expect(fake.called('fetch_catalog')[0]!.args).toEqual({ force: false });
    expect(store.state.catalog.products.map((p) => p.version)).toEqual(['2.5.0']);
    expect(store.state.catalog.products[0]!.screens).toEqual(lumen.screens);
    expect(store.state.status).toBe('就绪');
  });

  it.each([
    ['an offline answer', () => coreCatalog(true), '离线 · 显示上次结果', false],
    ['a failure', { reject: '获取软件目录失败：timeout' }, '获取软件目录失败：timeout', true],
  ] as const)('reports %s in the status bar', async (_name, answer, status, keepsBuiltIn) => {
    const { store } = setup({ get_settings: () => settings({ autoCheck: true }), fetch_catalog: answer });
    await store.loadAll();
    expect(store.state.status).toBe(status);
    expect(store.state.catalog === builtInCatalog).toBe(keepsBuiltIn);
  });

  it('reads the wizard flag from storage', () => {
    const fresh = createStore({ bridge: null, storage: memoryStore() });
    expect(fresh.state.wizardPending).toBe(true);
    const storage = memoryStore({ 'velmora.wizardDone': '1' });
    expect(createStore({ bridge: null, storage }).state.wizardPending).toBe(false);
    fresh.finishWizard();
    expect(fresh.state.wizardPending).toBe(false);
  });
});

describe('refresh', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('forces a catalog fetch and shows placeholders for at least 600 ms', async () => {
    const { store, fake } = setup({ fetch_catalog: () => ({ ...builtInCatalog, offline: false }) });
    const done = store.refreshCatalog(true);
    expect(store.state.checking).toBe(true);
    expect(store.state.status).toBe('检测中…');
    await vi.advanceTimersByTimeAsync(599);
    expect(store.state.checking).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(fake.called('fetch_catalog')[0]!.args).toEqual({ force: true });
    expect(fake.called('list_installed')).toHaveLength(1);
    expect(store.state).toMatchObject({ checking: false, status: '就绪' });
  });

  it('keeps the catalog and reports the error when the fetch fails', async () => {
    const { store } = setup({ fetch_catalog: { reject: '刷新太频繁' } });
    const done = store.refreshCatalog(true);
    await vi.advanceTimersByTimeAsync(600);
    await done;
    expect(store.state).toMatchObject({ checking: false, status: '刷新太频繁', catalog: builtInCatalog });
  });

  it('takes 900 ms in preview mode', async () => {
    const store = createStore({ bridge: null, storage: memoryStore(), applyTheme: () => {} });
    const done = store.refreshCatalog(true);
    await vi.advanceTimersByTimeAsync(899);
    expect(store.state.checking).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(store.state).toMatchObject({ checking: false, status: '预览模式 · 本地示例数据' });
  });

  it('does not let a slow earlier fetch overwrite a newer answer', async () => {
    let resolveFirst!: (c: Catalog) => void;
    let n = 0;
    const { store } = setup({
      fetch_catalog: () =>
        ++n === 1
          ? new Promise<Catalog>((r) => (resolveFirst = r))
          : { ...builtInCatalog, offline: false, updatedAt: 'second' },
    });
    const start = store.loadAll.call(store); // autoCheck is off: nothing fetched here
    await start;
    const first = store.refreshCatalog(true);
    const second = store.refreshCatalog(true);
    await vi.advanceTimersByTimeAsync(600);
    await second;
    resolveFirst({ ...builtInCatalog, offline: false, updatedAt: 'first' });
    await first;
    expect(store.state.catalog.updatedAt).toBe('second');
  });
});

describe('launching and uninstalling', () => {
  it('reports a launch, its failure and the preview', async () => {
    const { store } = setup({ launch_app: () => true });
    await store.runLaunch(lumen);
    expect(store.state.status).toBe('已启动 Lumen Sketch');
    const failing = setup({ launch_app: { reject: '找不到主程序' } }).store;
    await failing.runLaunch(lumen);
    expect(failing.state.status).toBe('找不到主程序');
    const preview = createStore({ bridge: null, storage: memoryStore() });
    await preview.runLaunch(lumen);
    expect(preview.state.status).toBe('预览模式 · 无法启动 Lumen Sketch');
  });

  it('asks first, and tells an uninstaller from a removed record', async () => {
    const { store, fake, confirms, decline } = setup({ uninstall_app: () => false });
    await store.runUninstall(ledger);
    expect(confirms[0]).toContain('确定卸载「Ledger Note」吗？');
    expect(store.state.status).toBe('已移除 Ledger Note 的记录，请手动删除所在文件夹');
    // whether it runs, then what is installed after it
    expect(fake.called('list_installed').map((c) => c.args)).toEqual([{ checkRunning: true }, {}]);
    decline();
    store.setStatus('before');
    await store.runUninstall(ledger);
    expect(store.state.status).toBe('before');
    expect(fake.called('uninstall_app')).toHaveLength(1);
  });

  it('refuses an uninstall in preview mode without asking', async () => {
    const confirms: string[] = [];
    const preview = createStore({ bridge: null, storage: memoryStore(), confirm: (text) => (confirms.push(text), true) });
    await preview.runUninstall(ledger);
    expect(preview.state.status).toBe('预览模式 · 无法卸载 Ledger Note');
    expect(confirms).toEqual([]);
  });

  it.each([
    ['an installed product is opened', '1.5.3', 'launch_app'],
    ['an outdated product is updated', '1.5.2', 'start_download'],
    ['a missing product is downloaded', '', 'start_download'],
  ] as const)('runs the primary action: %s', async (_name, version, command) => {
    const { store, fake } = setup({
      list_installed: () =>
        version
          ? [{ productId: 'ledger-note', version, installLocation: null, executable: null, uninstallString: null, source: 'velmora' }]
          : [],
      launch_app: () => true,
      start_download: () => ({ downloadId: 'ledger-note-1' }),
    });
    await store.loadAll();
    store.runPrimary(ledger);
    if (store.state.installStep) {
      store.setInstallDir('/apps/ledger');
      await store.beginDownload();
    }
    await settle();
    expect(fake.calls.map((c) => c.cmd).filter((c) => c === 'launch_app' || c === 'start_download')).toEqual([command]);
  });
});

const app = (productId: string, version: string, installLocation: string | null = null) => ({
  productId,
  version,
  installLocation,
  executable: null,
  uninstallString: null,
  source: 'velmora',
});

describe('install flow', () => {
  async function downloading(script: Parameters<typeof fakeBridge>[0], product: Product = lumen) {
    const ctx = setup({ start_download: () => ({ downloadId: `${product.id}-1` }), list_downloads: () => [], ...script });
    ctx.store.state.settings.downloadDir = '';
    ctx.store.openInstall(product);
    ctx.store.setInstallDir('/apps/lumen');
    await ctx.store.beginDownload();
    return ctx;
  }
  const jobOf = (store: ReturnType<typeof setup>['store'], id: string) => store.state.jobs.find((j) => j.productId === id);

  it('opens at the location step with a folder of the product’s own, and not at all without a source', () => {
    const { store } = setup();
    store.openDetail(lumen);
    store.state.settings.downloadDir = '/downloads/';
    store.openInstall(lumen);
    expect(store.state.detailProduct).toBeNull();
    expect(store.state.installStep).toMatchObject({
      channel: 'github',
      step: 'location',
      targetDir: '/downloads/Lumen Sketch',
      shortcuts: { startMenu: true, desktop: true, taskbar: false },
      update: null,
    });
    store.closeInstall();
    store.state.settings.downloadDir = 'D:\\Liros';
    store.openInstall({ ...lumen, name: 'Lumen: Sketch?' });
    expect(store.state.installStep?.targetDir).toBe('D:\\Liros\\Lumen_ Sketch_');
    store.closeInstall();
    store.openInstall(noSource);
    expect(store.state.installStep).toBeNull();
    expect(store.state.status).toBe('Nothing 暂未提供下载源');
  });

  it('proposes the recorded folder for an update and names the versions', async () => {
    const { store } = setup({ list_installed: () => [app('ledger-note', '1.5.2', '/home/u/Apps/Ledger')] });
    await store.loadAll();
    store.openInstall(ledger);
    expect(store.state.installStep).toMatchObject({ targetDir: '/home/u/Apps/Ledger', update: { from: '1.5.2', to: '1.5.3' } });
  });

  it.each([
    ['another product’s folder', '/apps/Atlas', '「/apps/Atlas」是 Atlas Draw 的安装位置。'],
    ['a folder inside it', '/apps/Atlas/plugins', '「/apps/Atlas/plugins」是 Atlas Draw 的安装位置。'],
    ['the default folder itself', '/home/u/Liros/', '「/home/u/Liros/」里已经有别的文件'],
    ['the folder around other products', '/apps', '「/apps」里已经有别的文件'],
    ['the product’s own folder', '/apps/Lumen', null],
    ['a new folder', '/apps/New', null],
  ] as const)('asks before unpacking into %s', async (_name, folder, question) => {
    const { store, fake, confirms, decline } = setup({
      get_settings: () => settings({ autoCheck: false, downloadDir: '/home/u/Liros' }),
      list_installed: () => [app('atlas-draw', '1.8.0', '/apps/Atlas'), app('lumen-sketch', '2.4.0', '/apps/Lumen')],
      start_download: () => ({ downloadId: 'lumen-sketch-1' }),
    });
    await store.loadAll();
    decline();
    store.openInstall(lumen);
    store.setInstallDir(folder);
    await store.beginDownload();
    if (question === null) {
      expect(confirms).toEqual([]);
      expect(fake.called('start_download')).toHaveLength(1);
      return;
    }
    expect(confirms[0]).toContain(question);
    // declined: still at the location step, nothing started
    expect(store.state.installStep?.step).toBe('location');
    expect(fake.called('start_download')).toHaveLength(0);
  });

  it('needs a folder before it starts', async () => {
    const { store, fake } = setup();
    store.state.settings.downloadDir = '';
    store.openInstall(lumen);
    await store.beginDownload();
    expect(store.state.status).toBe('还没有选择文件夹');
    expect(fake.called('start_download')).toHaveLength(0);
  });

  it('sends the channel address and follows only its own download', async () => {
    const { store, fake } = await downloading({});
    expect(fake.called('start_download')[0]!.args).toEqual({ productId: 'lumen-sketch', channel: 'github', url: lumen.github!.url });
    expect(store.state.installStep).toBeNull();
    expect(store.state.status).toBe('正在下载 Lumen Sketch…');
    expect(jobOf(store, 'lumen-sketch')).toMatchObject({ downloadId: 'lumen-sketch-1', phase: 'downloading', targetDir: '/apps/lumen' });
    expect(store.state.downloads[0]).toMatchObject({ downloadId: 'lumen-sketch-1', name: 'Lumen Sketch', state: 'running', total: lumen.github!.size });
    store.handleProgress({ downloadId: 'custom-9', downloaded: 5, total: 10, speed: 1, state: 'failed' });
    expect(jobOf(store, 'lumen-sketch')?.phase).toBe('downloading');
    expect(store.state.status).toBe('正在下载 Lumen Sketch…');
    store.handleProgress({ downloadId: 'lumen-sketch-1', downloaded: 5, total: 10, speed: 100, state: 'running' });
    expect(store.state.status).toBe('下载中…');
    expect(store.state.downloads[0]).toMatchObject({ downloaded: 5, total: 10, speed: 100 });
  });

  it('keeps a failed start on the card with its reason', async () => {
    const { store, fake } = setup({ start_download: { reject: '该软件暂无可用的下载地址' } });
    store.openInstall({ ...lumen, github: { ...lumen.github!, url: '' } });
    store.setInstallDir('/x');
    await store.beginDownload();
    expect(fake.called('start_download')[0]!.args).toEqual({ productId: 'lumen-sketch', channel: 'github' });
    expect(store.state.status).toBe('该软件暂无可用的下载地址');
    expect(jobOf(store, 'lumen-sketch')).toMatchObject({ phase: 'failed', failure: '该软件暂无可用的下载地址', failedAt: 'download' });
    store.dismissJob('lumen-sketch');
    expect(store.state.jobs).toEqual([]);
  });

  it('extracts a portable package and offers the shortcuts', async () => {
    const { store, fake } = await downloading({ extract_portable: () => true });
    store.handleProgress({ downloadId: 'lumen-sketch-1', downloaded: 10, total: 10, speed: 0, state: 'done' });
    await settle();
    expect(fake.called('extract_portable')[0]!.args).toEqual({ downloadId: 'lumen-sketch-1', targetDir: '/apps/lumen' });
    expect(store.state.status).toBe('已解压到 /apps/lumen');
    expect(store.state.installStep).toMatchObject({ step: 'shortcuts', targetDir: '/apps/lumen', product: { id: 'lumen-sketch' } });
    expect(store.state.jobs).toEqual([]);
    expect(store.state.downloads[0]?.state).toBe('done');
  });

  it('tells on the desktop when an install ends, a download fails or an installer waits for its confirmation', async () => {
    const told: string[] = [];
    const notify = (title: string) => void told.push(title);
    const portable = await downloading({ extract_portable: () => true });
    const ok = createStore({ bridge: portable.fake.bridge, storage: memoryStore(), notify, applyTheme: () => {} });
    ok.state.settings.downloadDir = '/apps';
    ok.openInstall(lumen);
    await ok.beginDownload();
    ok.handleProgress({ downloadId: 'lumen-sketch-1', downloaded: 1, total: 1, speed: 0, state: 'done' });
    await settle();
    const failing = createStore({ bridge: portable.fake.bridge, storage: memoryStore(), notify, applyTheme: () => {} });
    failing.state.settings.downloadDir = '/apps';
    failing.openInstall(lumen);
    await failing.beginDownload();
    failing.handleProgress({ downloadId: 'lumen-sketch-1', downloaded: 0, total: 1, speed: 0, state: 'failed' });
    await settle();
    const official = await downloading({}, officialOnly);
    const msi = createStore({ bridge: official.fake.bridge, storage: memoryStore(), notify, confirm: () => false, applyTheme: () => {} });
    msi.openInstall(officialOnly);
    await msi.beginDownload();
    msi.handleProgress({ downloadId: 'ledger-msi-1', downloaded: 1, total: 1, speed: 0, state: 'done' });
    await settle();
    expect(told).toEqual(['Lumen Sketch 已安装', 'Lumen Sketch 下载失败', '该软件 下载完成，回到 Velmora 确认后开始安装']);
  });

  it('keeps a failed extraction as a failed job that a retry unpacks again', async () => {
    let answer: () => unknown = () => Promise.reject('解压失败：bad zip');
    const { store, fake } = await downloading({ extract_portable: () => answer() });
    store.handleProgress({ downloadId: 'lumen-sketch-1', downloaded: 10, total: 10, speed: 0, state: 'done' });
    await settle();
    expect(store.state).toMatchObject({ status: '解压失败：bad zip', installStep: null });
    expect(jobOf(store, 'lumen-sketch')).toMatchObject({ phase: 'failed', failedAt: 'install', failure: '解压失败：bad zip' });
    answer = () => true;
    await store.retryJob('lumen-sketch');
    await settle();
    // the finished download is unpacked again, not fetched again
    expect(fake.called('start_download')).toHaveLength(1);
    expect(fake.called('extract_portable')).toHaveLength(2);
    expect(store.state.installStep?.step).toBe('shortcuts');
  });

  it('asks before the Windows Installer starts, and skips it when declined', async () => {
    const accepted = await downloading({ install_msi: () => true }, officialOnly);
    accepted.store.handleProgress({ downloadId: 'ledger-msi-1', downloaded: 1, total: 1, speed: 0, state: 'done' });
    await settle();
    // the product is not in the catalog shown, so the texts fall back to a generic name
    expect(accepted.confirms[0]).toBe(
      '「该软件」下载完成。\n即将启动安装程序，向导里可以选择安装位置、创建快捷方式。\n\n现在开始安装吗？',
    );
    expect(accepted.fake.called('install_msi')[0]!.args).toEqual({ downloadId: 'ledger-msi-1' });
    expect(accepted.store.state.status).toBe('已调起 该软件 的安装向导');
    expect(accepted.fake.called('extract_portable')).toHaveLength(0);

    const declined = await downloading({ install_msi: () => true }, officialOnly);
    declined.decline();
    declined.store.handleProgress({ downloadId: 'ledger-msi-1', downloaded: 1, total: 1, speed: 0, state: 'done' });
    await settle();
    expect(declined.fake.called('install_msi')).toHaveLength(0);
    expect(declined.store.state).toMatchObject({ status: '已跳过安装，可在「已安装」里重装', jobs: [] });
  });

  it('starts an official download without a folder: the installer chooses its own', async () => {
    const { store, fake } = setup({ start_download: () => ({ downloadId: 'ledger-msi-1' }) });
    store.state.settings.downloadDir = '';
    store.openInstall(officialOnly);
    expect(store.state.installStep?.targetDir).toBe('');
    await store.beginDownload();
    expect(fake.called('start_download')[0]!.args).toMatchObject({ productId: 'ledger-msi', channel: 'official' });
  });

  it('shows why a download failed, and a retry continues it', async () => {
    let tasks = [{ downloadId: 'lumen-sketch-1', url: lumen.github!.url, fileName: 'x.zip', state: 'failed:下载中断：Recv failure: Connection reset by peer', downloaded: 3, total: 10, path: '/d/x.zip' }];
    const { store, fake } = await downloading({ list_downloads: () => tasks });
    store.handleProgress({ downloadId: 'lumen-sketch-1', downloaded: 3, total: 10, speed: 0, state: 'failed' });
    expect(store.state.status).toBe('下载失败，请重试');
    await settle();
    expect(store.state.status).toBe('Lumen Sketch 下载失败：网络连接中断了');
    expect(jobOf(store, 'lumen-sketch')).toMatchObject({ phase: 'failed', failedAt: 'download' });
    expect(store.state.downloads[0]?.state).toBe('failed:下载中断：Recv failure: Connection reset by peer');

    fake.calls.length = 0;
    tasks = [];
    await store.retryJob('lumen-sketch');
    expect(fake.called('start_download')[0]!.args).toEqual({ productId: 'lumen-sketch', channel: 'github', url: lumen.github!.url });
    expect(jobOf(store, 'lumen-sketch')?.phase).toBe('downloading');
    // the entry of the failed attempt gives way to the new one
    expect(store.state.downloads.map((d) => d.downloadId)).toEqual(['lumen-sketch-1']);
    expect(store.state.downloads[0]?.state).toBe('running');
  });

  it('ends the job on a cancelled event', async () => {
    const { store } = await downloading({});
    store.handleProgress({ downloadId: 'lumen-sketch-1', downloaded: 3, total: 10, speed: 0, state: 'cancelled' });
    expect(store.state.status).toBe('已取消下载');
    expect(store.state.jobs).toEqual([]);
  });

  it('cancels a product download from its card', async () => {
    const { store, fake } = await downloading({ cancel_download: () => true });
    await store.cancelJob('lumen-sketch');
    expect(fake.called('cancel_download')[0]!.args).toEqual({ downloadId: 'lumen-sketch-1' });
    expect(store.state).toMatchObject({ jobs: [], status: '已取消下载' });
    // the core's own cancelled event arrives later and changes nothing
    store.setStatus('next');
    store.handleProgress({ downloadId: 'lumen-sketch-1', downloaded: 3, total: 10, speed: 0, state: 'cancelled' });
    expect(store.state.status).toBe('next');
  });

  it('installs two products downloading at once, each after its own download', async () => {
    const { store, fake } = setup({
      start_download: (args) => ({ downloadId: `${args.productId as string}-1` }),
      extract_portable: () => true,
      list_downloads: () => [],
    });
    store.state.settings.downloadDir = '/home/u/Liros';
    store.openInstall(lumen);
    await store.beginDownload();
    store.openInstall(motif);
    await store.beginDownload();
    expect(store.state.jobs.map((j) => [j.productId, j.phase, j.targetDir])).toEqual([
      ['lumen-sketch', 'downloading', '/home/u/Liros/Lumen Sketch'],
      ['motif-studio', 'downloading', '/home/u/Liros/Motif Studio'],
    ]);
    store.handleProgress({ downloadId: 'motif-studio-1', downloaded: 9, total: 9, speed: 0, state: 'done' });
    store.handleProgress({ downloadId: 'lumen-sketch-1', downloaded: 9, total: 9, speed: 0, state: 'done' });
    await settle();
    expect(fake.called('extract_portable').map((c) => c.args)).toEqual([
      { downloadId: 'motif-studio-1', targetDir: '/home/u/Liros/Motif Studio' },
      { downloadId: 'lumen-sketch-1', targetDir: '/home/u/Liros/Lumen Sketch' },
    ]);
    // one shortcut step at a time, the second once the first is done
    expect(store.state.installStep).toMatchObject({ step: 'shortcuts', product: { id: 'motif-studio' } });
    store.skipShortcuts();
    await settle();
    expect(store.state.installStep).toMatchObject({ step: 'shortcuts', product: { id: 'lumen-sketch' } });
    store.skipShortcuts();
    await settle();
    expect(store.state.installStep).toBeNull();
  });

  it('lets a confirmation wait while a dialog is open', async () => {
    const { store, confirms } = await downloading({ install_msi: () => true }, officialOnly);
    store.openInstall(lumen);
    store.handleProgress({ downloadId: 'ledger-msi-1', downloaded: 1, total: 1, speed: 0, state: 'done' });
    await settle();
    expect(confirms).toEqual([]);
    expect(jobOf(store, 'ledger-msi')?.phase).toBe('waiting');
    store.closeInstall();
    await settle();
    expect(confirms).toHaveLength(1);
  });

  it('updates every product with an update, each into its own folder', async () => {
    const { store, fake } = setup({
      list_installed: () => [app('lumen-sketch', '2.3.0', '/apps/Lumen'), app('ledger-note', '1.5.2'), app('atlas-draw', '1.8.0', '/apps/Atlas')],
      start_download: (args) => ({ downloadId: `${args.productId as string}-1` }),
      get_settings: () => settings({ autoCheck: false, downloadDir: '/apps' }),
    });
    await store.loadAll();
    store.updateAll();
    await settle();
    // Ledger Note has no recorded folder: its proposal is checked, it is new, so it goes too
    expect(fake.called('start_download').map((c) => c.args.productId)).toEqual(['lumen-sketch', 'ledger-note']);
    expect(store.state.jobs.map((j) => [j.productId, j.targetDir, j.update])).toEqual([
      ['lumen-sketch', '/apps/Lumen', { from: '2.3.0', to: '2.4.1' }],
      ['ledger-note', '/apps/Ledger Note', { from: '1.5.2', to: '1.5.3' }],
    ]);
    expect(store.state.status).toBe('正在下载 Ledger Note…');
  });

  describe('shortcut step', () => {
    const atShortcuts = (script: Parameters<typeof fakeBridge>[0]) => {
      const ctx = setup(script);
      ctx.store.openInstall(lumen);
      ctx.store.state.installStep!.step = 'shortcuts';
      ctx.store.setInstallDir('/apps/lumen');
      return ctx;
    };

    it('joins the messages of shortcuts that failed', async () => {
      const { store, fake } = atShortcuts({
        create_shortcuts: () => ({ startMenu: true, desktop: false, taskbar: false, messages: ['桌面快捷方式创建失败', '任务栏无法固定'] }),
      });
      store.toggleShortcut('taskbar');
      await store.confirmShortcuts();
      expect(fake.called('create_shortcuts')[0]!.args).toEqual({
        productId: 'lumen-sketch',
        targetDir: '/apps/lumen',
        startMenu: true,
        desktop: true,
        taskbar: true,
      });
      expect(store.state.status).toBe('快捷方式部分失败：桌面快捷方式创建失败；任务栏无法固定');
      expect(store.state.installStep).toBeNull();
    });

    it('creates nothing when every box is cleared, and counts closing as skipping', async () => {
      const { store, fake } = atShortcuts({ create_shortcuts: () => ({ startMenu: true, desktop: true, taskbar: false, messages: [] }) });
      store.toggleShortcut('startMenu');
      store.toggleShortcut('desktop');
      await store.confirmShortcuts();
      expect(fake.called('create_shortcuts')).toHaveLength(0);
      expect(store.state.status).toBe('Lumen Sketch 已安装，点「打开」即可使用');
      store.openInstall(lumen);
      store.state.installStep!.step = 'shortcuts';
      store.setStatus('');
      store.skipShortcuts();
      expect(store.state).toMatchObject({ installStep: null, status: 'Lumen Sketch 已安装，点「打开」即可使用' });
    });
  });

  it('walks the preview from the location step straight to the shortcut step', async () => {
    const store = createStore({ bridge: null, storage: memoryStore(), applyTheme: () => {} });
    store.openInstall(lumen);
    await store.browseInstallDir();
    await store.beginDownload();
    expect(store.state.status).toBe('预览模式 · 只演示界面，不会真的下载');
    expect(store.state.installStep?.step).toBe('shortcuts');
    await store.confirmShortcuts();
    expect(store.state.status).toBe('预览模式 · 只演示界面，不会真的下载');
  });
});

describe('settings', () => {
  it('saves the whole merged record and takes the core answer', async () => {
    const { store, fake, themes } = setup({ set_settings: (args) => ({ ...(args.settings as Settings), keepInstallers: 5 }) });
    await store.loadAll();
    expect(await store.updateSettings({ theme: 'light', keepInstallers: 4 })).toBe(true);
    expect(fake.called('set_settings')[0]!.args.settings).toEqual(settings({ autoCheck: false, theme: 'light', keepInstallers: 4 }));
    expect(store.state.settings.keepInstallers).toBe(5);
    expect(themes.at(-1)).toBe('light');
  });

  it('reports a failed save', async () => {
    const { store } = setup({ set_settings: { reject: '写入文件失败：disk full' } });
    expect(await store.updateSettings({ autoCheck: false })).toBe(false);
    expect(store.state.status).toBe('设置保存失败：写入文件失败：disk full');
  });

  it('keeps a change for this run in preview mode', async () => {
    const store = createStore({ bridge: null, storage: memoryStore(), applyTheme: () => {} });
    expect(await store.updateSettings({ keepInstallers: 4 })).toBe(true);
    expect(store.state.settings.keepInstallers).toBe(4);
    expect(store.state.status).toBe('预览模式 · 本地示例数据');
  });

  it('keeps a theme from the toggle for this run only', () => {
    const { store, fake } = setup();
    store.setTheme('dark');
    expect(store.state.settings.theme).toBe('dark');
    expect(fake.called('set_settings')).toHaveLength(0);
  });
});
