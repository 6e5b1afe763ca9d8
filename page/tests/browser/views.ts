import type { Page } from 'playwright-core';
import { bridgeDouble, defaultSettings, emitProgress, installedApp, setAnswer } from './harness';

// A core that has something for every view, and a walk through all of them, for the checks that
// must hold everywhere (accessibility, layout).

const tasks = [
  {
    downloadId: 'custom-3',
    url: 'https://example.com/assets/brush-pack.zip',
    fileName: 'brush-pack.zip',
    state: 'running',
    downloaded: 7_340_032,
    total: 18_874_368,
    path: '',
  },
  {
    downloadId: 'custom-2',
    url: 'https://example.com/fonts/noto.zip',
    fileName: 'noto.zip',
    state: 'done',
    downloaded: 3_145_728,
    total: 3_145_728,
    path: '/home/liros/.cache/Velmora/downloads/noto.zip',
  },
  {
    downloadId: 'custom-1',
    url: 'https://example.com/big.iso',
    fileName: 'big.iso',
    state: 'failed:下载中断：connection reset by peer',
    downloaded: 1_048_576,
    total: 9_437_184,
    path: '',
  },
  { downloadId: 'custom-0', url: 'https://example.com/x.bin', fileName: 'x.bin', state: 'cancelled', downloaded: 0, total: 0, path: '' },
];

export function fullCore(theme: string): string {
  return bridgeDouble({
    list_installed: { value: [installedApp('ledger-note', '1.5.2'), installedApp('atlas-draw', '1.8.0')] },
    get_settings: { value: { ...defaultSettings, theme } },
    set_settings: { value: { ...defaultSettings, theme } },
    start_download: { value: { downloadId: 'motif-studio-1' } },
    extract_portable: { value: true },
    fix_github_status: { value: { applied: true, ip: '140.82.114.4', hostsPath: '/etc/hosts' } },
    fix_github_probe: {
      value: [
        { ip: '140.82.114.4', latencyMs: 38, source: '阿里 DoH' },
        { ip: '20.205.243.166', latencyMs: 96, source: '系统 DNS' },
      ],
    },
    list_downloads: { value: tasks },
    fetch_catalog: { reject: '获取软件目录失败：网络不可用', delay: 60_000 },
  });
}

/** Walks the page through every view and dialog, calling `check` with a name for each. */
export async function visitEveryView(page: Page, check: (name: string) => Promise<void>): Promise<void> {
  await page.locator('.status-text', { hasText: '就绪' }).waitFor();
  await check('catalog');
  for (const filter of ['创作', '办公', '已安装', '可更新']) {
    await page.locator('.side-item', { hasText: filter }).click();
    await check(`filter ${filter}`);
  }
  await page.locator('.side-item', { hasText: '全部' }).click();
  await page.getByRole('searchbox', { name: '搜索软件' }).fill('没有这个');
  await check('empty search');
  await page.getByRole('button', { name: '清空筛选' }).click();

  await page.getByRole('button', { name: '详情 Lumen Sketch' }).click();
  await page.getByRole('dialog', { name: '软件详情' }).waitFor();
  await page.waitForLoadState('networkidle');
  await check('detail');
  await page.keyboard.press('Escape');

  await page.getByRole('button', { name: '下载 Motif Studio' }).click();
  await page.getByRole('dialog', { name: '安装 Motif Studio' }).waitFor();
  await check('install location');
  await page.getByRole('button', { name: '开始下载' }).click();
  await emitProgress(page, { downloadId: 'motif-studio-1', downloaded: 27_262_976, total: 63_504_384, speed: 4_718_592, state: 'running' });
  await page.locator('.transfer').waitFor();
  await check('downloading');
  await emitProgress(page, { downloadId: 'motif-studio-1', downloaded: 63_504_384, total: 63_504_384, speed: 0, state: 'done' });
  await page.getByText('Motif Studio 已经解压好了').waitFor();
  await check('install shortcuts');
  await page.keyboard.press('Escape');

  await page.getByRole('button', { name: '更新 Ledger Note' }).click();
  await page.getByRole('dialog', { name: '更新 Ledger Note' }).waitFor();
  await check('update location');
  await page.keyboard.press('Escape');

  await setAnswer(page, 'start_download', { value: { downloadId: 'lumen-sketch-1' } });
  await page.getByRole('button', { name: '下载 Lumen Sketch' }).click();
  await page.getByRole('button', { name: '开始下载' }).click();
  await page.locator('.status-text', { hasText: '正在下载 Lumen Sketch…' }).waitFor();
  await setAnswer(page, 'list_downloads', {
    value: [{ ...tasks[2], downloadId: 'lumen-sketch-1', state: 'failed:网络请求失败：Could not resolve host: github.com' }, ...tasks],
  });
  await emitProgress(page, { downloadId: 'lumen-sketch-1', downloaded: 0, total: 0, speed: 0, state: 'failed' });
  await page.locator('.job.failed .job-detail').waitFor();
  await check('failed download');

  await page.getByRole('button', { name: '打开下载列表' }).click();
  await page.getByRole('dialog', { name: '下载列表' }).locator('.task').first().waitFor();
  await check('downloads list');
  await page.keyboard.press('Escape');

  await page.getByRole('button', { name: '打开设置' }).click();
  await page.getByRole('dialog', { name: '设置' }).waitFor();
  await check('settings');
  await page.keyboard.press('Escape');

  await page.getByRole('button', { name: '打开我的面板' }).click();
  const panel = page.getByRole('dialog', { name: '我的' });
  await panel.locator('.task').first().waitFor();
  await check('my panel');
  await panel.getByRole('button', { name: '检测可用地址' }).click();
  const notice = page.getByRole('dialog', { name: '第一次用「修复 GitHub」' });
  await notice.waitFor();
  await check('first-use notice');
  await notice.getByRole('button', { name: '我知道了' }).click();
  await panel.locator('.probe-row').first().waitFor();
  await check('repair with addresses');
  await page.keyboard.press('Escape');

  await page.getByRole('button', { name: '刷新软件目录' }).click();
  await page.locator('.card-skeleton').first().waitFor();
  await check('checking');
}

