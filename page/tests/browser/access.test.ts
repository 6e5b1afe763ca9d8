import { afterAll, beforeAll, describe, expect, it } from 'vitest';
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
