import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { bridgeDouble, defaultSettings, emitProgress, openPage, serve, type Answer } from './harness';

// What tells things apart: the downloads list's entries, the repair's advice, screenshots seen
// large, and the sidebar's ways into the My panel.
let server: Awaited<ReturnType<typeof serve>>;
beforeAll(async () => {
  server = await serve();
});
afterAll(() => server.close());

function core(extra: Record<string, Answer> = {}): string {
  return (
    `localStorage.setItem('velmora.githubNotice', '1');` +
    bridgeDouble({
      list_installed: { value: [] },
      get_settings: { value: { ...defaultSettings, theme: 'light', downloadDir: '/home/liros/Liros' } },
      list_downloads: { value: [] },
      start_download: { value: { downloadId: 'motif-studio-1' } },
      // a direct link's id carries its start in milliseconds
      start_custom_download: { value: { downloadId: `custom-${Date.now()}` } },
      extract_portable: { value: true },
      fix_github_status: { value: { applied: false, ip: null, hostsPath: '/etc/hosts' } },
      ...extra,
    })
  );
}

const facts = (page: Page) =>
  page.getByRole('dialog', { name: '我的' }).locator('.task').evaluateAll((tasks) =>
    tasks.map((task) => [...task.querySelectorAll('.task-facts > *')].map((f) => f.textContent)),
  );

describe('what tells things apart', () => {
  it('lists each download with its version, file, source, time and whether its file was checked', async () => {
    const earlier = JSON.stringify([
      { downloadId: 'ledger-note-1', productId: 'ledger-note', name: 'Ledger Note', url: '', fileName: 'LedgerNote-1.5.3.msi', path: '/d/LedgerNote-1.5.3.msi', state: 'done', downloaded: 9, total: 9, startedAt: 1_700_000_000_000, channel: 'official', version: '1.5.3' },
    ]);
    const { page, errors, close } = await openPage(server.url, { reducedMotion: 'reduce', init: `localStorage.setItem('velmora.downloads', ${JSON.stringify(earlier)});` + core() });
    try {
      await page.locator('.status-text', { hasText: '就绪' }).waitFor();
      await page.locator('.card', { hasText: 'Motif Studio' }).getByRole('button', { name: '下载 Motif Studio' }).click();
      await page.getByRole('button', { name: '开始下载' }).click();
      await emitProgress(page, { downloadId: 'motif-studio-1', downloaded: 63_504_384, total: 63_504_384, speed: 0, state: 'done', verified: true });
      await page.getByText('Motif Studio 已经解压好了').waitFor();
      await page.keyboard.press('Escape');
      await page.getByRole('button', { name: '打开我的面板' }).click();
      const field = page.getByRole('textbox', { name: '下载链接' });
      await field.fill('https://example.com/assets/brush-pack.zip');
      await field.press('Enter');
      await expect.poll(() => facts(page).then((f) => f.length)).toBe(3);
      const [link, product, earlierOne] = await facts(page);
      expect(link![0]).toBe('直链');
      expect(link![1]).toMatch(/^今天 \d\d:\d\d$/);
      expect(product!.slice(0, 3)).toEqual(['版本 3.1.2', 'MotifStudio-3.1.2-win64-portable.zip', 'GitHub']);
      expect(product![4]).toBe('已校验 SHA-256');
      expect(earlierOne).toEqual(['版本 1.5.3', 'LedgerNote-1.5.3.msi', '官网', '2023-11-15']);
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  const advice = [
    {
      label: 'an address faster than the system resolution',
      probes: [
        { ip: '140.82.114.4', latencyMs: 38, source: '阿里 DoH' },
        { ip: '20.205.243.166', latencyMs: 96, source: '系统 DNS' },
      ],
      text: '推荐 140.82.114.4：38 ms，比系统 DNS 解析的地址（96 ms）快 58 ms',
    },
    {
      label: 'the system resolution already the fastest',
      probes: [
        { ip: '20.205.243.166', latencyMs: 41, source: '系统 DNS' },
        { ip: '140.82.114.4', latencyMs: 77, source: '腾讯 DoH' },
      ],
      text: '系统 DNS 解析的地址 20.205.243.166 已是最快的（41 ms），不改 hosts 也可以',
    },
    {
      label: 'no system resolution probed',
      probes: [
        { ip: '140.82.112.3', latencyMs: 154, source: '腾讯 DoH' },
        { ip: '140.82.114.4', latencyMs: 62, source: '阿里 DoH' },
      ],
      text: '推荐 140.82.114.4：62 ms，是这次测到最快的地址',
    },
  ];

  it.each(advice)('marks the fastest address as recommended, then the applied one as in use: $label', async ({ probes, text }) => {
    const best = probes.reduce((a, b) => (b.latencyMs < a.latencyMs ? b : a)).ip;
    const { page, errors, close } = await openPage(server.url, {
      reducedMotion: 'reduce',
      init: core({ fix_github_probe: { value: probes }, fix_github_apply: { value: { applied: true, ip: best, hostsPath: '/etc/hosts' } } }),
    });
    try {
      await page.getByRole('button', { name: '打开我的面板' }).click();
      const panel = page.getByRole('dialog', { name: '我的' });
      await panel.getByRole('button', { name: '检测可用地址' }).click();
      await panel.getByText(text).waitFor();
      const rows = panel.locator('.probe-row');
      // the specified rows stay as they came, with their buttons
      expect(await rows.locator('.probe-ip').allTextContents()).toEqual(probes.map((p) => p.ip));
      expect(await rows.getByRole('button', { name: '应用' }).count()).toBe(probes.length);
      expect(await rows.filter({ hasText: '推荐' }).locator('.probe-ip').allTextContents()).toEqual([best]);
      expect(await rows.filter({ hasText: '使用中' }).count()).toBe(0);
      await rows.filter({ hasText: best }).getByRole('button', { name: '应用' }).click();
      await panel.getByText(`当前已启用：${best}`).waitFor();
      expect(await rows.filter({ hasText: '使用中' }).locator('.probe-ip').allTextContents()).toEqual([best]);
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it('shows a screenshot large on a press or a key, steps through them and goes back with Escape', async () => {
    const { page, errors, close } = await openPage(server.url, { reducedMotion: 'reduce', init: core() });
    try {
      page.setDefaultTimeout(5_000);
      await page.getByRole('button', { name: '详情 Lumen Sketch' }).click();
      const detail = page.getByRole('dialog', { name: '软件详情' });
      const first = detail.getByRole('button', { name: '放大查看截图 1' });
      await first.focus();
      await page.keyboard.press('Enter');
      const viewer = page.getByRole('dialog', { name: 'Lumen Sketch 截图 1 / 2' });
      await viewer.waitFor();
      expect(await viewer.getByRole('img').getAttribute('alt')).toBe('Lumen Sketch 截图 1');
      await page.keyboard.press('ArrowRight');
      await page.getByRole('dialog', { name: 'Lumen Sketch 截图 2 / 2' }).waitFor();
      await page.keyboard.press('Escape');
      await viewer.waitFor({ state: 'detached' });
      expect(await page.getByRole('dialog', { name: '软件详情' }).count()).toBe(1);
      expect(await first.evaluate((el) => el === document.activeElement)).toBe(true);
      await detail.getByRole('button', { name: '放大查看截图 2' }).click();
      await page.getByRole('dialog', { name: 'Lumen Sketch 截图 2 / 2' }).getByRole('button', { name: '关闭大图' }).click();
      await page.keyboard.press('Escape');
      await detail.waitFor({ state: 'detached' });
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it('reaches the downloader, with its running count, and the repair from the sidebar', async () => {
    const { page, errors, close } = await openPage(server.url, { reducedMotion: 'reduce', init: core() });
    try {
      const sidebar = page.getByRole('navigation', { name: '分类' });
      await page.locator('.status-text', { hasText: '就绪' }).waitFor();
      expect(await sidebar.getByRole('button', { name: '下载', exact: true }).count()).toBe(1);
      await page.locator('.card', { hasText: 'Motif Studio' }).getByRole('button', { name: '下载 Motif Studio' }).click();
      await page.getByRole('button', { name: '开始下载' }).click();
      await emitProgress(page, { downloadId: 'motif-studio-1', downloaded: 1024, total: 63_504_384, speed: 1024, state: 'running' });
      const downloads = sidebar.getByRole('button', { name: '下载 1 个进行中' });
      await downloads.click();
      const panel = page.getByRole('dialog', { name: '我的' });
      await panel.waitFor();
      await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe('下载器');
      await page.keyboard.press('Escape');
      await sidebar.getByRole('button', { name: '修复 GitHub' }).press('Enter');
      await panel.waitFor();
      await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe('修复 GitHub');
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });
});
