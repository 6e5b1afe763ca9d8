// Opens the page that a browser front end serves in Debian's Chromium (Playwright), as the app
// window would: the catalog drawn from the built-in list, the installed list and the settings asked
// of the core through window.__VELMORA__, a command's answer and a reload, then a screenshot; the
// browser then closes, which is the page gone for the program.
//   node browser_page.mjs URL SCREENSHOT    prints the core's download folder, exit 0 when all held
import { createRequire } from 'node:module';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';

const require = createRequire(new URL('../../page/package.json', import.meta.url));
const { chromium } = require('playwright-core');
const [url, screenshot] = process.argv.slice(2);

const findChromium = () => {
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      if (existsSync(join(dir, name))) return join(dir, name);
    }
  }
  throw new Error('chromium not found on PATH');
};

const profile = mkdtempSync(join(tmpdir(), 'velmora-browser-page-'));
const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
const context = await chromium.launchPersistentContext(profile, {
  executablePath: findChromium(),
  headless: true,
  chromiumSandbox: !asRoot,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
  viewport: { width: 1100, height: 720 },
  locale: 'zh-CN',
});
const fail = async (message) => {
  console.error(message);
  await context.close();
  rmSync(profile, { recursive: true, force: true });
  process.exit(1);
};
try {
  const page = context.pages()[0] ?? (await context.newPage());
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(url);
  await page.locator('article.card').first().waitFor({ timeout: 60000 });
  if (new URL(page.url()).hash !== '') await fail(`the token stayed in the address: ${page.url()}`);
  const settings = await page.evaluate(() => window.__VELMORA__.invoke('get_settings'));
  const refused = await page.evaluate(() => window.__VELMORA__.invoke('no_such_command').then(() => 'answered', (e) => e));
  if (refused !== 'Command no_such_command not found') await fail(`an unknown command answered: ${refused}`);
  // A reload keeps the token (the tab's session storage) and the program.
  await page.reload();
  await page.locator('article.card').first().waitFor({ timeout: 60000 });
  const again = await page.evaluate(() => window.__VELMORA__.invoke('list_downloads'));
  if (!Array.isArray(again)) await fail(`list_downloads after the reload: ${JSON.stringify(again)}`);
  await page.waitForTimeout(300); // the cards' images
  if (screenshot) await page.screenshot({ path: screenshot });
  if (errors.length) await fail(`page errors: ${errors.join('; ')}`);
  console.log(settings.downloadDir);
} catch (error) {
  await fail(String(error));
}
await context.close();
rmSync(profile, { recursive: true, force: true });
