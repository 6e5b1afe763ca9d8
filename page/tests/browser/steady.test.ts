import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { bridgeDouble, defaultSettings, emitProgress, openPage, serve, setAnswer } from './harness';

// The window holds still: progress, failures and long messages change what a place shows, never
// the size of the place, so nothing moves under the pointer.
let server: Awaited<ReturnType<typeof serve>>;
beforeAll(async () => {
  server = await serve();
});
afterAll(() => server.close());

const core = bridgeDouble({
  list_installed: { value: [] },
  get_settings: { value: { ...defaultSettings, theme: 'light', downloadDir: '/home/liros/Liros' } },
  list_downloads: { value: [] },
  start_download: { value: { downloadId: 'motif-studio-1' } },
  extract_portable: { value: true },
});

/** Heights of every card and of the grid, rounded to a tenth of a pixel. */
const heights = (page: Page) =>
  page.evaluate(() => [...document.querySelectorAll('.card, .grid')].map((el) => Math.round(el.getBoundingClientRect().height * 10) / 10));

/** How many lines the status bar's items stand on (they are centred on their line). */
const statusLines = (page: Page) =>
  page.evaluate(() => new Set([...document.querySelectorAll('.statusbar > *')].filter((el) => el.getClientRects().length > 0).map((el) => { const r = el.getBoundingClientRect(); return Math.round((r.top + r.bottom) / 2); })).size);

const longReason = `网络请求失败：${'Connection timed out after 20001 milliseconds while talking to the download mirror; '.repeat(3)}`.trimEnd();

describe('steady layout', () => {
  it('keeps every card and the grid at their height while a card downloads and when it fails', async () => {
    const opened = await openPage(server.url, { reducedMotion: 'reduce', init: core });
    try {
      const p = opened.page;
      await p.locator('.status-text', { hasText: '就绪' }).waitFor();
      const before = await heights(p);
      const card = p.locator('.card', { hasText: 'Motif Studio' });
      await card.getByRole('button', { name: '下载 Motif Studio' }).click();
      await p.getByRole('dialog', { name: '安装 Motif Studio' }).getByRole('button', { name: '开始下载' }).click();
      await emitProgress(p, { downloadId: 'motif-studio-1', downloaded: 27_262_976, total: 63_504_384, speed: 4_718_592, state: 'running' });
      await card.locator('.job-state', { hasText: '42%' }).waitFor();
      expect(await heights(p)).toEqual(before);
      // the figures that do not fit are all in the tooltip
      expect(await card.locator('.job').getAttribute('title')).toBe('42% · 26.0 MB / 60.6 MB · 4.5 MB/s · 剩余 8 秒');

      await setAnswer(p, 'list_downloads', {
        value: [{ downloadId: 'motif-studio-1', url: '', fileName: 'm.zip', state: `failed:${longReason}`, downloaded: 0, total: 0, path: '' }],
      });
      await emitProgress(p, { downloadId: 'motif-studio-1', downloaded: 0, total: 0, speed: 0, state: 'failed' });
      await card.locator('.job.failed .job-detail').waitFor();
      expect(await heights(p)).toEqual(before);
      expect(await card.locator('.job-detail').textContent()).toBe(longReason);
      expect(await card.locator('.job').getAttribute('title')).toContain(longReason);
      expect(opened.errors).toEqual([]);
    } finally {
      await opened.close();
    }
  });

  it('keeps the status bar on one line in a small window, cutting a long text that its tooltip and screen readers have whole', async () => {
    const long = `启动下载失败：${'服务器返回了无法识别的内容，可能是代理或防火墙改写了响应；'.repeat(3)}`;
    const { page, errors, close } = await openPage(server.url, { reducedMotion: 'reduce', viewport: { width: 880, height: 620 }, init: core });
    try {
      await page.locator('.status-text', { hasText: '就绪' }).waitFor();
      const oneLine = await page.locator('.statusbar').evaluate((el) => el.getBoundingClientRect().height);
      // a download running beside a long message
      await page.locator('.card', { hasText: 'Motif Studio' }).getByRole('button', { name: '下载 Motif Studio' }).click();
      await page.getByRole('button', { name: '开始下载' }).click();
      await emitProgress(page, { downloadId: 'motif-studio-1', downloaded: 27_262_976, total: 63_504_384, speed: 4_718_592, state: 'running' });
      await page.locator('.transfer').waitFor();
      await setAnswer(page, 'start_download', { reject: long });
      await page.locator('.card', { hasText: 'Lumen Sketch' }).getByRole('button', { name: '下载 Lumen Sketch' }).click();
      await page.getByRole('button', { name: '开始下载' }).click();
      const text = page.locator('.status-text');
      await text.filter({ hasText: '启动下载失败' }).waitFor();
      expect(await statusLines(page)).toBe(1);
      expect(await page.locator('.statusbar').evaluate((el) => el.getBoundingClientRect().height)).toBe(oneLine);
      expect(await text.evaluate((el) => el.scrollWidth > el.clientWidth)).toBe(true);
      expect(await text.getAttribute('title')).toBe(long);
      expect(await text.textContent()).toBe(long);
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it("shows the downloader's error right under its field, above a long list", async () => {
    const tasks = Array.from({ length: 8 }, (_, i) => ({
      downloadId: `custom-${i + 1}`,
      url: `https://example.com/f${i}.zip`,
      fileName: `f${i}.zip`,
      state: 'done',
      downloaded: 1024,
      total: 1024,
      path: `/tmp/f${i}.zip`,
    }));
    const { page, errors, close } = await openPage(server.url, {
      reducedMotion: 'reduce',
      init: bridgeDouble({
        list_installed: { value: [] },
        get_settings: { value: { ...defaultSettings, theme: 'light' } },
        fix_github_status: { value: { applied: false, ip: null, hostsPath: '/etc/hosts' } },
        list_downloads: { value: tasks },
        start_custom_download: { reject: '链接不是有效的 http(s) 地址' },
      }),
    });
    try {
      await page.getByRole('button', { name: '打开我的面板' }).click();
      const panel = page.getByRole('dialog', { name: '我的' });
      await panel.locator('.task').nth(7).waitFor();
      const field = panel.getByRole('textbox', { name: '下载链接' });
      await field.fill('ftp://example.com/x');
      await field.press('Enter');
      const message = panel.getByText('链接不是有效的 http(s) 地址');
      await message.waitFor();
      const [fieldBox, messageBox, listBox] = await Promise.all([field.boundingBox(), message.boundingBox(), panel.locator('.task-list').boundingBox()]);
      expect(messageBox!.y).toBeGreaterThan(fieldBox!.y + fieldBox!.height);
      expect(messageBox!.y + messageBox!.height).toBeLessThanOrEqual(listBox!.y);
      expect(await field.getAttribute('aria-describedby')).toBe(await message.getAttribute('id'));
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });
});
