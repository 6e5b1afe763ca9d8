import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { tmpdir } from 'node:os';
import { delimiter, extname, join, normalize, resolve } from 'node:path';
import { chromium, type BrowserContext, type Page } from 'playwright-core';

export const pageRoot = resolve(import.meta.dirname, '../..');
export const distDir = join(pageRoot, 'test-results', 'dist');
export const shotDir = join(pageRoot, 'test-results', 'screenshots');

const types: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.svg': 'image/svg+xml',
};

// The shell's policy, so that the tests see what the real window would refuse.
const csp =
  "default-src 'self'; img-src 'self' asset: data:; style-src 'self' 'unsafe-inline'; script-src 'self'; " +
  "frame-src 'none'; child-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'";

/** Serves the built page on loopback the way the shell does: GET only, with the CSP. */
export function serve(): Promise<{ url: string; close: () => Promise<void> }> {
  if (!existsSync(join(distDir, 'index.html'))) {
    execFileSync('npx', ['vite', 'build', '--outDir', distDir, '--logLevel', 'warn'], { cwd: pageRoot, stdio: 'inherit' });
  }
  const server: Server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
    const file = normalize(join(distDir, path === '/' ? 'index.html' : path));
    if (req.method !== 'GET' || !file.startsWith(distDir) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {
      'Content-Type': types[extname(file)] ?? 'application/octet-stream',
      'Content-Security-Policy': csp,
      'Cache-Control': 'no-store',
    });
    res.end(readFileSync(file));
  });
  return new Promise((ok) =>
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      ok({ url: `http://127.0.0.1:${port}/`, close: () => new Promise((done) => server.close(() => done())) });
    }),
  );
}

function findChromium(): string {
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = join(dir, name);
      if (existsSync(candidate)) return candidate;
    }
  }
  throw new Error('chromium not found on PATH');
}

export interface Opened {
  context: BrowserContext;
  page: Page;
  errors: string[];
  close: () => Promise<void>;
}

/** A fresh browser profile with the page loaded; `init` runs before the page's own script. */
export interface PageOptions {
  init?: string;
  colorScheme?: 'light' | 'dark';
  /** CSS pixels; the window's default size unless told */
  viewport?: { width: number; height: number };
  /** 2 with half the viewport is the window at 200% zoom */
  deviceScaleFactor?: number;
  reducedMotion?: 'reduce' | 'no-preference';
}

export async function openPage(url: string, options: PageOptions = {}): Promise<Opened> {
  const profile = mkdtempSync(join(tmpdir(), 'velmora-chromium-'));
  const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: findChromium(),
    headless: true,
    chromiumSandbox: !asRoot,
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
    viewport: options.viewport ?? { width: 1100, height: 720 },
    deviceScaleFactor: options.deviceScaleFactor ?? 1,
    reducedMotion: options.reducedMotion ?? 'no-preference',
    colorScheme: options.colorScheme ?? 'light',
    locale: 'zh-CN',
    timezoneId: 'Asia/Shanghai',
  });
  const page = context.pages()[0] ?? (await context.newPage());
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  if (options.init) await page.addInitScript({ content: options.init });
  await page.goto(url);
  return {
    context,
    page,
    errors,
    close: async () => {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

export type Answer = { value: unknown } | { reject: string } | { value: unknown; delay: number };

/**
 * The bridge double, injected before the page loads. Answers come from `window.__script`, which a
 * test may change at any time; calls are logged in `window.__calls`; `window.__emit` pushes an event.
 */
export function bridgeDouble(script: Record<string, Answer>): string {
  return `(() => {
    window.__script = ${JSON.stringify(script)};
    window.__calls = [];
    const listeners = {};
    window.__emit = (event, payload) => (listeners[event] || []).slice().forEach((h) => h(payload));
    window.__listenerCount = (event) => (listeners[event] || []).length;
    window.__VELMORA__ = {
      invoke(cmd, args) {
        window.__calls.push({ cmd, args });
        const answer = window.__script[cmd];
        if (!answer) return Promise.reject('unscripted ' + cmd);
        return new Promise((ok, fail) => setTimeout(() => ('reject' in answer ? fail(answer.reject) : ok(answer.value)), answer.delay || 0));
      },
      listen(event, handler) {
        (listeners[event] = listeners[event] || []).push(handler);
        return Promise.resolve(() => {
          listeners[event] = listeners[event].filter((h) => h !== handler);
        });
      },
    };
  })();`;
}

export const defaultSettings = {
  autoCheck: false,
  defaultChannel: 'official',
  downloadDir: '/home/liros/.cache/Velmora/downloads',
  keepInstallers: 2,
  maxConnections: 8,
  speedLimit: null,
  theme: 'light',
};

export const installedApp = (productId: string, version: string) => ({
  productId,
  version,
  installLocation: null,
  executable: null,
  uninstallString: null,
  source: 'velmora',
});

export async function calls(page: Page, cmd?: string): Promise<{ cmd: string; args: Record<string, unknown> }[]> {
  const all = (await page.evaluate('window.__calls')) as { cmd: string; args: Record<string, unknown> }[];
  return cmd ? all.filter((c) => c.cmd === cmd) : all;
}

export async function emitProgress(page: Page, payload: Record<string, unknown>): Promise<void> {
  await page.evaluate((p) => (window as unknown as { __emit: (e: string, p: unknown) => void }).__emit('download://progress', p), payload);
}

export async function setAnswer(page: Page, cmd: string, answer: Answer): Promise<void> {
  await page.evaluate(
    ([c, a]) => ((window as unknown as { __script: Record<string, unknown> }).__script[c as string] = a),
    [cmd, answer] as const,
  );
}

export async function shoot(page: Page, name: string): Promise<void> {
  // let entrance animations settle so that the picture shows the resting state
  await page.waitForTimeout(700);
  await page.screenshot({ path: join(shotDir, `${name}.png`) });
}

const axeSource = readFileSync(join(pageRoot, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');

export interface AxeViolation {
  id: string;
  impact: string | null;
  help: string;
  nodes: { target: string[]; summary: string }[];
}

/** Runs axe-core in the page over what is shown now, with the rules of WCAG 2.1 levels A and AA. */
export async function axeViolations(page: Page): Promise<AxeViolation[]> {
  // evaluated through the debugging protocol, so the page's script policy does not apply
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(`${axeSource};0`);
  return page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run: (ctx: unknown, opts: unknown) => Promise<{ violations: AxeViolation[] }> } }).axe;
    const result = await axe.run(document, {
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
      resultTypes: ['violations'],
    });
    return result.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      help: v.help,
      nodes: v.nodes.map((n) => ({ target: (n as unknown as { target: string[] }).target, summary: (n as unknown as { failureSummary: string }).failureSummary })),
    }));
  });
}
