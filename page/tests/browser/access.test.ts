import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Locator } from 'playwright-core';
import { axeViolations, openPage, serve } from './harness';
import { fullCore, visitEveryView } from './views';

// Every view and dialog in both themes, checked by axe-core against WCAG 2.1 A and AA.
let server: Awaited<ReturnType<typeof serve>>;
beforeAll(async () => {
  server = await serve();
});
afterAll(() => server.close());

describe.each(['light', 'dark'] as const)('%s theme', (theme) => {
  it('has no WCAG 2.1 A or AA violation in any view or dialog', { timeout: 120_000 }, async () => {
    const { page, errors, close } = await openPage(server.url, { colorScheme: theme, reducedMotion: 'reduce', init: fullCore(theme) });
    try {
      page.setDefaultTimeout(5_000);
      const found: Record<string, string[]> = {};
      await visitEveryView(page, async (name) => {
        const violations = await axeViolations(page);
        if (violations.length > 0)
          found[name] = violations.map((v) => `${v.id}: ${v.help} — ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
      });
      expect(found).toEqual({});
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });
});

// What axe leaves out (WCAG 1.4.11, 2.4.7): the edges that make a field or a box findable and the
// focus ring, measured from the computed styles against what lies behind them.
const measure = `(() => {
  const rgba = (text) => { const m = text.match(/[\\d.]+/g).map(Number); return { r: m[0], g: m[1], b: m[2], a: m.length > 3 ? m[3] : 1 }; };
  const over = (top, under) => ({ r: top.r * top.a + under.r * (1 - top.a), g: top.g * top.a + under.g * (1 - top.a), b: top.b * top.a + under.b * (1 - top.a), a: 1 });
  const backdrop = (el) => {
    const layers = [];
    for (let p = el; p; p = p.parentElement) { const c = rgba(getComputedStyle(p).backgroundColor); if (c.a > 0) layers.push(c); if (c.a === 1) break; }
    return layers.reduceRight((under, top) => over(top, under), { r: 255, g: 255, b: 255, a: 1 });
  };
  const lum = (c) => { const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; }; return 0.2126 * f(c.r) + 0.7152 * f(c.g) + 0.0722 * f(c.b); };
  const ratio = (a, b) => { const x = lum(a), y = lum(b); return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05); };
  // a colour read while a transition runs is one of its steps: read once every finite one has ended
  const settled = async () => {
    for (;;) {
      const running = document.getAnimations().filter((a) => a.playState !== 'finished' && a.playState !== 'idle' && a.effect?.getComputedTiming().endTime !== Infinity);
      if (running.length === 0) return;
      await Promise.all(running.map((a) => a.finished.catch(() => undefined)));
    }
  };
  window.__edge = async (el) => {
    await settled();
    return ratio(over(rgba(getComputedStyle(el).borderTopColor), backdrop(el.parentElement)), backdrop(el.parentElement));
  };
  window.__ring = async (el) => {
    await settled();
    const s = getComputedStyle(el);
    const width = parseFloat(s.outlineWidth), offset = parseFloat(s.outlineOffset) + width;
    const r = el.getBoundingClientRect();
    let cut = '';
    for (let p = el.parentElement; p; p = p.parentElement) {
      if (getComputedStyle(p).overflow === 'visible') continue;
      const c = p.getBoundingClientRect();
      if (r.left - offset < c.left - 0.5 || r.right + offset > c.right + 0.5 || r.top - offset < c.top - 0.5 || r.bottom + offset > c.bottom + 0.5) cut = p.className;
    }
    return { style: s.outlineStyle, width, contrast: ratio(rgba(s.outlineColor), backdrop(el.parentElement)), cut };
  };
})()`;

describe.each(['light', 'dark'] as const)('%s theme', (theme) => {
  it('field edges reach 3:1, and the focus ring is 2 px, 3:1 and whole on every kind of control', async () => {
    const { page, close } = await openPage(server.url, { colorScheme: theme, reducedMotion: 'reduce', init: fullCore(theme) });
    type Measured = { style: string; width: number; contrast: number; cut: string };
    const edge = (loc: Locator) => loc.evaluate((el) => (window as never as { __edge: (e: Element) => Promise<number> }).__edge(el));
    // the ring of a check box is drawn on its mark, the search field's around its whole box
    const ring = async (loc: Locator): Promise<Measured> => {
      await loc.focus();
      return loc.evaluate((el) => {
        const target = el.matches('input[type="checkbox"]') ? el.nextElementSibling! : (el.closest('.search') ?? el);
        return (window as never as { __ring: (e: Element) => Promise<Measured> }).__ring(target);
      });
    };
    try {
      await page.locator('.status-text', { hasText: '就绪' }).waitFor();
      await page.evaluate(measure);
      await page.keyboard.press('Tab'); // focus by keyboard from here on
      const found: Record<string, unknown> = {};
      const check = async (name: string, loc: Locator, withEdge = false) => {
        const r = await ring(loc);
        const e = withEdge ? await edge(loc) : 3;
        if (r.style !== 'solid' || r.width < 2 || r.contrast < 3 || r.cut !== '' || e < 3) found[name] = { ...r, edge: e };
      };
      await check('search', page.getByRole('searchbox', { name: '搜索软件' }));
      found['search edge'] = (await edge(page.locator('.search'))) >= 3 ? undefined : 'low';
      await check('sort', page.locator('.sort select'), true);
      await check('top bar button', page.getByRole('button', { name: '打开设置' }));
      await check('sidebar item', page.locator('.side-item', { hasText: '创作' }));
      await check('card name', page.getByRole('button', { name: 'Lumen Sketch', exact: true }));
      await check('card button', page.getByRole('button', { name: '详情 Lumen Sketch' }));
      await page.getByRole('button', { name: '下载 Lumen Sketch' }).press('Enter');
      const install = page.getByRole('dialog', { name: '安装 Lumen Sketch' });
      await check('dialog button', install.getByRole('button', { name: '开始下载' }));
      await check('dialog close', install.getByRole('button', { name: '关闭' }));
      await install.getByRole('button', { name: '开始下载' }).press('Enter');
      await page.getByRole('dialog', { name: '安装 Lumen Sketch' }).waitFor({ state: 'detached' });
      await page.getByRole('button', { name: '打开我的面板' }).press('Enter');
      const panel = page.getByRole('dialog', { name: '我的' });
      await check('text field', panel.getByLabel('昵称'), true);
      await check('link button', panel.getByRole('button', { name: '更换头像' }).last());
      await page.keyboard.press('Escape');
      await page.getByRole('button', { name: '打开设置' }).press('Enter');
      const settings = page.getByRole('dialog', { name: '设置' });
      await check('radio', settings.getByRole('radio', { name: '浅色' }).locator('..'));
      // the dialog shows the saved settings (the box unchecked) once it has taken them in
      await check('check box', settings.getByRole('checkbox', { checked: false }));
      found['check box edge'] = (await edge(settings.locator('.check-mark'))) >= 3 ? undefined : 'low';
      expect(JSON.parse(JSON.stringify(found))).toEqual({});
    } finally {
      await close();
    }
  });
});
