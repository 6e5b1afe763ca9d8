import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { fullCore } from './views';
import { openPage, serve } from './harness';

// Type: a small scale of sizes and weights, and paragraphs that never end on one character alone.
let server: Awaited<ReturnType<typeof serve>>;
beforeAll(async () => {
  server = await serve();
});
afterAll(() => server.close());

/** The font sizes and weights of the text shown now. */
const typeInUse = (page: Page) =>
  page.evaluate(() => {
    const sizes = new Set<string>();
    const weights = new Set<string>();
    for (const el of Array.from(document.querySelectorAll('body *'))) {
      const own = Array.from(el.childNodes).some((n) => n.nodeType === Node.TEXT_NODE && n.textContent!.trim() !== '');
      if (!own || el.getClientRects().length === 0 || el.closest('[inert]')) continue;
      const style = getComputedStyle(el);
      sizes.add(style.fontSize);
      weights.add(style.fontWeight);
    }
    return { sizes: [...sizes].sort(), weights: [...weights].sort() };
  });

/**
 * Paragraphs whose last Chinese character stands alone on the last line at some width between
 * 120 and 420 px; each is named with the width.
 */
const orphans = (page: Page) =>
  page.evaluate(() => {
    const found: string[] = [];
    const han = /\p{Script=Han}/u;
    for (const p of Array.from(document.querySelectorAll('p'))) {
      if (p.getClientRects().length === 0 || p.closest('[inert]')) continue;
      const chars: { node: Text; at: number }[] = [];
      const walker = document.createTreeWalker(p, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode() as Text | null; n; n = walker.nextNode() as Text | null) {
        for (let i = 0; i < n.data.length; i++) if (han.test(n.data[i]!)) chars.push({ node: n, at: i });
      }
      const last = chars.at(-1);
      const before = chars.at(-2);
      if (!last || !before || last.node.data.slice(last.at + 1).search(/[^\p{P}\s]/u) >= 0) continue;
      const top = (c: { node: Text; at: number }) => {
        const r = document.createRange();
        r.setStart(c.node, c.at);
        r.setEnd(c.node, c.at + 1);
        return r.getBoundingClientRect().top;
      };
      const width = p.style.width;
      for (let w = 120; w <= 420; w += 3) {
        p.style.width = `${w}px`;
        if (top(last) !== top(before)) {
          found.push(`${w}px: ${p.textContent!.slice(-12)}`);
          break;
        }
      }
      p.style.width = width;
    }
    return found;
  });

describe('type', () => {
  it('paints the first frame in four sizes and two weights', async () => {
    const { page, errors, close } = await openPage(server.url, { reducedMotion: 'reduce', init: fullCore('light') });
    try {
      await page.locator('.status-text', { hasText: '就绪' }).waitFor();
      const { sizes, weights } = await typeInUse(page);
      expect(sizes.length, sizes.join(' ')).toBeLessThanOrEqual(4);
      expect(weights.length, weights.join(' ')).toBeLessThanOrEqual(2);
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it('never leaves one Chinese character alone on the last line of a paragraph', async () => {
    const { page, errors, close } = await openPage(server.url, { reducedMotion: 'reduce', init: fullCore('light') });
    try {
      await page.locator('.status-text', { hasText: '就绪' }).waitFor();
      await page.getByRole('button', { name: '打开我的面板' }).click();
      await page.getByRole('dialog', { name: '我的' }).locator('.task').first().waitFor();
      const panel = await orphans(page);
      await page.keyboard.press('Escape');
      await page.getByRole('button', { name: '详情 Lumen Sketch' }).click();
      await page.getByRole('dialog', { name: '软件详情' }).waitFor();
      const detail = await orphans(page);
      expect([...panel, ...detail]).toEqual([]);
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });
});
