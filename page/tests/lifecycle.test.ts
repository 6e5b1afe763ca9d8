import { describe, expect, it } from 'vitest';
import { builtInCatalog } from '../store/catalog';
import { readHistory } from '../store/downloads';
import { memoryStore, type KeyValueStore } from '../store/storage';
import { createStore, initialSettings } from '../store/store';
import type { InstalledApp, Product, ProgressState } from '../store/types';
import { fakeBridge, settle } from './fake-bridge';

// A product's life after the download starts: failures that end the flow, pausing, the watched
// installer, running products and the uninstall's second question.

const lumen = builtInCatalog.products.find((p) => p.id === 'lumen-sketch')!;
const ledger = builtInCatalog.products.find((p) => p.id === 'ledger-note')!;
const ledgerMsi: Product = {
  ...ledger,
  github: null,
  official: { kind: 'msi', url: 'https://liros.studio/ledger.msi', size: null, sha256: null },
};
const catalog = { ...builtInCatalog, products: builtInCatalog.products.map((p) => (p.id === ledger.id ? ledgerMsi : p)) };

const app = (productId: string, version: string, extra: Partial<InstalledApp> = {}): InstalledApp => ({
  productId,
  version,
  installLocation: `/apps/${productId}`,
  executable: null,
  uninstallString: null,
  source: 'velmora',
  ...extra,
});

function setup(script: Parameters<typeof fakeBridge>[0] = {}, storage: KeyValueStore = memoryStore()) {
  const confirms: string[] = [];
  const answers: boolean[] = [];
  const fake = fakeBridge({
    list_installed: () => [],
    get_settings: () => ({ ...initialSettings, autoCheck: false, downloadDir: '/apps' }),
    list_downloads: () => [],
    start_download: (args) => ({ downloadId: `${args.productId as string}-${fake.called('start_download').length}` }),
    cancel_download: () => true,
    extract_portable: () => true,
    install_msi: () => true,
    ...script,
  });
  const store = createStore({
    bridge: fake.bridge,
    storage,
    confirm: (text) => (confirms.push(text), answers.length > 0 ? answers.shift()! : true),
    applyTheme: () => {},
    hasTheme: () => true,
    notify: () => {},
  });
  store.state.catalog = catalog;
  return { store, fake, confirms, answers };
}

async function downloading(ctx: ReturnType<typeof setup>, product: Product = lumen) {
  await ctx.store.start();
  ctx.store.openInstall(product);
  await ctx.store.beginDownload();
  return ctx.store.state.jobs.find((j) => j.productId === product.id)!.downloadId!;
}

const progress = (downloadId: string, state: ProgressState, extra = {}) => ({ downloadId, downloaded: 97, total: 100, speed: 5, state, ...extra });

describe('a download that failed', () => {
  it('ignores a later done until the user retries', async () => {
    const ctx = setup();
    const id = await downloading(ctx);
    ctx.fake.emit(progress(id, 'failed'));
    ctx.fake.emit(progress(id, 'done'));
    await settle();
    expect(ctx.fake.called('extract_portable')).toHaveLength(0);
    expect(ctx.store.state.jobs[0]).toMatchObject({ phase: 'failed' });
    await ctx.store.retryJob('lumen-sketch');
    const again = ctx.store.state.jobs[0]!.downloadId!;
    ctx.fake.emit(progress(again, 'done'));
    await settle();
    expect(ctx.fake.called('extract_portable').map((c) => c.args.downloadId)).toEqual([again]);
  });

  it.each([
    ['a GitHub download lost on the network', { errorKind: 'network', networkCause: 'timeout' }, lumen, ['retry', 'fixGithub']],
    ['a GitHub address that is gone', { errorKind: 'http', httpStatus: 404 }, lumen, []],
    ['a full disk', { errorKind: 'disk_full' }, lumen, ['retry']],
  ] as const)('offers the next steps of %s', async (_name, kind, product, offers) => {
    const ctx = setup();
    const id = await downloading(ctx, product);
    ctx.fake.emit(progress(id, 'failed', kind));
    await settle();
    expect(ctx.store.state.statusSubject).toEqual({ productId: product.id, downloadId: id });
    expect(ctx.store.failureOffers(product.id)).toEqual(offers);
  });

  it('offers the official channel where the product has one, and takes it', async () => {
    const both: Product = { ...lumen, official: { kind: 'msi', url: 'https://liros.studio/lumen.msi', size: null, sha256: null } };
    const ctx = setup();
    ctx.store.state.catalog = { ...catalog, products: [both] };
    const id = await downloading(ctx, both);
    ctx.fake.emit(progress(id, 'failed', { errorKind: 'network', networkCause: 'name_lookup' }));
    await settle();
    expect(ctx.store.failureOffers(both.id)).toEqual(['retry', 'fixGithub', 'useOfficial']);
    await ctx.store.switchChannel(both.id);
    expect(ctx.fake.called('start_download').at(-1)!.args).toEqual({ productId: both.id, channel: 'official', url: 'https://liros.studio/lumen.msi' });
  });

  it('keeps its message while another product downloads on', async () => {
    const ctx = setup();
    const lumenId = await downloading(ctx);
    ctx.store.openInstall(builtInCatalog.products.find((p) => p.id === 'motif-studio')!);
    await ctx.store.beginDownload();
    const motifId = ctx.store.state.jobs.find((j) => j.productId === 'motif-studio')!.downloadId!;
    ctx.fake.emit(progress(motifId, 'running'));
    expect(ctx.store.state.status).toBe('下载中…');
    ctx.fake.emit(progress(lumenId, 'failed', { errorKind: 'disk_full' }));
    await settle();
    ctx.fake.emit(progress(motifId, 'running'));
    expect(ctx.store.state.status).toBe('Lumen Sketch 下载失败：磁盘空间不足，请清理出空间后重试');
    expect(ctx.store.state.statusSubject?.productId).toBe('lumen-sketch');
  });

  it('drops the failure’s buttons when another message takes the status bar', async () => {
    const ctx = setup({ set_settings: (args) => args.settings });
    const id = await downloading(ctx);
    ctx.fake.emit(progress(id, 'failed'));
    await settle();
    expect(ctx.store.state.statusSubject?.productId).toBe('lumen-sketch');
    await ctx.store.updateSettings({ keepInstallers: 3 });
    expect(ctx.store.state).toMatchObject({ status: '设置已保存', statusSubject: null });
  });
});

describe('the downloads list', () => {
  it('keeps an end an event told over an older task list', async () => {
    let hold: ((tasks: unknown[]) => void) | null = null;
    let holding = false;
    const ctx = setup({ list_downloads: () => (holding ? new Promise((ok) => (hold = ok)) : []) });
    const id = await downloading(ctx);
    ctx.fake.emit(progress(id, 'running'));
    holding = true;
    // a list asked for while it ran answers after the final event
    const asked = ctx.store.refreshDownloads();
    holding = false;
    ctx.fake.emit(progress(id, 'done', { downloaded: 100 }));
    hold!([{ downloadId: id, url: lumen.github!.url, fileName: 'l.zip', state: 'running', downloaded: 97, total: 100, path: '/d/l.zip' }]);
    await asked;
    await settle();
    expect(ctx.store.state.downloads[0]).toMatchObject({ state: 'done', downloaded: 100, path: '/d/l.zip' });
  });
});

describe('pause', () => {
  it('keeps the partial file, stays paused through the core’s cancelled event and a restart, and resumes', async () => {
    const storage = memoryStore();
    const ctx = setup({}, storage);
    const id = await downloading(ctx);
    ctx.fake.emit(progress(id, 'running'));
    await ctx.store.pauseListedDownload(id);
    expect(ctx.fake.called('cancel_download').map((c) => c.args)).toEqual([{ downloadId: id, keepFile: true }]);
    ctx.fake.emit(progress(id, 'cancelled'));
    await settle();
    expect(ctx.store.state.jobs[0]).toMatchObject({ phase: 'paused' });
    expect(ctx.store.state.downloads[0]).toMatchObject({ state: 'paused', downloaded: 97 });
    expect(ctx.store.state.status).toBe('已暂停下载 Lumen Sketch');
    expect(readHistory(storage)[0]).toMatchObject({ downloadId: id, state: 'paused' });

    await ctx.store.resumeListedDownload(id);
    expect(ctx.fake.called('start_download')).toHaveLength(2);
    expect(ctx.store.state.jobs[0]).toMatchObject({ phase: 'downloading', targetDir: '/apps/Lumen Sketch' });
    expect(ctx.store.state.downloads.map((d) => d.state)).toEqual(['running']);
  });

  it('keeps a paused entry paused after a restart and resumes it into its folder', async () => {
    const storage = memoryStore();
    const first = setup({}, storage);
    const id = await downloading(first);
    await first.store.pauseJob('lumen-sketch');
    const later = setup({}, storage);
    await later.store.start();
    expect(later.store.state.downloads[0]).toMatchObject({ downloadId: id, state: 'paused' });
    // its card says so too
    expect(later.store.state.jobs).toMatchObject([{ productId: 'lumen-sketch', phase: 'paused', downloadId: id }]);
    await later.store.resumeListedDownload(id);
    expect(later.fake.called('start_download')[0]!.args).toMatchObject({ productId: 'lumen-sketch', channel: 'github' });
    expect(later.store.state.jobs[0]).toMatchObject({ phase: 'downloading', targetDir: '/apps/Lumen Sketch' });
  });

  it('pauses and resumes a direct link, and 取消 still deletes', async () => {
    const ctx = setup({ start_custom_download: () => ({ downloadId: 'custom-1' }) });
    await ctx.store.start();
    await ctx.store.startCustomDownload('https://example.com/a.zip');
    await ctx.store.pauseListedDownload('custom-1');
    ctx.fake.emit(progress('custom-1', 'cancelled'));
    expect(ctx.store.state.downloads[0]?.state).toBe('paused');
    await ctx.store.resumeListedDownload('custom-1');
    expect(ctx.fake.called('start_custom_download').map((c) => c.args)).toEqual([{ url: 'https://example.com/a.zip' }, { url: 'https://example.com/a.zip' }]);
    expect(ctx.store.state.downloads[0]?.state).toBe('running');
    await ctx.store.cancelListedDownload('custom-1');
    expect(ctx.fake.called('cancel_download').map((c) => c.args)).toEqual([{ downloadId: 'custom-1', keepFile: true }, { downloadId: 'custom-1' }]);
  });
});

describe('the installer', () => {
  it.each([
    ['now installed, with its version', [app('ledger-note', '1.5.3')], 'Ledger Note 已安装，版本 1.5.3'],
    ['ended without installing', [], 'Ledger Note 的安装向导已结束，但没有检测到安装'],
  ] as const)('is shown running until it exits, then the status says it is %s', async (_name, after, status) => {
    let installed: InstalledApp[] = [];
    const ctx = setup({ list_installed: () => installed });
    const id = await downloading(ctx, ledgerMsi);
    ctx.fake.emit(progress(id, 'done'));
    await settle();
    expect(ctx.store.state.status).toBe('已调起 Ledger Note 的安装向导');
    expect(ctx.store.state.jobs[0]).toMatchObject({ phase: 'installerRunning' });
    installed = [...after];
    ctx.fake.emitEvent('install://ended', { downloadId: id, exitCode: 0 });
    await settle();
    expect(ctx.store.state.jobs).toEqual([]);
    expect(ctx.store.state.status).toBe(status);
  });

  it('tells an update that left the old version from one that installed', async () => {
    let version = '1.5.2';
    const ctx = setup({ list_installed: () => [app('ledger-note', version)] });
    const id = await downloading(ctx, ledgerMsi);
    ctx.fake.emit(progress(id, 'done'));
    await settle();
    ctx.fake.emitEvent('install://ended', { downloadId: id, exitCode: 1602 });
    await settle();
    expect(ctx.store.state.status).toBe('Ledger Note 的安装向导已结束，但没有检测到安装');
    version = '1.5.3';
    ctx.store.openInstall(ledgerMsi);
    await ctx.store.beginDownload();
    const second = ctx.store.state.jobs[0]!.downloadId!;
    ctx.fake.emit(progress(second, 'done'));
    await settle();
    ctx.fake.emitEvent('install://ended', { downloadId: second, exitCode: 0 });
    await settle();
    expect(ctx.store.state.status).toBe('Ledger Note 已安装，版本 1.5.3');
  });
});

describe('a running product', () => {
  it('is asked to close before an update replaces its files, and the update waits for it', async () => {
    let running = true;
    const ctx = setup({
      list_installed: (args) => [app('lumen-sketch', '2.3.0', args.checkRunning ? { running } : {})],
    });
    const id = await downloading(ctx);
    ctx.answers.push(false);
    ctx.fake.emit(progress(id, 'done'));
    await settle();
    expect(ctx.confirms.at(-1)).toBe('「Lumen Sketch」正在运行，请先关闭它。\n关闭后点「确定」继续更新，点「取消」先不更新。');
    expect(ctx.fake.called('extract_portable')).toHaveLength(0);
    expect(ctx.store.state.jobs[0]).toMatchObject({ phase: 'failed', failedAt: 'install' });
    expect(ctx.store.state.status).toBe('Lumen Sketch 正在运行，请关闭后再更新');
    // closed now: the retry unpacks
    running = false;
    await ctx.store.retryJob('lumen-sketch');
    await settle();
    expect(ctx.fake.called('extract_portable')).toHaveLength(1);
  });

  it('is asked to close before an uninstall, and looks again after the user says it is closed', async () => {
    const runs = [true, true, false];
    const ctx = setup({
      list_installed: (args) => [app('lumen-sketch', '2.4.1', args.checkRunning ? { running: runs.shift() } : {})],
      uninstall_app: () => false,
    });
    await ctx.store.start();
    await ctx.store.runUninstall(lumen);
    // the uninstall confirmation, then two reminders
    expect(ctx.confirms).toHaveLength(3);
    expect(ctx.fake.called('uninstall_app')).toHaveLength(1);
  });
});

describe('uninstalling a portable product', () => {
  const unpacked = { files: 412, bytes: 52_428_800, shortcuts: 2 };

  it.each([
    ['keeps the files by default', false, { productId: 'lumen-sketch' }, '已移除 Lumen Sketch 的记录，请手动删除所在文件夹'],
    ['removes what Velmora put there on request', true, { productId: 'lumen-sketch', removeFiles: true }, '已卸载 Lumen Sketch，Velmora 解压的文件和快捷方式已删除'],
  ] as const)('asks a second time and %s', async (_name, remove, args, status) => {
    const ctx = setup({ list_installed: () => [app('lumen-sketch', '2.4.1', { unpacked })], uninstall_app: () => false });
    await ctx.store.start();
    await ctx.store.runUninstall(lumen);
    expect(ctx.store.state.uninstallChoice).toEqual({ product: lumen, unpacked });
    expect(ctx.fake.called('uninstall_app')).toHaveLength(0);
    await ctx.store.chooseUninstall(remove);
    expect(ctx.store.state.uninstallChoice).toBeNull();
    expect(ctx.fake.called('uninstall_app').map((c) => c.args)).toEqual([args]);
    expect(ctx.store.state.status).toBe(status);
  });

  it('does not ask for a product with its own uninstaller', async () => {
    const ctx = setup({
      list_installed: () => [app('lumen-sketch', '2.4.1', { unpacked, uninstallString: 'msiexec /x {X}' })],
      uninstall_app: () => true,
    });
    await ctx.store.start();
    await ctx.store.runUninstall(lumen);
    expect(ctx.store.state.uninstallChoice).toBeNull();
    expect(ctx.fake.called('uninstall_app').map((c) => c.args)).toEqual([{ productId: 'lumen-sketch' }]);
  });
});
