import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { builtInCatalog } from '../../store/catalog';
import { axeViolations, bridgeDouble, calls, defaultSettings, emitProgress, installedApp, openPage, serve, setAnswer, shoot, type Answer } from './harness';

// A product's life past its download: pausing, the installer the core watches, the uninstall's
// second question, and failures that say what to do next.
let server: Awaited<ReturnType<typeof serve>>;
beforeAll(async () => {
  server = await serve();
});
afterAll(() => server.close());

const status = (page: Page) => page.locator('.status-text').textContent();
const card = (page: Page, name: string) => page.locator('.card', { hasText: name });
const statusButtons = (page: Page) => page.locator('.statusbar button:not(.status-downloads)').allTextContents();

// Ledger Note as an installer package of the maker's site only
const catalog = {
  ...builtInCatalog,
  offline: false,
  products: builtInCatalog.products.map((p) =>
    p.id === 'ledger-note'
      ? { ...p, github: null, official: { kind: 'msi', url: 'https://liros.studio/dl/LedgerNote-1.5.3.msi', size: 31_457_280, sha256: null } }
      : p,
  ),
};

function core(theme: 'light' | 'dark', extra: Record<string, Answer> = {}): string {
  return bridgeDouble({
    list_installed: { value: [] },
    get_settings: { value: { ...defaultSettings, theme, autoCheck: true, downloadDir: '/home/liros/Liros' } },
    fetch_catalog: { value: catalog },
    list_downloads: { value: [] },
    start_download: { value: { downloadId: 'lumen-sketch-1' } },
    cancel_download: { value: true },
    extract_portable: { value: true },
    install_msi: { value: true },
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
  it('pauses a download on its card, shows it paused everywhere, across a restart, and resumes it', async () => {
    const { page, errors, close } = await openPage(server.url, { colorScheme: theme, init: core(theme) });
    try {
      await startInstall(page, 'Lumen Sketch', 'lumen-sketch-1');
      await emitProgress(page, { downloadId: 'lumen-sketch-1', downloaded: 30_000_000, total: 48_236_544, speed: 2_500_000, state: 'running' });
      await card(page, 'Lumen Sketch').getByRole('button', { name: '暂停下载 Lumen Sketch' }).click();
      await expect.poll(async () => (await calls(page, 'cancel_download')).map((c) => c.args)).toEqual([{ downloadId: 'lumen-sketch-1', keepFile: true }]);
      await emitProgress(page, { downloadId: 'lumen-sketch-1', downloaded: 30_000_000, total: 48_236_544, speed: 0, state: 'cancelled' });
      const lumen = card(page, 'Lumen Sketch');
      await expect.poll(() => lumen.locator('.job-state').textContent()).toBe('已暂停');
      expect(await lumen.locator('.job-figures').textContent()).toBe('28.6 MB / 46.0 MB');
      expect(await lumen.getByRole('button', { name: '继续下载 Lumen Sketch' }).textContent()).toBe('继续');
      expect(await status(page)).toBe('已暂停下载 Lumen Sketch');
      expect(await statusButtons(page)).toEqual(['继续']);
      expect(await page.locator('.transfer').count()).toBe(0);
      await shoot(page, `${theme}-paused-card`);

      await page.getByRole('button', { name: '打开下载列表' }).click();
      const list = page.getByRole('dialog', { name: '下载列表' });
      const entry = list.locator('.task', { hasText: 'Lumen Sketch' });
      expect(await entry.locator('.task-state').textContent()).toBe('已暂停');
      expect(await entry.getByRole('button').allTextContents()).toEqual(['继续', '取消']);
      await shoot(page, `${theme}-paused-list`);
      expect(await axeViolations(page)).toEqual([]);

      // the page's list remembers the pause; the core's tasks of the earlier run are gone
      await page.reload();
      await expect.poll(() => lumen.locator('.job-state').textContent()).toBe('已暂停');
      expect(await lumen.getByRole('button', { name: '继续下载 Lumen Sketch' }).count()).toBe(1);
      await page.getByRole('button', { name: '打开下载列表' }).click();
      await expect.poll(() => entry.locator('.task-state').textContent()).toBe('已暂停');
      await setAnswer(page, 'start_download', { value: { downloadId: 'lumen-sketch-2' } });
      await entry.getByRole('button', { name: '继续下载 Lumen Sketch' }).click();
      await expect.poll(async () => (await calls(page, 'start_download')).map((c) => c.args.productId)).toEqual(['lumen-sketch']);
      await expect.poll(() => list.locator('.task').count()).toBe(1);
      // from where it stopped, until the core's first figure
      await expect.poll(() => list.locator('.task-state').textContent()).toBe('62%');
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it('shows the installer running until it exits, then says what it installed', async () => {
    const { page, errors, close } = await openPage(server.url, { colorScheme: theme, init: core(theme) });
    try {
      page.on('dialog', (d) => void d.accept());
      await expect.poll(() => card(page, 'Ledger Note').getByRole('button', { name: '下载 Ledger Note' }).count()).toBe(1);
      await startInstall(page, 'Ledger Note', 'ledger-note-1');
      await emitProgress(page, { downloadId: 'ledger-note-1', downloaded: 31_457_280, total: 31_457_280, speed: 0, state: 'done', verified: true });
      await expect.poll(() => status(page)).toBe('已调起 Ledger Note 的安装向导');
      const ledger = card(page, 'Ledger Note');
      expect(await ledger.locator('.job-state').textContent()).toBe('安装向导运行中…');
      expect(await ledger.getByRole('button', { name: '安装向导运行中… Ledger Note' }).isDisabled()).toBe(true);
      expect(await axeViolations(page)).toEqual([]);
      await shoot(page, `${theme}-installer-running`);

      await setAnswer(page, 'list_installed', { value: [installedApp('ledger-note', '1.5.3')] });
      await page.evaluate(() => (window as unknown as { __emit: (e: string, p: unknown) => void }).__emit('install://ended', { downloadId: 'ledger-note-1', exitCode: 0 }));
      await expect.poll(() => status(page)).toBe('Ledger Note 已安装，版本 1.5.3');
      expect(await ledger.locator('.job').count()).toBe(0);
      expect(await ledger.locator('.badge').textContent()).toBe('已安装');
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it('asks whether to remove a portable product’s files, keeping them by default', async () => {
    const unpacked = { files: 412, bytes: 52_428_800, shortcuts: 2 };
    const { page, errors, close } = await openPage(server.url, {
      colorScheme: theme,
      init: core(theme, {
        list_installed: { value: [{ ...installedApp('lumen-sketch', '2.4.1'), installLocation: '/home/liros/Liros/Lumen Sketch', unpacked }] },
        uninstall_app: { value: false },
      }),
    });
    try {
      page.on('dialog', (d) => void d.accept());
      const lumen = card(page, 'Lumen Sketch');
      await expect.poll(() => lumen.locator('.badge').textContent()).toBe('已安装');
      await lumen.getByRole('button', { name: '卸载 Lumen Sketch' }).click();
      const choice = page.getByRole('dialog', { name: '同时删除 Lumen Sketch 的文件吗？' });
      await choice.waitFor();
      expect(await choice.locator('.notice-body').textContent()).toBe(
        'Velmora 解压的 412 个文件（共 50.0 MB）和创建的 2 个快捷方式可以一并删除。你后来放进文件夹的文件会留下，文件夹里还有别的文件时文件夹也会留下。',
      );
      await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe('保留');
      // after the dialog's fade-in, which axe would measure half-transparent
      await shoot(page, `${theme}-uninstall-choice`);
      expect(await axeViolations(page)).toEqual([]);

      // Enter takes the default
      await page.keyboard.press('Enter');
      await choice.waitFor({ state: 'detached' });
      await expect.poll(async () => (await calls(page, 'uninstall_app')).map((c) => c.args)).toEqual([{ productId: 'lumen-sketch' }]);
      await expect.poll(() => status(page)).toBe('已移除 Lumen Sketch 的记录，请手动删除所在文件夹');

      await lumen.getByRole('button', { name: '卸载 Lumen Sketch' }).click();
      await choice.getByRole('button', { name: '删除文件' }).click();
      await expect.poll(async () => (await calls(page, 'uninstall_app')).map((c) => c.args)).toEqual([
        { productId: 'lumen-sketch' },
        { productId: 'lumen-sketch', removeFiles: true },
      ]);
      await expect.poll(() => status(page)).toBe('已卸载 Lumen Sketch，Velmora 解压的文件和快捷方式已删除');
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });
});

describe('failures', () => {
  const failedTask = (state: string, kind: Record<string, unknown>) => ({
    downloadId: 'lumen-sketch-1',
    url: builtInCatalog.products.find((p) => p.id === 'lumen-sketch')!.github!.url,
    fileName: 'LumenSketch.zip',
    state,
    downloaded: 0,
    total: 0,
    path: '',
    ...kind,
  });

  it('offers the repair of GitHub for a network failure, and its buttons go with the message', async () => {
    const kind = { errorKind: 'network', networkCause: 'timeout' };
    const { page, close } = await openPage(server.url, {
      init: core('light', {
        list_downloads: { value: [failedTask('failed:网络请求失败：Timeout was reached', kind)] },
        set_settings: { value: { ...defaultSettings, keepInstallers: 3 } },
        fix_github_status: { value: { applied: false, ip: null, hostsPath: '/etc/hosts' } },
      }),
    });
    try {
      await setAnswer(page, 'list_downloads', { value: [] });
      await startInstall(page, 'Lumen Sketch', 'lumen-sketch-1');
      await setAnswer(page, 'list_downloads', { value: [failedTask('failed:网络请求失败：Timeout was reached', kind)] });
      await emitProgress(page, { downloadId: 'lumen-sketch-1', downloaded: 0, total: 0, speed: 0, state: 'failed', ...kind });
      await expect.poll(() => status(page)).toBe('Lumen Sketch 下载失败：连接超时，网络可能太慢或不稳定');
      expect(await statusButtons(page)).toEqual(['重试', '修复 GitHub']);
      const lumen = card(page, 'Lumen Sketch');
      expect(await lumen.locator('.job .link-button').allTextContents()).toEqual(['修复 GitHub']);
      expect(await lumen.getByRole('button', { name: '重试下载 Lumen Sketch' }).count()).toBe(1);
      await shoot(page, 'light-failure-next-steps');
      await lumen.locator('.job').getByRole('button', { name: '修复 GitHub' }).click();
      await page.getByRole('dialog', { name: '我的' }).waitFor();
      await page.keyboard.press('Escape');
      await page.keyboard.press('Escape');

      // another message takes the status bar: the failure's buttons leave with its text
      await page.getByRole('button', { name: '打开设置' }).click();
      await page.getByRole('dialog', { name: '设置' }).getByRole('button', { name: '保存' }).click();
      await expect.poll(() => status(page)).toBe('设置已保存');
      expect(await statusButtons(page)).toEqual([]);
    } finally {
      await close();
    }
  });

  it('does not offer 重试 for an address that is gone', async () => {
    const kind = { errorKind: 'http', httpStatus: 404 };
    const { page, close } = await openPage(server.url, { init: core('light') });
    try {
      await startInstall(page, 'Lumen Sketch', 'lumen-sketch-1');
      await setAnswer(page, 'list_downloads', { value: [failedTask('failed:服务器返回 HTTP 404，请稍后重试', kind)] });
      await emitProgress(page, { downloadId: 'lumen-sketch-1', downloaded: 0, total: 0, speed: 0, state: 'failed', ...kind });
      await expect.poll(() => status(page)).toBe('Lumen Sketch 下载失败：下载地址已失效（HTTP 404）');
      expect(await statusButtons(page)).toEqual([]);
      const lumen = card(page, 'Lumen Sketch');
      expect(await lumen.getByRole('button', { name: /重试/ }).count()).toBe(0);
      await page.getByRole('button', { name: '打开下载列表' }).click();
      const entry = page.getByRole('dialog', { name: '下载列表' }).locator('.task');
      expect(await entry.locator('.task-state').textContent()).toBe('下载地址已失效（HTTP 404）');
      expect(await entry.getByRole('button', { name: /重试/ }).count()).toBe(0);
    } finally {
      await close();
    }
  });
});
