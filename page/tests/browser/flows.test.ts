import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import {
  bridgeDouble,
  calls,
  defaultSettings,
  emitProgress,
  installedApp,
  openPage,
  serve,
  setAnswer,
  type Answer,
} from './harness';

let server: Awaited<ReturnType<typeof serve>>;
beforeAll(async () => {
  server = await serve();
});
afterAll(() => server.close());

const status = (page: Page) => page.locator('.status-text').textContent();

function core(extra: Record<string, Answer> = {}): string {
  return bridgeDouble({
    list_installed: { value: [installedApp('ledger-note', '1.5.3')] },
    get_settings: { value: defaultSettings },
    ...extra,
  });
}

describe('start-up against the core', () => {
  it('loads installed products and settings, applies the theme and takes the core catalog', async () => {
    const catalog = {
      updatedAt: '2026-12-01T08:30:00Z',
      offline: true,
      products: [
        {
          id: 'lumen-sketch',
          name: 'Lumen Sketch',
          family: 'creation',
          tagline: '来自缓存的目录',
          description: null,
          repo: null,
          icon: '/icons/lumen-sketch.png',
          version: '9.0.0',
          versionSource: '官网',
          releasedAt: null,
          official: { kind: 'msi', url: '', size: null, sha256: null },
          github: null,
        },
      ],
    };
    const { page, close } = await openPage(server.url, {
      init: core({
        get_settings: { value: { ...defaultSettings, theme: 'dark', autoCheck: true } },
        fetch_catalog: { value: catalog, delay: 150 },
      }),
    });
    try {
      await expect.poll(() => status(page)).toBe('离线 · 显示上次结果');
      expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('dark');
      const sent = (await calls(page)).map((c) => c.cmd);
      expect(sent.slice(0, 2).sort()).toEqual(['get_settings', 'list_installed']);
      expect((await calls(page, 'fetch_catalog'))[0]!.args).toEqual({ force: false });
      expect(await page.locator('.card').count()).toBe(1);
      expect(await page.locator('.card-tagline').textContent()).toBe('来自缓存的目录');
      // no channel at all: the card cannot download or open
      const primary = page.locator('.card .button.primary');
      expect(await primary.textContent()).toBe('暂无下载源');
      expect(await primary.isDisabled()).toBe(true);
      expect(await page.locator('.status-updated').textContent()).toBe('目录更新于 2026-12-01 16:30');
    } finally {
      await close();
    }
  });

  it('keeps the built-in catalog and shows the error when the core has none', async () => {
    const { page, close } = await openPage(server.url, {
      init: core({
        get_settings: { value: { ...defaultSettings, autoCheck: true } },
        fetch_catalog: { reject: '获取软件目录失败：网络不可用' },
      }),
    });
    try {
      await expect.poll(() => status(page)).toBe('获取软件目录失败：网络不可用');
      expect(await page.locator('.card').count()).toBe(4);
      // the page's own list says so, and does not pass its versions off as GitHub's
      expect(await page.locator('.catalog-note').textContent()).toBe(
        '现在显示的是 Velmora 自带的软件目录，版本不一定是最新的。连上网络后点「刷新」获取最新目录。',
      );
      expect(new Set(await page.locator('.version-source').allTextContents())).toEqual(new Set(['取自内置目录']));
      // the refresh button forces a fetch
      await setAnswer(page, 'fetch_catalog', { reject: '刷新太频繁，请稍后再试' });
      await page.getByRole('button', { name: '刷新软件目录' }).click();
      await expect.poll(() => status(page)).toBe('刷新太频繁，请稍后再试');
      expect((await calls(page, 'fetch_catalog')).map((c) => c.args)).toEqual([{ force: false }, { force: true }]);
    } finally {
      await close();
    }
  });
});

describe('empty states', () => {
  it('with nothing installed, the installed category says how to install', async () => {
    const { page, close } = await openPage(server.url, { init: core({ list_installed: { value: [] } }) });
    try {
      await expect.poll(() => status(page)).toBe('就绪');
      await page.locator('.side-item', { hasText: '已安装' }).click();
      expect(await page.locator('.empty-title').textContent()).toBe('还没有安装软件');
      expect(await page.locator('.empty-hint').textContent()).toBe('在「全部」里挑一个软件，点「下载」就能装好。');
      await page.getByRole('button', { name: '查看全部软件' }).click();
      expect(await page.locator('.card').count()).toBe(4);
    } finally {
      await close();
    }
  });
});

describe('install flow', () => {
  it('downloads a portable package, extracts it and creates shortcuts', async () => {
    const { page, errors, close } = await openPage(server.url, {
      init: core({
        start_download: { value: { downloadId: 'lumen-sketch-1700000000000' } },
        extract_portable: { value: true, delay: 100 },
        create_shortcuts: { value: { startMenu: true, desktop: false, taskbar: false, messages: ['桌面快捷方式创建失败'] } },
      }),
    });
    try {
      await expect.poll(() => status(page)).toBe('就绪');
      await page.locator('.card', { hasText: 'Lumen Sketch' }).getByRole('button', { name: '下载' }).click();
      const dialog = page.getByRole('dialog', { name: '安装 Lumen Sketch' });
      // a folder of its own in the default one
      expect(await dialog.locator('.folder-path').textContent()).toBe(`${defaultSettings.downloadDir}/Lumen Sketch`);
      await setAnswer(page, 'pick_folder', { value: '/home/liros/Apps/Lumen' });
      await dialog.getByRole('button', { name: '浏览…' }).click();
      await expect.poll(() => dialog.locator('.folder-path').textContent()).toBe('/home/liros/Apps/Lumen');
      // the chooser opens at the folder the dialog proposed
      expect((await calls(page, 'pick_folder'))[0]!.args).toEqual({ startDir: `${defaultSettings.downloadDir}/Lumen Sketch` });
      await dialog.getByRole('button', { name: '开始下载' }).click();
      await dialog.waitFor({ state: 'detached' });
      await expect.poll(() => status(page)).toBe('正在下载 Lumen Sketch…');
      const [start] = await calls(page, 'start_download');
      expect(start!.args).toEqual({
        productId: 'lumen-sketch',
        channel: 'github',
        url: 'https://github.com/lirosstudio/lumen-sketch/releases/download/v2.4.1/LumenSketch-2.4.1-win64-portable.zip',
      });

      await emitProgress(page, { downloadId: 'other-1', downloaded: 1, total: 2, speed: 1, state: 'failed' });
      await emitProgress(page, { downloadId: 'lumen-sketch-1700000000000', downloaded: 12_582_912, total: 48_236_544, speed: 3_250_000, state: 'running' });
      await expect.poll(() => status(page)).toBe('下载中…');
      // name, bytes, percent, speed and time left, in the main window and on the card
      expect(await page.locator('.transfer-name').textContent()).toBe('Lumen Sketch · 12.0 MB / 46.0 MB');
      expect(await page.locator('.transfer .transfer-figure').allTextContents()).toEqual(['26%', '3.1 MB/s · 剩余 11 秒']);
      expect(await page.locator('.pulse-dot').count()).toBe(1);
      const card = page.locator('.card', { hasText: 'Lumen Sketch' });
      expect(await card.locator('.job-line').evaluate((line) => [...line.children].map((c) => c.textContent))).toEqual(['26%', '12.0 MB / 46.0 MB', '3.1 MB/s · 剩余 11 秒']);
      expect(await card.getByRole('button', { name: '取消下载 Lumen Sketch' }).textContent()).toBe('取消');
      expect(await card.getByRole('button', { name: '暂停下载 Lumen Sketch' }).textContent()).toBe('暂停');

      await emitProgress(page, { downloadId: 'lumen-sketch-1700000000000', downloaded: 48_236_544, total: 48_236_544, speed: 0, state: 'done' });
      const shortcuts = page.getByRole('dialog', { name: '安装 Lumen Sketch' });
      await shortcuts.getByText('Lumen Sketch 已经解压好了').waitFor();
      expect(await status(page)).toBe('已解压到 /home/liros/Apps/Lumen');
      expect((await calls(page, 'extract_portable'))[0]!.args).toEqual({
        downloadId: 'lumen-sketch-1700000000000',
        targetDir: '/home/liros/Apps/Lumen',
      });
      expect(await shortcuts.getByRole('checkbox').evaluateAll((boxes) => boxes.map((b) => (b as HTMLInputElement).checked))).toEqual([
        true,
        true,
        false,
      ]);
      await shortcuts.getByText('任务栏', { exact: true }).click();
      await shortcuts.getByRole('button', { name: '创建并完成' }).click();
      await expect.poll(() => status(page)).toBe('快捷方式部分失败：桌面快捷方式创建失败');
      expect((await calls(page, 'create_shortcuts'))[0]!.args).toEqual({
        productId: 'lumen-sketch',
        targetDir: '/home/liros/Apps/Lumen',
        startMenu: true,
        desktop: true,
        taskbar: true,
      });
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it('asks before starting the Windows Installer of an official package', async () => {
    const msiCatalog = {
      updatedAt: '2026-12-01T08:30:00Z',
      offline: false,
      products: [
        {
          id: 'ledger-note',
          name: 'Ledger Note',
          family: 'office',
          tagline: '表格式笔记',
          description: '说明',
          repo: 'lirosstudio/ledger-note',
          icon: '/icons/ledger-note.png',
          version: '1.6.0',
          versionSource: '官网',
          releasedAt: '2026-11-30',
          official: { kind: 'msi', url: 'https://liros.studio/dl/LedgerNote-1.6.0.msi', size: 1000, sha256: null },
          github: null,
        },
      ],
    };
    const { page, close } = await openPage(server.url, {
      init: core({
        get_settings: { value: { ...defaultSettings, autoCheck: true } },
        fetch_catalog: { value: msiCatalog },
        start_download: { value: { downloadId: 'ledger-note-1' } },
        install_msi: { value: true },
      }),
    });
    try {
      const card = page.locator('.card', { hasText: 'Ledger Note' });
      await expect.poll(() => card.locator('.badge').textContent()).toBe('可更新');
      await card.getByRole('button', { name: '更新 Ledger Note' }).click();
      // an update says so, with both versions; the installer's wizard chooses the place, so no folder is asked
      const dialog = page.getByRole('dialog', { name: '更新 Ledger Note' });
      expect(await dialog.locator('.dialog-title').textContent()).toBe('更新 Ledger Note');
      expect(await dialog.locator('.version-change dd').textContent()).toBe('1.5.3 → 1.6.0');
      expect(await dialog.locator('.dialog-subtitle').textContent()).toBe(
        '先从官网下载安装包，下载完成后启动它的安装向导，安装位置和快捷方式都在向导里选择。',
      );
      expect(await dialog.locator('.folder-path').textContent()).toBe('Velmora 的下载目录 · LedgerNote-1.6.0.msi');
      expect(await dialog.getByRole('button', { name: '浏览…' }).count()).toBe(0);
      await dialog.getByRole('button', { name: '开始下载' }).click();
      await expect.poll(() => status(page)).toBe('正在下载 Ledger Note…');
      expect((await calls(page, 'start_download'))[0]!.args).toEqual({
        productId: 'ledger-note',
        channel: 'official',
        url: 'https://liros.studio/dl/LedgerNote-1.6.0.msi',
      });
      const asked: string[] = [];
      page.once('dialog', (d) => {
        asked.push(d.message());
        void d.accept();
      });
      await emitProgress(page, { downloadId: 'ledger-note-1', downloaded: 1000, total: 1000, speed: 0, state: 'done' });
      await expect.poll(() => status(page)).toBe('已调起 Ledger Note 的安装向导');
      expect(asked[0]).toContain('「Ledger Note」下载完成。');
      expect((await calls(page, 'install_msi'))[0]!.args).toEqual({ downloadId: 'ledger-note-1' });
      expect(await calls(page, 'extract_portable')).toEqual([]);
    } finally {
      await close();
    }
  });

  it('cancels a product download from the status bar', async () => {
    const { page, close } = await openPage(server.url, {
      init: core({ start_download: { value: { downloadId: 'atlas-draw-5' } }, cancel_download: { value: true } }),
    });
    try {
      await page.locator('.card', { hasText: 'Atlas Draw' }).getByRole('button', { name: '下载' }).click();
      await page.getByRole('button', { name: '开始下载' }).click();
      // Events count only once the page knows the download's id.
      await expect.poll(() => status(page)).toBe('正在下载 Atlas Draw…');
      await emitProgress(page, { downloadId: 'atlas-draw-5', downloaded: 2048, total: 0, speed: 1024, state: 'running' });
      await expect.poll(() => page.locator('.transfer .transfer-figure').allTextContents()).toEqual(['1.0 KB/s']);
      expect(await page.locator('.transfer-name').textContent()).toBe('Atlas Draw · 2.0 KB');
      await page.getByRole('button', { name: '取消当前下载' }).click();
      await expect.poll(() => status(page)).toBe('已取消下载');
      expect((await calls(page, 'cancel_download'))[0]!.args).toEqual({ downloadId: 'atlas-draw-5' });
      // the card is free at once; the transfer ends when the core has stopped it
      await expect.poll(() => page.locator('.card', { hasText: 'Atlas Draw' }).locator('.button.primary').textContent()).toBe('下载');
      await emitProgress(page, { downloadId: 'atlas-draw-5', downloaded: 2048, total: 0, speed: 0, state: 'cancelled' });
      await expect.poll(() => page.locator('.transfer').count()).toBe(0);
    } finally {
      await close();
    }
  });

  it('closes the install dialog by Escape and uninstalls after a confirmation', async () => {
    const { page, close } = await openPage(server.url, {
      init: core({ uninstall_app: { value: true }, launch_app: { value: true } }),
    });
    try {
      const card = page.locator('.card', { hasText: 'Ledger Note' });
      await expect.poll(() => card.locator('.badge').textContent()).toBe('已安装');
      await card.getByRole('button', { name: '重装 Ledger Note' }).click();
      await page.getByRole('dialog', { name: '安装 Ledger Note' }).waitFor();
      await page.keyboard.press('Escape');
      expect(await page.getByRole('dialog').count()).toBe(0);
      await card.getByRole('button', { name: '打开 Ledger Note' }).click();
      await expect.poll(() => status(page)).toBe('已启动 Ledger Note');
      page.once('dialog', (d) => void d.accept());
      await setAnswer(page, 'list_installed', { value: [] });
      await card.getByRole('button', { name: '卸载 Ledger Note' }).click();
      await expect.poll(() => status(page)).toBe('已调起 Ledger Note 的卸载程序');
      await expect.poll(() => card.locator('.badge').textContent()).toBe('未安装');
    } finally {
      await close();
    }
  });
});

describe('settings dialog', () => {
  it('edits and saves the settings the core acts on', async () => {
    const edited = {
      ...defaultSettings,
      theme: 'dark',
      downloadDir: '/data/Liros',
      keepInstallers: 5,
      autoCheck: true,
      maxConnections: 4,
      speedLimit: 2 * 1024 * 1024,
    };
    const { page, close } = await openPage(server.url, {
      init: core({ pick_folder: { value: '/data/Liros' }, set_settings: { value: edited } }),
    });
    try {
      await expect.poll(() => status(page)).toBe('就绪');
      await page.getByRole('button', { name: '打开设置' }).click();
      const dialog = page.getByRole('dialog', { name: '设置' });
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
      await page.getByRole('button', { name: '打开设置' }).click();
      await dialog.getByText('深色').click();
      await dialog.getByRole('button', { name: '浏览…' }).click();
      await expect.poll(() => dialog.locator('.folder-path').textContent()).toBe('/data/Liros');
      await dialog.getByLabel('保留安装包').fill('5');
      await dialog.getByText('启动时自动检测新版本').click();
      await dialog.getByLabel('同时连接数').fill('4');
      await dialog.getByLabel('下载限速').fill('2');
      await dialog.getByRole('button', { name: '保存' }).click();
      await dialog.waitFor({ state: 'detached' });
      expect((await calls(page, 'set_settings'))[0]!.args).toEqual({ settings: edited });
      expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('dark');
      expect(await status(page)).toBe('设置已保存');
      // an install now proposes a folder of the product's own in the new folder
      await page.locator('.card', { hasText: 'Atlas Draw' }).getByRole('button', { name: '下载' }).click();
      expect(await page.getByRole('dialog').locator('.folder-path').textContent()).toBe('/data/Liros/Atlas Draw');
    } finally {
      await close();
    }
  });

  it('shows the speed limit in its unit and saves an emptied one as no limit', async () => {
    const limited = { ...defaultSettings, speedLimit: 512 * 1024 };
    const { page, close } = await openPage(server.url, {
      init: core({ get_settings: { value: limited }, set_settings: { value: defaultSettings } }),
    });
    try {
      await expect.poll(() => status(page)).toBe('就绪');
      await page.getByRole('button', { name: '打开设置' }).click();
      const dialog = page.getByRole('dialog', { name: '设置' });
      expect(await dialog.getByLabel('下载限速').inputValue()).toBe('512');
      expect(await dialog.getByLabel('限速单位').inputValue()).toBe('KB');
      await dialog.getByLabel('限速单位').selectOption('MB');
      await dialog.getByLabel('下载限速').fill('');
      await dialog.getByRole('button', { name: '保存' }).click();
      await dialog.waitFor({ state: 'detached' });
      expect((await calls(page, 'set_settings'))[0]!.args).toEqual({ settings: { ...limited, speedLimit: null } });
    } finally {
      await close();
    }
  });

  it('stays open and reports a refused save', async () => {
    const { page, close } = await openPage(server.url, { init: core({ set_settings: { reject: '写入文件失败：只读' } }) });
    try {
      await page.getByRole('button', { name: '打开设置' }).click();
      await page.getByRole('button', { name: '保存' }).click();
      await expect.poll(() => status(page)).toBe('设置保存失败：写入文件失败：只读');
      expect(await page.getByRole('dialog', { name: '设置' }).count()).toBe(1);
    } finally {
      await close();
    }
  });
});
