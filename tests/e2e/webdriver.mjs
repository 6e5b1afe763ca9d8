// A minimal W3C WebDriver client over plain fetch, and a launcher of the real app with every
// per-user folder in a temporary directory: the window under WebKitWebDriver, or with
// VELMORA_E2E_FRONT_END=browser the browser front end (`velmora --browser --no-open`) with its page
// in Chromium under chromedriver. The flows are the same for both.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  async call(method, path, body) {
    const response = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${answer.value?.error} ${answer.value?.message}`);
    return answer.value;
  }

  /** Runs `script` (a function body) in the page and returns its value. */
  execute(script, ...args) {
    return this.call('POST', '/execute/sync', { script, args });
  }

  /** Runs `script` with a callback as its last argument and returns what it was called with. */
  executeAsync(script, ...args) {
    return this.call('POST', '/execute/async', { script, args });
  }

  async find(selector) {
    const found = await this.call('POST', '/element', { using: 'css selector', value: selector });
    return found[ELEMENT];
  }

  /** A real click (pointer events through the window): the page sees a user gesture. */
  click(element) {
    return this.call('POST', `/element/${element}/click`, {});
  }

  url() {
    return this.call('GET', '/url');
  }

  windowRect() {
    return this.call('GET', '/window/rect');
  }

  setWindowRect(rect) {
    return this.call('POST', '/window/rect', rect);
  }

  /** Polls `probe` until it returns something other than undefined/false, or fails after `ms`. */
  async waitFor(what, probe, ms = 10000) {
    const until = Date.now() + ms;
    let last;
    for (;;) {
      try {
        last = await probe();
        if (last !== undefined && last !== false && last !== null) return last;
      } catch (error) {
        last = error;
      }
      if (Date.now() > until) throw new Error(`timed out waiting for ${what} (last: ${last})`);
      await sleep(100);
    }
  }
}

// A sanitizer build reports through these; nothing else of the caller's environment reaches the app.
function sanitizerOptions() {
  const names = ['ASAN_OPTIONS', 'UBSAN_OPTIONS', 'TSAN_OPTIONS', 'LSAN_OPTIONS'];
  return Object.fromEntries(names.filter((name) => process.env[name]).map((name) => [name, process.env[name]]));
}

/**
 * A fresh temporary home for one start of the app: APPDATA, LOCALAPPDATA, WINEPREFIX, XDG_* and
 * HOME all point into it, and every outside service at a closed loopback port. `prepare(dirs)` may
 * put files there first. `env` is the whole environment a start gets.
 */
export async function appHome({ prepare, env = {} } = {}) {
  const home = mkdtempSync(join(tmpdir(), 'velmora-e2e-'));
  const dirs = {
    home,
    appData: join(home, 'appdata'),
    localAppData: join(home, 'localappdata'),
    dataHome: join(home, 'xdg-data'),
    configHome: join(home, 'xdg-config'),
    cacheHome: join(home, 'xdg-cache'),
    runtime: join(home, 'xdg-runtime'),
  };
  mkdirSync(dirs.runtime, { mode: 0o700 });
  if (prepare) await prepare(dirs);
  const closed = 'http://127.0.0.1:9';
  return {
    dirs,
    env: {
      PATH: process.env.PATH,
      DISPLAY: process.env.DISPLAY,
      XAUTHORITY: process.env.XAUTHORITY ?? '',
      LANG: 'C.UTF-8',
      HOME: home,
      APPDATA: dirs.appData,
      LOCALAPPDATA: dirs.localAppData,
      WINEPREFIX: join(home, 'wine'),
      XDG_DATA_HOME: dirs.dataHome,
      XDG_CONFIG_HOME: dirs.configHome,
      XDG_CACHE_HOME: dirs.cacheHome,
      XDG_STATE_HOME: join(home, 'xdg-state'),
      XDG_RUNTIME_DIR: dirs.runtime,
      NO_AT_BRIDGE: '1',
      VELMORA_XVFB: '1',
      VELMORA_OFFICIAL_SITE: closed,
      VELMORA_GITHUB_API: closed,
      VELMORA_DOH_ALI: closed,
      VELMORA_DOH_TENCENT: closed,
      VELMORA_HOSTS_FILE: join(home, 'hosts'),
      ...sanitizerOptions(),
      ...env,
    },
    remove: () => rmSync(home, { recursive: true, force: true }),
  };
}

/** 'window' (the GTK window) or 'browser' (the browser front end in Chromium). */
export const frontEnd = process.env.VELMORA_E2E_FRONT_END === 'browser' ? 'browser' : 'window';

/** The options of a test of the window's own behaviour, which the browser front end has not. */
export const windowOnly = frontEnd === 'browser' ? { skip: 'the window’s own behaviour' } : {};

function findChromium() {
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      if (existsSync(join(dir, name))) return join(dir, name);
    }
  }
  throw new Error('chromium not found on PATH');
}

/**
 * The browser front end in a home of its own (appHome), its page opened by chromedriver in
 * Chromium as the app window would show it.
 */
async function startBrowserApp(options) {
  const { dirs, env, remove } = await appHome(options);
  const addressFile = join(dirs.home, 'address.txt');
  const app = spawn(process.env.VELMORA_E2E_BINARY, ['--browser', '--no-open', '--address-file', addressFile], {
    stdio: ['ignore', 'ignore', 'inherit'],
    env,
  });
  const port = await freePort();
  const driver = spawn('chromedriver', [`--port=${port}`], { stdio: ['ignore', 'ignore', 'inherit'], env });
  const base = `http://127.0.0.1:${port}`;
  const stop = async (session) => {
    if (session) await fetch(`${base}/session/${session.id}`, { method: 'DELETE' }).catch(() => {});
    driver.kill('SIGTERM');
    app.kill('SIGTERM');
    remove();
  };
  try {
    const probe = new Session(base, '');
    const address = await probe.waitFor(
      'the address line',
      () => (existsSync(addressFile) ? readFileSync(addressFile, 'utf8').trim() || undefined : undefined),
      20000,
    );
    await probe.waitFor('chromedriver', async () => (await fetch(`${base}/status`)).ok, 10000);
    const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
    const response = await fetch(`${base}/session`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({
        capabilities: {
          alwaysMatch: {
            'goog:chromeOptions': {
              binary: findChromium(),
              args: [
                `--user-data-dir=${join(dirs.home, 'chromium-profile')}`,
                '--window-size=1100,720',
                '--no-first-run',
                '--disable-gpu',
                '--disable-quic',
                '--disable-background-networking',
                '--disable-component-update',
                '--disable-sync',
                ...(asRoot ? ['--no-sandbox'] : []),
              ],
            },
          },
        },
      }),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`no session: ${JSON.stringify(answer.value)}`);
    const session = new Session(base, answer.value.sessionId);
    await session.call('POST', '/url', { url: address });
    return { session, dirs, stop: () => stop(session) };
  } catch (error) {
    await stop(null);
    throw error;
  }
}

/**
 * Starts WebKitWebDriver and a session of the real app (`velmora --automation`) in a home of its
 * own (appHome); with VELMORA_E2E_FRONT_END=browser, the browser front end in Chromium.
 */
export async function startApp(options = {}) {
  if (frontEnd === 'browser') return startBrowserApp(options);
  const { dirs, env, remove } = await appHome(options);
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    stdio: ['ignore', 'inherit', 'inherit'],
    env,
  });
  const base = `http://127.0.0.1:${port}`;
  const stop = async (session) => {
    if (session) await fetch(`${base}/session/${session.id}`, { method: 'DELETE' }).catch(() => {});
    driver.kill('SIGTERM');
    remove();
  };

  try {
    const probe = new Session(base, '');
    await probe.waitFor('WebKitWebDriver', async () => (await fetch(`${base}/status`)).ok, 10000);
    const response = await fetch(`${base}/session`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({
        capabilities: {
          alwaysMatch: {
            'webkitgtk:browserOptions': { binary: process.env.VELMORA_E2E_BINARY, args: ['--automation'] },
          },
        },
      }),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`no session: ${JSON.stringify(answer.value)}`);
    const session = new Session(base, answer.value.sessionId);
    return { session, dirs, stop: () => stop(session) };
  } catch (error) {
    await stop(null);
    throw error;
  }
}

/** Writes the app's settings file as the program itself would have left it. */
export function writeSettings(dirs, settings) {
  const folder = join(dirs.appData, 'Velmora');
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'settings.json'), JSON.stringify({ schemaVersion: 1, ...settings }, null, 2));
}
