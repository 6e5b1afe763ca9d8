// What the end-to-end flows share: the local demo site (tools/demo-site) as the maker's site and
// GitHub, recording stand-ins for the programs the app starts, the app pointed at both, and
// helpers that act on the page the way a user does (real clicks and key presses).
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { frontEnd, startApp, writeSettings } from './webdriver.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

/** Starts tools/demo-site and resolves with its overrides once it listens. */
export function startDemoSite({ rate = 1_000_000 } = {}) {
  return new Promise((resolvePromise, reject) => {
    const child = spawn('python3', [join(root, 'tools/demo-site'), '--rate', String(rate)], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    const env = {};
    const timer = setTimeout(() => reject(new Error('the demo site did not start within 30 s')), 30000);
    child.once('exit', (code) => reject(new Error(`the demo site ended early (${code})`)));
    createInterface({ input: child.stdout }).on('line', (line) => {
      const m = /^export ([A-Z_]+)=(.*)$/.exec(line);
      if (!m) return;
      // Values are shell-quoted only when they need it; the demo's never hold a quote.
      env[m[1]] = m[2].replace(/^'(.*)'$/, '$1');
      if (m[1] === 'VELMORA_ELEVATE') {
        clearTimeout(timer);
        child.removeAllListeners('exit');
        const exited = new Promise((done) => child.once('exit', done));
        resolvePromise({
          env,
          site: env.VELMORA_OFFICIAL_SITE,
          stop: async () => {
            if (child.exitCode === null) child.kill('SIGTERM');
            await exited;
          },
        });
      }
    });
  });
}

/**
 * A folder of recording stand-ins put first on PATH: `wine` (every Windows program, the
 * installer and the uninstaller go through it) and `xdg-open` (folders and links). Each call is
 * one JSON line in the log: the program's name and its arguments. An installer (`wine msiexec`)
 * keeps running while the file `hold-installer` is in the folder, as a wizard left open would.
 */
export function standIns() {
  const folder = mkdtempSync(join(tmpdir(), 'velmora-e2e-bin-'));
  const log = join(folder, 'calls.jsonl');
  for (const name of ['wine', 'xdg-open']) {
    const program = join(folder, name);
    writeFileSync(
      program,
      `#!/usr/bin/env python3\nimport json, sys\nwith open(${JSON.stringify(log)}, "a") as f:\n` +
        `    f.write(json.dumps([${JSON.stringify(name)}] + sys.argv[1:]) + "\\n")\n` +
        `import os, time\nwhile sys.argv[1:2] == ["msiexec"] and os.path.exists(${JSON.stringify(join(folder, 'hold-installer'))}):\n` +
        `    time.sleep(0.05)\n`,
    );
    chmodSync(program, 0o755);
  }
  return {
    folder,
    path: `${folder}:${process.env.PATH}`,
    holdInstaller: () => writeFileSync(join(folder, 'hold-installer'), ''),
    releaseInstaller: () => rmSync(join(folder, 'hold-installer'), { force: true }),
    calls: () =>
      existsSync(log)
        ? readFileSync(log, 'utf8')
            .split('\n')
            .filter(Boolean)
            .map((line) => JSON.parse(line))
        : [],
    remove: () => rmSync(folder, { recursive: true, force: true }),
  };
}

/**
 * The real app pointed at the demo site, with the stand-ins first on PATH and the hosts file of
 * the repair in the demo's temporary folder. `settings` (an object, or a function of the folders)
 * is written before start; `dataFrom` starts it on a copy of an earlier run's data folder (a
 * restart that keeps what the app wrote).
 */
export async function startDemoApp({ demo, bin, settings, dataFrom, prepare, bus } = {}) {
  const app = await startApp({
    env: {
      ...demo.env,
      PATH: bin.path,
      // No session bus unless a test brings its own: the file manager is then reached through
      // xdg-open, which the stand-in records.
      DBUS_SESSION_BUS_ADDRESS: bus ?? 'unix:path=/nonexistent/velmora-e2e-bus',
    },
    prepare: async (dirs) => {
      if (dataFrom) cpSync(dataFrom, dirs.appData, { recursive: true });
      if (settings) writeSettings(dirs, typeof settings === 'function' ? settings(dirs) : settings);
      if (prepare) await prepare(dirs);
    },
  });
  await app.session.waitFor('the page', () =>
    app.session.execute('return document.querySelector(".statusbar [role=status]") !== null;'),
  );
  return new Ui(app);
}

const xprop = (id, ...names) => execFileSync('xprop', ['-id', id, ...names], { encoding: 'utf8' });
const windowsNamed = (name) => {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${name}$`], { encoding: 'utf8' }).trim().split('\n');
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
};

/** The X id of the program's main window (the one named Velmora that is not a dialog), as 0x… text. */
export function mainWindow() {
  const id = windowsNamed('Velmora').find((w) => /_NET_WM_WINDOW_TYPE_NORMAL/.test(xprop(w, '_NET_WM_WINDOW_TYPE')));
  return id ? `0x${Number(id).toString(16)}` : null;
}

/** The program's own alert or confirmation window: its id, title and the window it belongs to. */
export function scriptBox() {
  for (const id of windowsNamed('Velmora')) {
    const props = xprop(id, '_NET_WM_WINDOW_TYPE', 'WM_TRANSIENT_FOR', 'WM_NAME');
    if (!/_NET_WM_WINDOW_TYPE_DIALOG/.test(props)) continue;
    return {
      id,
      title: /WM_NAME\(\w+\) = "(.*)"/.exec(props)?.[1] ?? '',
      parent: /window id # (0x[0-9a-f]+)/.exec(props)?.[1] ?? null,
    };
  }
  return null;
}

/**
 * A private session bus (dbus-run-session) with dbus-monitor listening on it for `rules`;
 * `messages()` is what it saw so far, as dbus-monitor prints it.
 */
export function privateBus(rules) {
  return new Promise((resolvePromise, reject) => {
    // the bus daemon's own chatter (its fd limit, activation) is not the test's
    const session = spawn('dbus-run-session', ['--', 'sh', '-c', 'printf "%s\\n" "$DBUS_SESSION_BUS_ADDRESS"; exec cat'], {
      stdio: ['pipe', 'pipe', 'ignore'],
    });
    session.once('error', reject);
    createInterface({ input: session.stdout }).once('line', (address) => {
      let seen = '';
      const monitor = spawn('dbus-monitor', ['--address', address, ...rules], { stdio: ['ignore', 'pipe', 'inherit'] });
      monitor.stdout.on('data', (chunk) => (seen += chunk));
      resolvePromise({
        address,
        messages: () => seen,
        stop: async () => {
          monitor.kill('SIGTERM');
          const ended = new Promise((done) => session.once('exit', done));
          session.stdin.end();
          await ended;
        },
      });
    });
  });
}

/**
 * `velmora bridge` pointed at the demo site, with every per-user folder in a temporary directory
 * and no window. `request` sends one command and resolves with its answer ({ok} or {err});
 * `final(id)` resolves with the last progress event of a download.
 */
export function startDemoBridge({ demo, settings }) {
  const home = mkdtempSync(join(tmpdir(), 'velmora-bridge-'));
  const dirs = {
    home,
    appData: join(home, 'appdata'),
    localAppData: join(home, 'localappdata'),
    dataHome: join(home, 'xdg-data'),
  };
  if (settings) writeSettings(dirs, settings);
  const child = spawn(process.env.VELMORA_E2E_BINARY, ['bridge'], {
    stdio: ['pipe', 'pipe', 'inherit'],
    env: {
      PATH: process.env.PATH,
      LANG: 'C.UTF-8',
      HOME: home,
      APPDATA: dirs.appData,
      LOCALAPPDATA: dirs.localAppData,
      WINEPREFIX: join(home, 'wine'),
      XDG_DATA_HOME: dirs.dataHome,
      XDG_CONFIG_HOME: join(home, 'xdg-config'),
      XDG_CACHE_HOME: join(home, 'xdg-cache'),
      DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/velmora-e2e-bus',
      ...demo.env,
    },
  });
  let next = 1;
  const pending = new Map();
  const events = [];
  const waiting = [];
  createInterface({ input: child.stdout }).on('line', (line) => {
    const message = JSON.parse(line);
    if (message.event) {
      events.push(message.payload);
      for (const w of waiting.splice(0)) w();
      return;
    }
    pending.get(message.id)?.(message);
    pending.delete(message.id);
  });
  const exited = new Promise((done) => child.once('exit', done));
  return {
    dirs,
    downloads: join(dirs.localAppData, 'Velmora', 'downloads'),
    request(cmd, args = {}) {
      const id = next++;
      child.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
      return new Promise((done) => pending.set(id, done));
    },
    async final(downloadId, ms = 30000) {
      const until = Date.now() + ms;
      for (;;) {
        const last = events.filter((e) => e.downloadId === downloadId && e.state !== 'running').at(-1);
        if (last) return last;
        if (Date.now() > until) throw new Error(`no final event for ${downloadId}`);
        await new Promise((woken) => {
          waiting.push(woken);
          setTimeout(woken, 200);
        });
      }
    },
    async stop() {
      child.stdin.end();
      await exited;
      rmSync(home, { recursive: true, force: true });
    },
  };
}

/** Screenshots go to the build folder, beside the binary under test. */
const shotDir = join(dirname(process.env.VELMORA_E2E_BINARY ?? join(root, 'build/velmora')), 'e2e-screenshots');

export class Ui {
  constructor(app) {
    this.app = app;
    this.session = app.session;
    this.dirs = app.dirs;
  }

  stop() {
    return this.app.stop();
  }

  /** The rendered text of the status line. */
  status() {
    return this.session.execute('return document.querySelector(".statusbar [role=status]").innerText;');
  }

  async waitStatus(expected, ms = 15000) {
    const match = typeof expected === 'string' ? (s) => s === expected : (s) => expected.test(s);
    let last = '';
    await this.session.waitFor(
      `status ${expected}`,
      async () => {
        last = await this.status();
        return match(last);
      },
      ms,
    );
    return last;
  }

  /**
   * The element matching `selector` whose own text (trimmed) is `text`, inside the first element
   * matching `scope` that also contains `within` (when given). Null when there is none.
   */
  async element(selector, text, { scope = 'body', within } = {}) {
    const found = await this.session.execute(
      `const [scopeSel, sel, text, within] = arguments;
       const scopes = [...document.querySelectorAll(scopeSel)].filter((s) => !within || s.innerText.includes(within));
       for (const s of scopes) {
         const hit = [...s.querySelectorAll(sel)].find((e) => text === null || e.innerText.trim() === text);
         if (hit) return hit;
       }
       return null;`,
      scope,
      selector,
      text ?? null,
      within ?? null,
    );
    return found ? found[ELEMENT] : null;
  }

  async waitElement(selector, text, options = {}, ms = 15000) {
    return this.session.waitFor(`${selector} "${text ?? ''}"`, () => this.element(selector, text, options), ms);
  }

  /** Clicks the button labelled `label` (scope/within as in element()). */
  async press(label, options = {}) {
    const id = await this.waitElement('button', label, options);
    await this.session.click(id);
  }

  /** Clicks the first element matching `selector`. */
  async pressSelector(selector) {
    const id = await this.waitElement(selector, null);
    await this.session.click(id);
  }

  /** Clicks a button of the card of product `name`. */
  pressOnCard(name, label) {
    return this.press(label, { scope: '.card', within: name });
  }

  /** The button labels of the card of product `name`, with the disabled ones marked "(off)". */
  cardButtons(name) {
    return this.session.execute(
      `const card = [...document.querySelectorAll('.card')].find((c) => c.querySelector('.card-name')?.innerText === arguments[0]);
       return card ? [...card.querySelectorAll('.card-actions button')].map((b) => b.innerText.trim() + (b.disabled ? ' (off)' : '')) : null;`,
      name,
    );
  }

  async waitCardButtons(name, expected, ms = 15000) {
    const want = JSON.stringify(expected);
    let last;
    await this.session.waitFor(
      `the buttons ${want} on ${name}`,
      async () => {
        last = await this.cardButtons(name);
        return JSON.stringify(last) === want;
      },
      ms,
    );
  }

  /** Types into the field `selector` with real key presses. */
  async type(selector, text) {
    const id = await this.waitElement(selector, null);
    await this.session.call('POST', `/element/${id}/value`, { text });
  }

  /**
   * Waits for the program's confirmation box, checks its text, its title and its parent, and
   * answers it with the keyboard as a user would (Enter: 确定, Escape: 取消). The box is the
   * program's own window: WebDriver reads its text but cannot press its buttons. Through the
   * browser front end it is the browser's box, answered through WebDriver.
   */
  async answerConfirm(expected, accept = true, ms = 15000) {
    // Only the prompt commands may run while the box is open: the page waits for its answer.
    const text = await this.session.waitFor('a confirmation box', () => this.session.call('GET', '/alert/text'), ms);
    if (expected !== undefined && text !== expected) throw new Error(`confirmation box says "${text}"`);
    if (frontEnd === 'browser') {
      // In the browser the box is the browser's own, which WebDriver answers.
      await this.session.call('POST', accept ? '/alert/accept' : '/alert/dismiss', {});
      return text;
    }
    const box = await this.session.waitFor('the box on screen', () => scriptBox());
    if (box.title !== 'Velmora' || box.parent !== mainWindow()) throw new Error(`box ${JSON.stringify(box)}`);
    execFileSync('xdotool', ['windowfocus', '--sync', box.id]);
    execFileSync('xdotool', ['key', '--clearmodifiers', accept ? 'Return' : 'Escape']);
    await this.session.waitFor('the box answered', () => scriptBox()?.id !== box.id);
    return text;
  }

  /** Writes a PNG of the window into the build folder and returns its path. */
  async shot(name) {
    mkdirSync(shotDir, { recursive: true });
    const file = join(shotDir, `${name}.png`);
    // Let transitions (dialogs rising, cards fading in) finish before the picture.
    await new Promise((done) => setTimeout(done, 450));
    const png = await this.session.call('GET', '/screenshot');
    writeFileSync(file, Buffer.from(png, 'base64'));
    return file;
  }

  invoke(cmd, args = {}) {
    return this.session.executeAsync(
      `const [cmd, args, done] = arguments;
       window.__VELMORA__.invoke(cmd, args).then((ok) => done({ ok }), (err) => done({ err }));`,
      cmd,
      args,
    );
  }
}
