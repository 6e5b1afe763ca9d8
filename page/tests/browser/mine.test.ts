import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { bridgeDouble, calls, defaultSettings, emitProgress, openPage, serve, setAnswer, type Answer } from './harness';

let server: Awaited<ReturnType<typeof serve>>;
beforeAll(async () => {
  server = await serve();
});
afterAll(() => server.close());

const off = { applied: false, ip: null, hostsPath: '/etc/hosts' };
const on = { applied: true, ip: '140.82.114.4', hostsPath: '/etc/hosts' };

function core(extra: Record<string, Answer> = {}): string {
  return bridgeDouble({
    list_installed: { value: [] },
    get_settings: { value: defaultSettings },
    fix_github_status: { value: off, delay: 200 },
    list_downloads: {
      value: [
        {
          downloadId: 'custom-1700000000001',
          url: 'https://example.com/old.iso',
          fileName: 'old.iso',
          state: 'done',
          downloaded: 3_145_728,
          total: 3_145_728,
          path: '/home/liros/.cache/Velmora/downloads/old.iso',
        },
        {
          downloadId: 'custom-1700000000000',
          url: 'https://example.com/broken.bin',
          fileName: 'broken.bin',
          state: 'failed:下载中断：connection reset',
          downloaded: 1024,
          total: 4096,
          path: '/home/liros/.cache/Velmora/downloads/broken.bin',
        },
      ],
    },
    ...extra,
  });
}

async function openMine(page: Page) {
  await page.getByRole('button', { name: '打开我的面板' }).click();
  return page.getByRole('dialog', { name: '我的' });
}

describe('My panel', () => {
  it('shows the first-use notice on the first probe only, above the panel', async () => {
    const { page, close } = await openPage(server.url, { init: core({ fix_github_probe: { value: [] } }) });
    try {
      const panel = await openMine(page);
      const notice = page.getByRole('dialog', { name: '第一次用「修复 GitHub」' });
      await page.waitForTimeout(100);
      expect(await notice.count()).toBe(0);
      await panel.getByRole('button', { name: '检测可用地址' }).click();
      await notice.waitFor();
      expect(await calls(page, 'fix_github_probe')).toEqual([]);
      expect(await notice.locator('.notice-body').innerText()).toContain('\n不会改动系统的其他设置');
      // Escape closes the notice on top and leaves the panel open
      await page.keyboard.press('Escape');
      await notice.waitFor({ state: 'detached' });
      expect(await panel.count()).toBe(1);
      expect(await page.evaluate(() => localStorage.getItem('velmora.githubNotice'))).toBe('1');
      await page.keyboard.press('Escape');
      await panel.waitFor({ state: 'detached' });
      await openMine(page);
      await panel.getByRole('button', { name: '检测可用地址' }).click();
      await expect.poll(async () => (await calls(page, 'fix_github_probe')).length).toBe(1);
      expect(await notice.count()).toBe(0);
    } finally {
      await close();
    }
  });

  it('probes, applies and restores the GitHub repair', async () => {
    const probes = [
      { ip: '140.82.114.4', latencyMs: 38, source: '阿里 DoH' },
      { ip: '20.205.243.166', latencyMs: 121, source: '系统 DNS' },
    ];
    const { page, close } = await openPage(server.url, {
      init: core({
        fix_github_probe: { value: probes, delay: 300 },
        fix_github_apply: { value: on, delay: 100 },
        fix_github_restore: { value: off },
      }),
    });
    try {
      await page.evaluate(() => localStorage.setItem('velmora.githubNotice', '1'));
      const panel = await openMine(page);
      const restore = panel.getByRole('button', { name: '一键还原' });
      expect(await restore.isDisabled()).toBe(true);
      await panel.getByRole('button', { name: '检测可用地址' }).click();
      const probing = panel.getByRole('button', { name: '正在探测可用地址…' });
      expect(await probing.isDisabled()).toBe(true);
      await panel.getByText('找到 2 个可用地址，按延迟从低到高排列').waitFor();
      expect(await panel.locator('.probe-row').allInnerTexts()).toEqual([
        expect.stringContaining('140.82.114.4'),
        expect.stringContaining('20.205.243.166'),
      ]);
      expect(await panel.locator('.probe-latency').allTextContents()).toEqual(['38 ms', '121 ms']);
      await panel.locator('.probe-row').first().getByRole('button', { name: '应用' }).click();
      await panel.getByText('已启用 140.82.114.4，下次打开 GitHub 会走这个地址').waitFor();
      expect(await panel.locator('.repair-status').textContent()).toBe('当前已启用：140.82.114.4');
      expect((await calls(page, 'fix_github_apply'))[0]!.args).toEqual({ ip: '140.82.114.4' });
      expect(await panel.locator('.probe-row').count()).toBe(2);
      await restore.click();
      await panel.getByText('已还原，hosts 回到你原来的样子').waitFor();
      expect(await panel.locator('.repair-status').textContent()).toBe('当前未启用，GitHub 走系统默认解析');

      await setAnswer(page, 'fix_github_probe', { reject: '没有探测到可用地址，请检查网络后重试' });
      await panel.getByRole('button', { name: '检测可用地址' }).click();
      await panel.getByText('检测失败：没有探测到可用地址，请检查网络后重试').waitFor();
    } finally {
      await close();
    }
  });

  it('starts direct downloads, follows their progress, cancels and opens the folder', async () => {
    const { page, close } = await openPage(server.url, {
      init: core({
        start_custom_download: { value: { downloadId: 'custom-1700000000009' }, delay: 150 },
        cancel_download: { value: true },
        open_folder: { value: true },
      }),
    });
    try {
      await page.evaluate(() => localStorage.setItem('velmora.githubNotice', '1'));
      const panel = await openMine(page);
      const tasks = panel.locator('.task');
      await expect.poll(() => tasks.count()).toBe(2);
      // the reason in the page's words, the core's text beneath
      expect(await tasks.nth(1).locator('.task-state').textContent()).toBe('网络连接中断了');
      expect(await tasks.nth(1).locator('.task-detail').textContent()).toBe('下载中断：connection reset');
      expect(await tasks.nth(1).getByRole('button', { name: '重试下载 broken.bin' }).count()).toBe(1);

      const link = panel.getByRole('textbox', { name: '下载链接' });
      await link.fill('   ');
      await link.press('Enter');
      await link.fill('  https://example.com/pkg/%E5%B7%A5%E5%85%B7.zip?sig=1  ');
      await link.press('Enter');
      await link.press('Enter');
      await expect.poll(() => tasks.count()).toBe(3);
      expect(await calls(page, 'start_custom_download')).toEqual([
        { cmd: 'start_custom_download', args: { url: 'https://example.com/pkg/%E5%B7%A5%E5%85%B7.zip?sig=1' } },
      ]);
      expect(await link.inputValue()).toBe('');
      const fresh = tasks.first();
      expect(await fresh.locator('.task-name').textContent()).toBe('工具.zip');
      expect(await fresh.locator('.task-state').textContent()).toBe('下载中…');

      await emitProgress(page, { downloadId: 'custom-1700000000009', downloaded: 1536, total: 10240, speed: 700, state: 'running' });
      await expect.poll(() => fresh.locator('.task-state').textContent()).toBe('15%');
      expect(await fresh.locator('.task-size').textContent()).toBe('1.5 KB / 10.0 KB');
      await emitProgress(page, { downloadId: 'custom-1700000000009', downloaded: 2048, total: 0, speed: 700, state: 'running' });
      await expect.poll(() => fresh.locator('.task-size').textContent()).toBe('2.0 KB / 10.0 KB');
      // the main window shows direct-link downloads in the same place as product downloads
      expect(await page.locator('.transfer-name').textContent()).toBe('工具.zip · 2.0 KB / 10.0 KB');

      await fresh.getByRole('button', { name: '取消' }).click();
      expect((await calls(page, 'cancel_download'))[0]!.args).toEqual({ downloadId: 'custom-1700000000009' });
      expect(await fresh.locator('.task-state').textContent()).toBe('20%');
      await emitProgress(page, { downloadId: 'custom-1700000000009', downloaded: 2048, total: 0, speed: 0, state: 'cancelled' });
      await expect.poll(() => fresh.locator('.task-state').textContent()).toBe('已取消');
      expect(await fresh.locator('.bar.cancelled').count()).toBe(1);

      await tasks.nth(1).getByRole('button', { name: '打开' }).click();
      expect((await calls(page, 'open_folder'))[0]!.args).toEqual({ path: '/home/liros/.cache/Velmora/downloads/old.iso' });

      await page.getByRole('button', { name: '关闭我的面板' }).click();
      await panel.waitFor({ state: 'detached' });
      // one subscription, the page's own, from start-up on
      expect(await page.evaluate(() => (window as unknown as { __listenerCount: (e: string) => number }).__listenerCount('download://progress'))).toBe(1);
    } finally {
      await close();
    }
  });

  it('keeps the nickname and avatar on this computer', async () => {
    const { page, close } = await openPage(server.url, { init: core() });
    try {
      await page.evaluate(() => localStorage.setItem('velmora.githubNotice', '1'));
      const panel = await openMine(page);
      const nickname = panel.getByLabel('昵称');
      await nickname.fill('  小满  ');
      await panel.getByRole('button', { name: '保存' }).click();
      expect(await page.evaluate(() => localStorage.getItem('velmora.nickname'))).toBe('小满');
      expect(await nickname.inputValue()).toBe('小满');
      const png = Buffer.from(
        'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
        'base64',
      );
      await panel.locator('input[type=file]').setInputFiles({ name: 'me.png', mimeType: 'image/png', buffer: png });
      await expect.poll(() => page.evaluate(() => localStorage.getItem('velmora.avatar')?.slice(0, 22))).toBe('data:image/png;base64,');
      expect(await panel.locator('.avatar img').getAttribute('src')).toMatch(/^data:image\/png;base64,/);
      // the name given is the one shown
      expect(await panel.locator('.about .mono').textContent()).toBe('Velmora 1.0.0 · 小满');
    } finally {
      await close();
    }
  });
});
