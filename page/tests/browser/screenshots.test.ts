import { afterAll, beforeAll, describe, it } from 'vitest';
import { join } from 'node:path';
import { bridgeDouble, defaultSettings, emitProgress, installedApp, openPage, serve, shoot, shotDir } from './harness';

// Pictures of the main views in both themes, for people to look at (test-results/screenshots).
let server: Awaited<ReturnType<typeof serve>>;
beforeAll(async () => {
  server = await serve();
});
afterAll(() => server.close());

const tasks = [
  {
    downloadId: 'custom-1700000000003',
    url: 'https://example.com/assets/brush-pack.zip',
    fileName: 'brush-pack.zip',
    state: 'running',
    downloaded: 7_340_032,
    total: 18_874_368,
    path: '/home/liros/.cache/Velmora/downloads/brush-pack.zip',
  },
  {
    downloadId: 'custom-1700000000002',
    url: 'https://example.com/fonts/noto.zip',
    fileName: 'noto.zip',
    state: 'done',
    downloaded: 3_145_728,
    total: 3_145_728,
    path: '/home/liros/.cache/Velmora/downloads/noto.zip',
  },
  {
    downloadId: 'custom-1700000000001',
    url: 'https://example.com/big.iso',
    fileName: 'big.iso',
    state: 'failed:下载中断：connection reset by peer',
    downloaded: 1_048_576,
    total: 9_437_184,
    path: '',
  },
];

describe.each(['light', 'dark'] as const)('%s theme', (theme) => {
  it('main window, detail view, install steps and My panel', async () => {
    const { page, close } = await openPage(server.url, {
      colorScheme: theme,
      init: bridgeDouble({
        list_installed: { value: [installedApp('ledger-note', '1.5.2'), installedApp('atlas-draw', '1.8.0')] },
        get_settings: { value: { ...defaultSettings, theme } },
        start_download: { value: { downloadId: 'motif-studio-1' } },
        extract_portable: { value: true },
        fix_github_status: { value: { applied: true, ip: '140.82.114.4', hostsPath: '/etc/hosts' } },
        fix_github_probe: {
          value: [
            { ip: '140.82.114.4', latencyMs: 38, source: '阿里 DoH' },
            { ip: '20.205.243.166', latencyMs: 96, source: '系统 DNS' },
            { ip: '140.82.112.3', latencyMs: 154, source: '腾讯 DoH' },
          ],
        },
        list_downloads: { value: tasks },
        fetch_catalog: { reject: '获取软件目录失败：网络不可用', delay: 2500 },
      }),
    });
    try {
      await page.locator('.status-text', { hasText: '就绪' }).waitFor();
      await shoot(page, `${theme}-main`);

      await page.locator('.card', { hasText: 'Lumen Sketch' }).locator('.card-head').click();
      await page.getByRole('dialog', { name: '软件详情' }).waitFor();
      await page.waitForLoadState('networkidle');
      await shoot(page, `${theme}-detail`);
      await page.keyboard.press('Escape');

      await page.locator('.card', { hasText: 'Motif Studio' }).getByRole('button', { name: '下载 Motif Studio' }).click();
      await shoot(page, `${theme}-install-location`);
      await page.getByRole('button', { name: '开始下载' }).click();
      await emitProgress(page, { downloadId: 'motif-studio-1', downloaded: 27_262_976, total: 63_504_384, speed: 4_718_592, state: 'running' });
      await shoot(page, `${theme}-main-downloading`);
      await emitProgress(page, { downloadId: 'motif-studio-1', downloaded: 63_504_384, total: 63_504_384, speed: 0, state: 'done' });
      await page.getByText('Motif Studio 已经解压好了').waitFor();
      await shoot(page, `${theme}-install-shortcuts`);
      await page.keyboard.press('Escape');

      await page.evaluate(() => localStorage.setItem('velmora.githubNotice', '1'));
      await page.getByRole('button', { name: '打开我的面板' }).click();
      const panel = page.getByRole('dialog', { name: '我的' });
      await panel.getByRole('button', { name: '检测可用地址' }).click();
      await panel.locator('.probe-row').first().waitFor();
      await panel.locator('.dialog-body').evaluate((body) => body.scrollTo(0, 0));
      await shoot(page, `${theme}-mine`);
      await panel.locator('.dialog-body').evaluate((body) => body.scrollTo(0, body.scrollHeight));
      await shoot(page, `${theme}-mine-downloads`);
      await page.keyboard.press('Escape');

      await page.getByRole('button', { name: '打开设置' }).click();
      await shoot(page, `${theme}-settings`);
      await page.keyboard.press('Escape');

      await page.getByRole('button', { name: '刷新软件目录' }).click();
      await shoot(page, `${theme}-checking`);
      await page.locator('.card-skeleton').first().waitFor({ state: 'detached' });

      await page.getByRole('searchbox', { name: '搜索软件' }).fill('没有这个');
      await shoot(page, `${theme}-empty`);
    } finally {
      await close();
    }
  });
});

describe.each(['light', 'dark'] as const)('%s theme, entries and advice', (theme) => {
  it('cards during progress and failure, the sidebar, the downloads list entries and the repair advice', async () => {
    const earlier = [
      { downloadId: 'ledger-note-1700000000000', productId: 'ledger-note', name: 'Ledger Note', url: '', fileName: 'LedgerNote-1.5.3-x64.msi', path: '/home/liros/.cache/Velmora/downloads/LedgerNote-1.5.3-x64.msi', state: 'done', downloaded: 31_457_280, total: 31_457_280, startedAt: Date.now() - 86_400_000, channel: 'official', version: '1.5.3', verified: true },
    ];
    const { page, close } = await openPage(server.url, {
      colorScheme: theme,
      init:
        `localStorage.setItem('velmora.githubNotice', '1'); localStorage.setItem('velmora.downloads', ${JSON.stringify(JSON.stringify(earlier))});` +
        bridgeDouble({
          list_installed: { value: [installedApp('ledger-note', '1.5.2')] },
          get_settings: { value: { ...defaultSettings, theme } },
          start_download: { value: { downloadId: 'motif-studio-1' } },
          extract_portable: { value: true },
          fix_github_status: { value: { applied: true, ip: '140.82.114.4', hostsPath: '/etc/hosts' } },
          fix_github_probe: {
            value: [
              { ip: '140.82.114.4', latencyMs: 38, source: '阿里 DoH' },
              { ip: '20.205.243.166', latencyMs: 96, source: '系统 DNS' },
              { ip: '140.82.112.3', latencyMs: 154, source: '腾讯 DoH' },
            ],
          },
          list_downloads: { value: [] },
        }),
    });
    try {
      await page.locator('.status-text', { hasText: '就绪' }).waitFor();
      const start = async (name: string, id: string) => {
        await page.evaluate((v) => ((window as unknown as { __script: Record<string, unknown> }).__script.start_download = { value: { downloadId: v } }), id);
        await page.locator('.card', { hasText: name }).getByRole('button', { name: `下载 ${name}` }).click();
        await page.getByRole('button', { name: '开始下载' }).click();
      };
      await start('Motif Studio', 'motif-studio-1');
      await start('Lumen Sketch', 'lumen-sketch-1');
      await emitProgress(page, { downloadId: 'motif-studio-1', downloaded: 27_262_976, total: 63_504_384, speed: 4_718_592, state: 'running' });
      await page.evaluate(() => ((window as unknown as { __script: Record<string, unknown> }).__script.list_downloads = {
        value: [{ downloadId: 'lumen-sketch-1', url: '', fileName: 'LumenSketch-2.4.1-win64-portable.zip', state: 'failed:网络请求失败：Could not resolve host: github.com', downloaded: 0, total: 0, path: '', errorKind: 'network', networkCause: 'name_lookup' }],
      }));
      await emitProgress(page, { downloadId: 'lumen-sketch-1', downloaded: 0, total: 0, speed: 0, state: 'failed', errorKind: 'network', networkCause: 'name_lookup' });
      await page.locator('.job.failed').waitFor();
      await shoot(page, `${theme}-cards-progress-failure`);
      await page.locator('.sidebar').screenshot({ path: join(shotDir, `${theme}-sidebar.png`) });

      await emitProgress(page, { downloadId: 'motif-studio-1', downloaded: 63_504_384, total: 63_504_384, speed: 0, state: 'done', verified: true });
      await page.getByText('Motif Studio 已经解压好了').waitFor();
      await page.keyboard.press('Escape');
      await page.getByRole('button', { name: '打开下载列表' }).click();
      await page.getByRole('dialog', { name: '下载列表' }).locator('.task-facts').first().waitFor();
      await shoot(page, `${theme}-downloads-entries`);
      await page.keyboard.press('Escape');

      await page.getByRole('navigation', { name: '分类' }).getByRole('button', { name: '修复 GitHub' }).click();
      const panel = page.getByRole('dialog', { name: '我的' });
      await panel.getByRole('button', { name: '检测可用地址' }).click();
      await panel.locator('.probe-advice').waitFor();
      await panel.locator('#mine-repair').evaluate((s) => s.scrollIntoView({ block: 'start' }));
      await shoot(page, `${theme}-repair-advice`);
      await page.keyboard.press('Escape');

      await page.getByRole('button', { name: '详情 Atlas Draw' }).click();
      await page.getByRole('dialog', { name: '软件详情' }).getByRole('button', { name: '放大查看截图 1' }).click();
      await page.getByRole('dialog', { name: 'Atlas Draw 截图 1 / 2' }).getByRole('img').waitFor();
      await page.waitForLoadState('networkidle');
      await shoot(page, `${theme}-screenshot-viewer`);
    } finally {
      await close();
    }
  });
});

it('first-use notice', async () => {
  const { page, close } = await openPage(server.url);
  try {
    await page.getByRole('button', { name: '打开我的面板' }).click();
    await page.getByRole('button', { name: '检测可用地址' }).click();
    await page.getByRole('dialog', { name: '第一次用「修复 GitHub」' }).waitFor();
    await shoot(page, 'light-notice');
  } finally {
    await close();
  }
});
