import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { bridgeDouble, calls, defaultSettings, emitProgress, installedApp, openPage, serve, setAnswer } from './harness';

// The main flows with the keyboard alone: what has the focus is what a keyboard user works on.
let server: Awaited<ReturnType<typeof serve>>;
beforeAll(async () => {
  server = await serve();
});
afterAll(() => server.close());

const core = bridgeDouble({
  list_installed: { value: [installedApp('ledger-note', '1.5.2')] },
  get_settings: { value: defaultSettings },
  set_settings: { value: { ...defaultSettings, theme: 'dark' } },
  start_download: { value: { downloadId: 'motif-studio-1' } },
  cancel_download: { value: true },
});

/** The focused element's accessible name as the tests see it: its label, else its text. */
const focused = (page: Page) =>
  page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    return el ? (el.getAttribute('aria-label') ?? el.innerText ?? '').trim() : '';
  });

/** Presses Tab until the focus is on the control named `name`; fails when it never gets there. */
async function tabTo(page: Page, name: string, key = 'Tab'): Promise<void> {
  for (let i = 0; i < 60; i++) {
    if ((await focused(page)) === name) return;
    await page.keyboard.press(key);
  }
  throw new Error(`the keyboard never reached "${name}"`);
}

const inDialog = (page: Page) => page.evaluate(() => !!document.activeElement?.closest('[role="dialog"]'));

describe('with the keyboard only', () => {
  it('finds a product, opens its details, starts its install, cancels it and opens the settings', async () => {
    const { page, errors, close } = await openPage(server.url, { init: core });
    try {
      await page.locator('.status-text', { hasText: '就绪' }).waitFor();
      // "/" goes to the search; the search also reads the descriptions
      await page.keyboard.press('/');
      expect(await focused(page)).toBe('搜索软件');
      await page.keyboard.type('布料');
      await expect.poll(() => page.locator('.card-name').allTextContents()).toEqual(['Motif Studio']);

      await tabTo(page, 'Motif Studio');
      await page.keyboard.press('Enter');
      const detail = page.getByRole('dialog', { name: '软件详情' });
      await detail.waitFor();
      await expect.poll(() => page.locator('.topbar').getAttribute('inert')).not.toBeNull();
      // Tab goes round the dialog and never behind it
      for (let i = 0; i < 12; i++) {
        await page.keyboard.press('Tab');
        expect(await inDialog(page)).toBe(true);
      }
      await page.keyboard.press('Shift+Tab');
      expect(await inDialog(page)).toBe(true);
      await page.keyboard.press('Escape');
      await detail.waitFor({ state: 'detached' });
      await expect.poll(() => focused(page)).toBe('Motif Studio');
      expect(await page.locator('.topbar').getAttribute('inert')).toBeNull();

      await tabTo(page, '下载 Motif Studio');
      await page.keyboard.press('Enter');
      const install = page.getByRole('dialog', { name: '安装 Motif Studio' });
      await install.waitFor();
      await tabTo(page, '开始下载');
      await page.keyboard.press('Enter');
      await install.waitFor({ state: 'detached' });
      // back on the card's first button, which now pauses the product's download
      await expect.poll(() => focused(page)).toBe('暂停下载 Motif Studio');
      await emitProgress(page, { downloadId: 'motif-studio-1', downloaded: 1024, total: 4096, speed: 512, state: 'running' });
      await tabTo(page, '取消当前下载');
      await page.keyboard.press('Enter');
      await expect.poll(() => page.locator('.status-text').textContent()).toBe('已取消下载');
      expect((await calls(page, 'cancel_download'))[0]!.args).toEqual({ downloadId: 'motif-studio-1' });

      // Ctrl+F goes to the search from anywhere outside a dialog
      await page.keyboard.press('Control+f');
      expect(await focused(page)).toBe('搜索软件');
      await tabTo(page, '打开设置');
      await page.keyboard.press('Enter');
      await page.getByRole('dialog', { name: '设置' }).waitFor();
      expect(await inDialog(page)).toBe(true);
      await page.keyboard.press('Escape');
      await expect.poll(() => focused(page)).toBe('打开设置');
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it('the theme toggle and the settings agree, and both save', async () => {
    const { page, close } = await openPage(server.url, { init: core });
    try {
      await page.locator('.status-text', { hasText: '就绪' }).waitFor();
      const toggle = page.getByRole('button', { name: '切换明暗主题' });
      expect(await toggle.getAttribute('aria-pressed')).toBe('false');
      await toggle.focus();
      await page.keyboard.press('Enter');
      await expect.poll(() => toggle.getAttribute('aria-pressed')).toBe('true');
      expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('dark');
      await expect.poll(async () => (await calls(page, 'set_settings')).map((c) => (c.args.settings as { theme: string }).theme)).toEqual(['dark']);

      await tabTo(page, '打开设置');
      await page.keyboard.press('Enter');
      const settings = page.getByRole('dialog', { name: '设置' });
      await expect.poll(() => settings.getByRole('radio', { name: '深色' }).isChecked()).toBe(true);
      await settings.getByRole('radio', { name: '深色' }).focus();
      await page.keyboard.press('ArrowLeft');
      await expect.poll(() => settings.getByRole('radio', { name: '浅色' }).isChecked()).toBe(true);
      await setAnswer(page, 'set_settings', { value: { ...defaultSettings, theme: 'light' } });
      await tabTo(page, '保存');
      await page.keyboard.press('Enter');
      await settings.waitFor({ state: 'detached' });
      const saved = (await calls(page, 'set_settings')).map((c) => (c.args.settings as { theme: string }).theme);
      expect(saved).toEqual(['dark', 'light']);
      await expect.poll(() => toggle.getAttribute('aria-pressed')).toBe('false');
    } finally {
      await close();
    }
  });
});
