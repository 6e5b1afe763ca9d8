import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { distDir, openPage, serve } from './harness';

let server: Awaited<ReturnType<typeof serve>>;
beforeAll(async () => {
  server = await serve();
});
afterAll(() => server.close());

describe('preview mode', () => {
  it('renders the built-in catalog quickly and shows one update', async () => {
    const { page, errors, close } = await openPage(server.url);
    try {
      const status = page.locator('.status-text');
      await expect.poll(() => status.textContent()).toBe('预览模式 · 本地示例数据');
      expect(await page.locator('.card').count()).toBe(4);
      expect(await page.locator('.badge-update').allTextContents()).toEqual(['可更新']);
      expect(await page.locator('.status-updated').textContent()).toBe('目录更新于 2026-11-07 12:00');
      expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('light');
      expect(await page.evaluate(() => document.title)).toBe('Velmora');
      // one h1, the program's name, above the headings of the grid and the dialogs
      expect(await page.locator('h1').allTextContents()).toEqual(['Velmora']);
      expect(await page.evaluate(() => performance.getEntriesByName('velmora:first-render').length)).toBe(1);
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it('opens from the built file itself, images and all', async () => {
    const { page, errors, close } = await openPage(pathToFileURL(join(distDir, 'index.html')).href);
    try {
      await expect.poll(() => page.locator('.status-text').textContent()).toBe('预览模式 · 本地示例数据');
      expect(await page.locator('.card').count()).toBe(4);
      await expect
        .poll(() => page.locator('img').evaluateAll((imgs) => imgs.map((i) => (i as HTMLImageElement).naturalWidth > 0)))
        .toEqual([true, true, true, true, true]);
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it('filters by keyboard on the sidebar, searches and clears an empty result', async () => {
    const { page, close } = await openPage(server.url);
    try {
      const office = page.locator('.side-item', { hasText: '办公' });
      await office.focus();
      await page.keyboard.press('Enter');
      expect(await office.getAttribute('aria-current')).toBe('true');
      expect(await page.locator('.card-name').allTextContents()).toEqual(['Ledger Note']);
      const creation = page.locator('.side-item', { hasText: '创作' });
      await creation.focus();
      await page.keyboard.press(' ');
      expect(await page.locator('.card').count()).toBe(3);
      await page.getByRole('searchbox', { name: '搜索软件' }).fill('  账  ');
      expect(await page.locator('.empty-title').textContent()).toBe('没有找到匹配的软件');
      expect(await page.locator('.empty-hint').textContent()).toBe('没有匹配「账」的软件，换个关键词试试。');
      // the counts ignore the search
      expect(await creation.locator('.side-count').textContent()).toBe('3');
      await page.getByRole('button', { name: '清空筛选' }).click();
      expect(await page.locator('.card').count()).toBe(4);
      const mine = page.getByRole('button', { name: '打开我的面板' });
      await mine.focus();
      await page.keyboard.press('Enter');
      await page.getByRole('dialog', { name: '我的' }).waitFor();
    } finally {
      await close();
    }
  });

  it('refreshes with placeholders and walks the install dialog without downloading', async () => {
    const { page, close } = await openPage(server.url);
    try {
      await page.getByRole('button', { name: '刷新软件目录' }).click();
      expect(await page.locator('.card-skeleton[aria-busy="true"]').count()).toBe(4);
      expect(await page.locator('.status-text').textContent()).toBe('检测中…');
      await page.locator('.card-skeleton').first().waitFor({ state: 'detached' });
      expect(await page.locator('.status-text').textContent()).toBe('预览模式 · 本地示例数据');

      await page.locator('.card', { hasText: 'Atlas Draw' }).getByRole('button', { name: '下载' }).click();
      const dialog = page.getByRole('dialog', { name: '安装 Atlas Draw' });
      const start = dialog.getByRole('button', { name: '开始下载' });
      expect(await start.isDisabled()).toBe(true);
      await dialog.getByRole('button', { name: '浏览…' }).click();
      expect(await start.isDisabled()).toBe(false);
      await start.click();
      await dialog.getByText('Atlas Draw 已经解压好了').waitFor();
      expect(await page.locator('.status-text').textContent()).toBe('预览模式 · 只演示界面，不会真的下载');
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
      expect(await page.locator('.status-text').textContent()).toBe('Atlas Draw 已安装，点「打开」即可使用');
    } finally {
      await close();
    }
  });

  it('opens the detail view from a card and closes it by Escape and by the overlay', async () => {
    const { page, close } = await openPage(server.url);
    try {
      const head = page.getByRole('button', { name: 'Ledger Note', exact: true });
      await head.focus();
      await page.keyboard.press('Enter');
      const detail = page.getByRole('dialog', { name: '软件详情' });
      await detail.waitFor();
      expect(await detail.getAttribute('aria-modal')).toBe('true');
      expect(await detail.locator('.fact').allInnerTexts()).toEqual([
        '版本\n1.5.3',
        '取自\nGitHub',
        '本机版本\n1.5.2',
        'GitHub 仓库\nlirosstudio/ledger-note',
      ]);
      await page.keyboard.press('Escape');
      await detail.waitFor({ state: 'detached' });
      await head.click();
      await detail.waitFor();
      await page.mouse.move(30, 360);
      await page.mouse.down();
      await page.mouse.up();
      await detail.waitFor({ state: 'detached' });
    } finally {
      await close();
    }
  });
});
