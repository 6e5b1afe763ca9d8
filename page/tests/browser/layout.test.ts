import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { fullCore, visitEveryView } from './views';
import { openPage, serve, shoot } from './harness';

// The window at 200% zoom (its default 1100 × 720 seen through twice-as-large CSS pixels) and at its
// minimum size: every view and dialog keeps its controls apart and its text whole.
let server: Awaited<ReturnType<typeof serve>>;
beforeAll(async () => {
  server = await serve();
});
afterAll(() => server.close());

/** What is wrong with the layout now: overlapping controls, cut text, controls outside the window. */
async function layoutFaults(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const faults: string[] = [];
    const name = (el: Element) =>
      `${el.tagName.toLowerCase()}${el.className && typeof el.className === 'string' ? '.' + el.className.trim().split(/\s+/).join('.') : ''} "${(el.getAttribute('aria-label') ?? el.textContent ?? '').trim().slice(0, 24)}"`;
    const shown = (el: Element) => {
      if (el.closest('[inert]')) return false;
      const r = el.getBoundingClientRect();
      // a 1 px box is text for screen readers only
      return r.width > 1 && r.height > 1 && getComputedStyle(el).visibility !== 'hidden';
    };
    // the part of an element that can be seen through the scrolling boxes around it
    const visibleRect = (el: Element) => {
      let r = el.getBoundingClientRect();
      let box = { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
      for (let p = el.parentElement; p; p = p.parentElement) {
        const o = getComputedStyle(p).overflowY;
        if (o === 'auto' || o === 'scroll' || o === 'hidden') {
          const c = p.getBoundingClientRect();
          box = { left: Math.max(box.left, c.left), top: Math.max(box.top, c.top), right: Math.min(box.right, c.right), bottom: Math.min(box.bottom, c.bottom) };
        }
      }
      return box;
    };
    const controls = Array.from(
      document.querySelectorAll('button, input:not([type="checkbox"]):not([type="radio"]):not([type="file"]), select, a[href], [role="button"], .check-mark, .segment'),
    ).filter(shown);
    for (const el of controls) {
      const r = el.getBoundingClientRect();
      if (r.left < -0.5 || r.right > innerWidth + 0.5) faults.push(`outside the window: ${name(el)}`);
    }
    for (let i = 0; i < controls.length; i++) {
      for (let j = i + 1; j < controls.length; j++) {
        const a = controls[i]!;
        const b = controls[j]!;
        if (a.contains(b) || b.contains(a)) continue;
        const ra = visibleRect(a);
        const rb = visibleRect(b);
        const w = Math.min(ra.right, rb.right) - Math.max(ra.left, rb.left);
        const h = Math.min(ra.bottom, rb.bottom) - Math.max(ra.top, rb.top);
        if (w > 1 && h > 1) faults.push(`overlap: ${name(a)} and ${name(b)}`);
      }
    }
    // text in a box that hides what does not fit: it must fit, unless its tooltip holds it whole
    for (const el of Array.from(document.querySelectorAll('body *')).filter(shown)) {
      const style = getComputedStyle(el);
      const hides = style.overflowX === 'hidden' || style.overflowX === 'clip' || style.textOverflow === 'ellipsis';
      const hasText = Array.from(el.childNodes).some((n) => n.nodeType === Node.TEXT_NODE && n.textContent!.trim() !== '');
      if (!hides || !hasText) continue;
      const tooltip = el.closest('[title]')?.getAttribute('title') ?? '';
      if (style.textOverflow === 'ellipsis' && tooltip.includes(el.textContent!.trim())) continue;
      if (el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1) faults.push(`text cut: ${name(el)}`);
    }
    return faults;
  });
}

// Text at 200% (the root font size, as a desktop's large-text setting gives it) must carry the whole
// layout with it, which only a layout in rem does.
const largeText = `document.addEventListener('DOMContentLoaded', () => (document.documentElement.style.fontSize = '200%'));`;

const sizes = [
  { label: '200% zoom', tag: 'zoom200', viewport: { width: 550, height: 360 }, deviceScaleFactor: 2, init: '' },
  { label: 'minimum window 880 × 620', tag: 'min880x620', viewport: { width: 880, height: 620 }, deviceScaleFactor: 1, init: '' },
  { label: 'text at 200%', tag: 'text200', viewport: { width: 1100, height: 720 }, deviceScaleFactor: 1, init: largeText },
];

describe.each(sizes)('$label', ({ tag, viewport, deviceScaleFactor, init }) => {
  it.each(['light', 'dark'] as const)('%s theme: no overlapping controls and no cut text in any view', { timeout: 120_000 }, async (theme) => {
    const { page, errors, close } = await openPage(server.url, { colorScheme: theme, reducedMotion: 'reduce', viewport, deviceScaleFactor, init: fullCore(theme) + init });
    try {
      page.setDefaultTimeout(5_000);
      const found: Record<string, string[]> = {};
      await visitEveryView(page, async (view) => {
        const faults = await layoutFaults(page);
        if (faults.length > 0) found[view] = faults;
        if (['catalog', 'detail', 'install location', 'my panel', 'settings'].includes(view)) await shoot(page, `${tag}-${theme}-${view.replace(/\s+/g, '-')}`);
      });
      expect(found).toEqual({});
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });
});
