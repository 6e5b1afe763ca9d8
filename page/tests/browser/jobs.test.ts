import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { bridgeDouble, calls, defaultSettings, emitProgress, installedApp, openPage, serve, setAnswer, shoot, type Answer } from './harness';

// Several products on their way at once, failures with their reasons, updates, and the downloads
// list that outlives the program.
let server: Awaited<ReturnType<typeof serve>>;
beforeAll(async () => {
  server = await serve();
});
afterAll(() => server.close());

const status = (page: Page) => page.locator('.status-text').textContent();
const card = (page: Page, name: string) => page.locator('.card', { hasText: name });

function core(extra: Record<string, Answer> = {}): string {
  return bridgeDouble({
    list_installed: { value: [] },
    get_settings: { value: { ...defaultSettings, downloadDir: '/home/liros/Liros' } },
    list_downloads: { value: [] },
    start_download: { value: { downloadId: 'x' } },
    extract_portable: { value: true },
    ...extra,
  });
}

async function startInstall(page: Page, name: string, downloadId: string) {
  await setAnswer(page, 'start_download', { value: { downloadId } });
  await card(page, name).getByRole('button', { name: `下载 ${name}` }).click();
  await page.getByRole('dialog', { name: `安装 ${name}` }).getByRole('button', { name: '开始下载' }).click();
  await expect.poll(() => status(page)).toBe(`正在下载 ${name}…`);
}

describe.each(['light', 'dark'] as const)('%s theme', (theme) => {
  it('installs two products at once, each card with its own progress, their steps one after the other', async () => {
    const { page, errors, close } = await openPage(server.url, { colorScheme: theme, init: core({ get_settings: { value: { ...defaultSettings, theme, downloadDir: '/home/liros/Liros' } } }) });
    try {
      await startInstall(page, 'Lumen Sketch', 'lumen-sketch-1');
      await startInstall(page, 'Motif Studio', 'motif-studio-1');
      await emitProgress(page, { downloadId: 'lumen-sketch-1', downloaded: 30_000_000, total: 48_236_544, speed: 2_500_000, state: 'running' });
      await emitProgress(page, { downloadId: 'motif-studio-1', downloaded: 9_000_000, total: 63_504_384, speed: 1_800_000, state: 'running' });
      await expect.poll(() => card(page, 'Lumen Sketch').locator('.job-state').textContent()).toBe('62%');
      expect(await card(page, 'Motif Studio').locator('.job-state').textContent()).toBe('14%');
      expect(await card(page, 'Motif Studio').locator('.job-rate').textContent()).toBe('1.7 MB/s · 剩余 30 秒');
      expect(await page.locator('.transfer-name').textContent()).toBe('2 个下载 · 37.2 MB / 106.6 MB');
      await shoot(page, `${theme}-queue-two-products`);

      // Motif finishes first and is unpacked while the other still downloads; the other's step waits for it
      await emitProgress(page, { downloadId: 'motif-studio-1', downloaded: 63_504_384, total: 63_504_384, speed: 0, state: 'done' });
      const dialog = page.getByRole('dialog', { name: '安装 Motif Studio' });
      await dialog.getByText('Motif Studio 已经解压好了').waitFor();
      await emitProgress(page, { downloadId: 'lumen-sketch-1', downloaded: 48_236_544, total: 48_236_544, speed: 0, state: 'done' });
      await expect.poll(async () => (await calls(page, 'extract_portable')).map((c) => c.args.targetDir)).toEqual([
        '/home/liros/Liros/Motif Studio',
        '/home/liros/Liros/Lumen Sketch',
      ]);
      expect(await page.getByRole('dialog').count()).toBe(1);
      await dialog.getByRole('button', { name: '跳过' }).click();
      await page.getByRole('dialog', { name: '安装 Lumen Sketch' }).getByText('Lumen Sketch 已经解压好了').waitFor();
      expect(await page.getByRole('dialog').count()).toBe(1);
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it('shows why a download failed on the card and in the status bar, and retries it', async () => {
    const failed = {
      downloadId: 'atlas-draw-1',
      url: 'https://github.com/lirosstudio/atlas-draw/releases/download/v1.8.0/AtlasDraw-1.8.0-win64-portable.zip',
      fileName: 'AtlasDraw-1.8.0-win64-portable.zip',
      state: 'failed:网络请求失败：Could not resolve host: github.com',
      downloaded: 0,
      total: 0,
      path: '/home/liros/.cache/Velmora/downloads/AtlasDraw-1.8.0-win64-portable.zip',
    };
    const { page, close } = await openPage(server.url, { colorScheme: theme, init: core({ get_settings: { value: { ...defaultSettings, theme, downloadDir: '/home/liros/Liros' } } }) });
    try {
      await startInstall(page, 'Atlas Draw', 'atlas-draw-1');
      await setAnswer(page, 'list_downloads', { value: [failed] });
      await emitProgress(page, { downloadId: 'atlas-draw-1', downloaded: 0, total: 0, speed: 0, state: 'failed' });
      await expect.poll(() => status(page)).toBe('Atlas Draw 下载失败：找不到服务器，请检查网络连接或 DNS 设置');
      const atlas = card(page, 'Atlas Draw');
      expect(await atlas.locator('.job-reason').textContent()).toBe('找不到服务器，请检查网络连接或 DNS 设置');
      expect(await atlas.locator('.job-detail').textContent()).toBe('网络请求失败：Could not resolve host: github.com');
      expect(await page.getByRole('button', { name: '重试下载 Atlas Draw' }).count()).toBe(2);
      await shoot(page, `${theme}-failure-reason`);

      await setAnswer(page, 'start_download', { value: { downloadId: 'atlas-draw-2' } });
      await atlas.getByRole('button', { name: '重试下载 Atlas Draw' }).click();
      await expect.poll(() => status(page)).toBe('正在下载 Atlas Draw…');
      expect((await calls(page, 'start_download')).map((c) => c.args.productId)).toEqual(['atlas-draw', 'atlas-draw']);
      expect(await atlas.getByRole('button', { name: '取消下载 Atlas Draw' }).count()).toBe(1);
    } finally {
      await close();
    }
  });

  it('offers all updates at once; an update names both versions and goes to the recorded folder', async () => {
    const { page, close } = await openPage(server.url, {
      colorScheme: theme,
      init: core({
        get_settings: { value: { ...defaultSettings, theme, downloadDir: '/home/liros/Liros' } },
        list_installed: {
          value: [
            { ...installedApp('lumen-sketch', '2.3.0'), installLocation: '/home/liros/Apps/Lumen' },
            { ...installedApp('ledger-note', '1.5.2'), installLocation: '/home/liros/Apps/Ledger' },
          ],
        },
      }),
    });
    try {
      const banner = page.locator('.updates-banner');
      await expect.poll(() => banner.textContent()).toBe('2 个软件有新版本全部更新');
      await card(page, 'Lumen Sketch').getByRole('button', { name: '更新 Lumen Sketch' }).click();
      const dialog = page.getByRole('dialog', { name: '更新 Lumen Sketch' });
      expect(await dialog.locator('.version-change dd').textContent()).toBe('2.3.0 → 2.4.1');
      expect(await dialog.locator('.folder-path').textContent()).toBe('/home/liros/Apps/Lumen');
      await shoot(page, `${theme}-update-dialog`);
      await dialog.getByRole('button', { name: '取消' }).click();

      await setAnswer(page, 'start_download', { value: { downloadId: 'one-1' } });
      await banner.getByRole('button', { name: '全部更新' }).click();
      await expect.poll(async () => (await calls(page, 'start_download')).map((c) => c.args.productId)).toEqual(['lumen-sketch', 'ledger-note']);
      expect(await page.getByRole('dialog').count()).toBe(0);
    } finally {
      await close();
    }
  });

  it('lists downloads of an earlier run after a restart, with retry, open folder and remove', async () => {
    const { page, context, close } = await openPage(server.url, {
      colorScheme: theme,
      init: core({
        get_settings: { value: { ...defaultSettings, theme } },
        start_custom_download: { value: { downloadId: 'custom-1700000009999' } },
        open_folder: { value: true },
        list_downloads: {
          value: [
            { downloadId: 'custom-1700000000003', url: 'https://example.com/assets/brush-pack.zip', fileName: 'brush-pack.zip', state: 'running', downloaded: 7_340_032, total: 18_874_368, path: '/home/liros/.cache/Velmora/downloads/brush-pack.zip' },
            { downloadId: 'lumen-sketch-1700000000002', url: 'https://github.com/x/LumenSketch.zip', fileName: 'LumenSketch-2.4.1-win64-portable.zip', state: 'done', downloaded: 48_236_544, total: 48_236_544, path: '/home/liros/.cache/Velmora/downloads/LumenSketch-2.4.1-win64-portable.zip' },
            { downloadId: 'custom-1700000000001', url: 'https://example.com/big.iso', fileName: 'big.iso', state: 'failed:下载中断：Operation timed out after 20000 milliseconds', downloaded: 1_048_576, total: 9_437_184, path: '/home/liros/.cache/Velmora/downloads/big.iso' },
          ],
        },
      }),
    });
    try {
      await expect.poll(() => page.evaluate(() => JSON.parse(localStorage.getItem('velmora.downloads') ?? '[]').length)).toBe(3);
      // a new start of the program: the core knows nothing of the earlier run
      await page.addInitScript({ content: 'window.__script.list_downloads = { value: [] };' });
      await page.reload();
      await page.getByRole('button', { name: '打开下载列表' }).click();
      const list = page.getByRole('dialog', { name: '下载列表' });
      const rows = list.locator('.task');
      await expect.poll(() => rows.count()).toBe(3);
      expect(await rows.locator('.task-name').allTextContents()).toEqual(['brush-pack.zip', 'Lumen Sketch', 'big.iso']);
      expect(await rows.locator('.task-state').allTextContents()).toEqual(['已中断', '已完成', '连接超时，网络可能太慢或不稳定']);
      await shoot(page, `${theme}-downloads-after-restart`);

      await rows.nth(1).getByRole('button', { name: '打开 Lumen Sketch 所在的文件夹' }).click();
      expect((await calls(page, 'open_folder'))[0]!.args).toEqual({ path: '/home/liros/.cache/Velmora/downloads/LumenSketch-2.4.1-win64-portable.zip' });
      await rows.nth(0).getByRole('button', { name: '重试下载 brush-pack.zip' }).click();
      await expect.poll(() => rows.first().locator('.task-state').textContent()).toBe('下载中…');
      expect((await calls(page, 'start_custom_download'))[0]!.args).toEqual({ url: 'https://example.com/assets/brush-pack.zip' });
      await rows.nth(2).getByRole('button', { name: '从列表中移除 big.iso' }).click();
      await expect.poll(() => rows.count()).toBe(2);
      void context;
    } finally {
      await close();
    }
  });
});

it('shows release notes as text, with the release date and the package size', async () => {
  const hostile = {
    updatedAt: '2026-12-01T08:30:00Z',
    offline: false,
    products: [
      {
        id: 'lumen-sketch',
        name: 'Lumen Sketch',
        family: 'creation',
        tagline: '速写',
        description: '说明',
        repo: 'lirosstudio/lumen-sketch',
        icon: '/icons/lumen-sketch.png',
        version: '2.4.1',
        versionSource: 'GitHub',
        releasedAt: '2026-10-28',
        official: { kind: 'msi', url: '', size: null, sha256: null },
        github: { kind: 'portable', url: 'https://github.com/x/y.zip', size: 48_236_544, sha256: null },
        notes: '## 新版本\n\n- <img src=x onerror="window.__pwned=1">修复\n- [主页](https://liros.studio)',
      },
    ],
  };
  const { page, close } = await openPage(server.url, {
    init: core({ get_settings: { value: { ...defaultSettings, autoCheck: true } }, fetch_catalog: { value: hostile }, open_url: { value: true } }),
  });
  try {
    await expect.poll(() => card(page, 'Lumen Sketch').locator('.card-tagline').textContent()).toBe('速写');
    await card(page, 'Lumen Sketch').locator('.card-head').click();
    const detail = page.getByRole('dialog', { name: '软件详情' });
    expect(await detail.locator('.fact', { hasText: '发布日期' }).locator('dd').textContent()).toBe('2026-10-28');
    expect(await detail.locator('.fact', { hasText: '安装包大小' }).locator('dd').textContent()).toBe('46.0 MB');
    const notes = detail.locator('.markdown');
    expect(await notes.locator('h4').textContent()).toBe('新版本');
    expect(await notes.locator('li').first().textContent()).toBe('<img src=x onerror="window.__pwned=1">修复');
    expect(await notes.locator('img').count()).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
    await notes.getByRole('link', { name: '主页' }).click();
    expect((await calls(page, 'open_url'))[0]!.args).toEqual({ url: 'https://liros.studio' });
  } finally {
    await close();
  }
});
