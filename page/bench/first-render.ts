// Measures how long the built page takes to its first render in Chromium, through the Performance
// API: from navigation start to the page's own mark after the first render, and its first paint.
// Run by hand: npm run bench:render (RUNS sets the number of loads).
import { it } from 'vitest';
import { openPage, serve } from '../tests/browser/harness.ts';

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;

it('first render', async () => {
  const runs = Number(process.env.RUNS ?? 15);
  const server = await serve();
  const opened = await openPage(server.url);
  const figures: { render: number; paint: number; script: number }[] = [];
  try {
    for (let i = 0; i < runs; i++) {
      if (i > 0) await opened.page.goto(`${server.url}?run=${i}`);
      await opened.page.waitForFunction(() => performance.getEntriesByName('first-contentful-paint').length > 0);
      figures.push(
        await opened.page.evaluate(() => ({
          render: performance.getEntriesByName('velmora:first-render')[0]!.startTime,
          paint: performance.getEntriesByName('first-contentful-paint')[0]!.startTime,
          // the deferred bundle runs right after parsing: what follows is the page's own work
          script: (performance.getEntriesByType('navigation')[0] as PerformanceNavigationTiming).domInteractive,
        })),
      );
    }
  } finally {
    await opened.close();
    await server.close();
  }
  const [cold, ...warm] = figures;
  console.log(`first load, fresh profile: render ${cold!.render.toFixed(1)} ms, first paint ${cold!.paint.toFixed(1)} ms`);
  console.log(
    `median of ${warm.length} reloads: render ${median(warm.map((f) => f.render)).toFixed(1)} ms, ` +
      `first paint ${median(warm.map((f) => f.paint)).toFixed(1)} ms, ` +
      `own work (parsed document to first render) ${median(warm.map((f) => f.render - f.script)).toFixed(1)} ms`,
  );
});
