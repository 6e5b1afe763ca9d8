import { describe, expect, it } from 'vitest';
import { builtInCatalog } from '../store/catalog';
import { describeFailure, errorInfoOf } from '../store/failure';
import { folderNameOf, folderOf, folderRelation, joinFolder } from '../store/folders';
import { fileNameFromLink, formatDuration, formatMoment, formatSize, taskPercent, taskStateText, timeLeft } from '../store/format';
import { parseMarkdown } from '../store/markdown';
import {
  categoryCount,
  downloadChannel,
  emptyCase,
  filterProducts,
  initialOf,
  productStatus,
  sortProducts,
} from '../store/products';
import type { Product } from '../store/types';
import { compareVersions } from '../store/version';

const base: Product = builtInCatalog.products[0]!;
const make = (patch: Partial<Product>): Product => ({ ...base, ...patch });

describe('version comparison', () => {
  it.each([
    ['v1.2.3', '1.2.3', 0],
    ['1.2', '1.2.0', 0],
    ['1.2.3-beta', '1.2.3', 0],
    ['1.10.0', '1.9.9', 1],
    ['1.2.3', '1.2.3.9', 0],
    ['V1.0', '0.0.1', -1], // a capital V makes the first part unreadable
    ['vv1.0', '0.0.0', 0], // only one leading v is dropped
    ['2.x.1', '2.0.1', 0],
    ['', '0.0.0', 0],
    ['0.9', '1', -1],
  ])('%s against %s gives %d', (a, b, want) => {
    expect(compareVersions(a, b)).toBe(want);
    expect(compareVersions(b, a)).toBe(want === 0 ? 0 : -want);
  });
});

describe('product status and channel', () => {
  const p = make({ id: 'x', version: '2.0.0' });
  it.each([
    [{}, 'not_installed'],
    [{ x: '' }, 'not_installed'],
    [{ x: '1.9.9' }, 'update_available'],
    [{ x: '2.0' }, 'installed'],
    [{ x: '3.0.0' }, 'installed'],
  ] as const)('installed %o is %s', (installed, want) => {
    expect(productStatus(p, installed)).toBe(want);
  });

  it('prefers GitHub whenever the product has that channel, even without an address', () => {
    const official = { kind: 'msi', url: 'https://liros.studio/x.msi', size: null, sha256: null };
    expect(downloadChannel(make({ github: { kind: 'portable', url: '', size: null, sha256: null }, official }))).toBe('github');
    expect(downloadChannel(make({ github: null, official }))).toBe('official');
    expect(downloadChannel(make({ github: null, official: { ...official, url: '' } }))).toBeNull();
  });

  it('shows the first letter of the trimmed name, or a question mark', () => {
    expect(initialOf('  lumen')).toBe('L');
    expect(initialOf('  ')).toBe('?');
    expect(initialOf('墨')).toBe('墨');
  });
});

describe('filters', () => {
  const products = builtInCatalog.products;
  const installed = { 'ledger-note': '1.5.2', 'atlas-draw': '1.8.0' };
  const ids = (ps: Product[]) => ps.map((p) => p.id);

  it('narrows by category, then by name or tagline in any case', () => {
    expect(ids(filterProducts(products, 'office', '', installed))).toEqual(['ledger-note']);
    expect(ids(filterProducts(products, 'installed', '', installed))).toEqual(['atlas-draw', 'ledger-note']);
    expect(ids(filterProducts(products, 'updatable', '', installed))).toEqual(['ledger-note']);
    expect(ids(filterProducts(products, 'all', '  ATLAS ', installed))).toEqual(['atlas-draw']);
    expect(ids(filterProducts(products, 'all', '纹样', installed))).toEqual(['motif-studio']);
    expect(ids(filterProducts(products, 'creation', '   ', installed))).toHaveLength(3);
    expect(ids(filterProducts(products, 'office', 'atlas', installed))).toEqual([]);
  });

  it.each([
    ['布料', ['motif-studio']], // a description
    ['办公', ['ledger-note']], // the category's tag
    ['可更新', ['ledger-note']], // the status tag
    ['EXCEL', ['ledger-note']],
  ])('a search for %j also looks in descriptions and tags', (query, want) => {
    expect(ids(filterProducts(products, 'all', query, installed))).toEqual(want);
  });

  it.each([
    ['catalog', ['lumen-sketch', 'atlas-draw', 'motif-studio', 'ledger-note']],
    ['name', ['atlas-draw', 'ledger-note', 'lumen-sketch', 'motif-studio']],
    ['update', ['ledger-note', 'lumen-sketch', 'atlas-draw', 'motif-studio']],
    ['installed', ['atlas-draw', 'ledger-note', 'lumen-sketch', 'motif-studio']],
  ] as const)('sorts by %s, keeping the catalog order among equals', (order, want) => {
    const before = ids(products);
    expect(ids(sortProducts(products, order, installed))).toEqual(want);
    expect(ids(products)).toEqual(before);
  });

  it('counts categories over the whole catalog', () => {
    expect(categoryCount(products, 'all', installed)).toBe(4);
    expect(categoryCount(products, 'creation', installed)).toBe(3);
    expect(categoryCount(products, 'updatable', installed)).toBe(1);
  });

  it.each([
    ['all', '', 'all'],
    ['creation', '', 'filtered'],
    ['installed', '', 'installed'],
    ['installed', 'x', 'query'],
    ['creation', ' q ', 'query'],
    ['all', '   ', 'all'],
  ] as const)('empty state for filter %s and query %j is %s', (filter, query, want) => {
    expect(emptyCase(filter, query)).toBe(want);
  });
});

describe('formats', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [5 * 1024 * 1024 + 100, '5.0 MB'],
    [3 * 1024 ** 3, '3.00 GB'],
  ])('%d bytes read %s', (n, want) => expect(formatSize(n)).toBe(want));

  it.each([
    ['https://example.com/a/setup.zip?token=1#x', 'setup.zip'],
    ['https://example.com/dir/', 'file'],
    ['https://example.com/%E4%B8%AD.zip', '中.zip'],
    ['https://example.com/bad%E4.zip', 'bad%E4.zip'],
    ['https://example.com/ spaced.bin ', 'spaced.bin'],
  ])('%s is saved as %s', (link, want) => expect(fileNameFromLink(link)).toBe(want));

  it.each([
    [{ state: 'running', downloaded: 50, total: 200 }, '25%', 25],
    [{ state: 'running', downloaded: 50, total: 0 }, '下载中…', 0],
    [{ state: 'done', downloaded: 9, total: 0 }, '已完成', 100],
    [{ state: 'cancelled', downloaded: 9, total: 90 }, '已取消', 10],
    [{ state: 'failed:下载中断：timeout', downloaded: 0, total: 0 }, '下载中断：timeout', 0],
    [{ state: 'failed', downloaded: 0, total: 0 }, '下载失败', 0],
    [{ state: 'paused', downloaded: 300, total: 200 }, 'paused', 100],
  ])('task %o reads %s at %d%%', (task, text, percent) => {
    expect(taskStateText(task)).toBe(text);
    expect(taskPercent(task)).toBe(percent);
  });

  it('shows catalog moments in local time and hides invalid ones', () => {
    process.env.TZ = 'Asia/Shanghai';
    expect(formatMoment('2026-11-07T04:00:00Z')).toBe('2026-11-07 12:00');
    expect(formatMoment('soon')).toBeNull();
    expect(formatMoment('')).toBeNull();
  });
});

describe('folders', () => {
  it.each([
    ['Lumen Sketch', 'Lumen Sketch'],
    ['a/b\\c:d*e?f"g<h>i|j', 'a_b_c_d_e_f_g_h_i_j'],
    ['  Trailing dots... ', 'Trailing dots'],
    ['CON', 'CON_'],
    ['lpt1.txt', 'lpt1.txt_'],
    ['..', '_'],
    ['', '_'],
    ['墨记\u0007', '墨记_'],
  ])('a product named %j gets the folder %j', (name, folder) => {
    expect(folderNameOf(name)).toBe(folder);
  });

  it.each([
    ['/home/u/Liros', '/home/u/Liros/Atlas Draw'],
    ['/home/u/Liros///', '/home/u/Liros/Atlas Draw'],
    ['D:\\Liros\\', 'D:\\Liros\\Atlas Draw'],
    ['D:', 'D:\\Atlas Draw'],
    ['/', '/Atlas Draw'],
    ['C:\\', 'C:\\Atlas Draw'],
  ])('%j joined with a name is %j', (folder, joined) => {
    expect(joinFolder(folder, 'Atlas Draw')).toBe(joined);
  });

  it.each([
    ['/a/b', '/a/b/', 'same'],
    ['/a/b/c', '/a/b', 'inside'],
    ['/a', '/a/b', 'contains'],
    ['/a/bc', '/a/b', null],
    ['D:\\Apps\\X', 'd:\\apps\\x', 'same'],
    ['/A/b', '/a/b', null],
    ['', '/a', null],
  ] as const)('%j lies to %j as %s', (a, b, relation) => {
    expect(folderRelation(a, b)).toBe(relation);
  });

  it('finds the folder of a file path', () => {
    expect(folderOf('/d/Velmora/downloads/x.zip')).toBe('/d/Velmora/downloads');
    expect(folderOf('C:\\dl\\x.msi')).toBe('C:\\dl');
    expect(folderOf('/x.zip')).toBe('/');
    expect(folderOf('x.zip')).toBe('');
  });
});

describe('failure reasons', () => {
  it.each([
    ['网络请求失败：Could not resolve host: github.com', '找不到服务器，请检查网络连接或 DNS 设置'],
    ['网络请求失败：Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn\'t connect to server', '连不上服务器，服务器拒绝了连接或暂时不可用'],
    ['下载中断：Operation timed out after 20000 milliseconds with 1 out of 9 bytes received', '连接超时，网络可能太慢或不稳定'],
    ['网络请求失败：Failed to connect to x port 443 after 20001 ms: Timeout was reached', '连接超时，网络可能太慢或不稳定'],
    ['网络请求失败：SSL certificate problem: unable to get local issuer certificate', '安全连接失败，证书无效或连接被拦截'],
    ['下载中断：OpenSSL SSL_read: Connection reset by peer, errno 104', '网络连接中断了'],
    ['下载中断：transfer closed with 100 bytes remaining to read', '网络连接中断了'],
    ['写入文件失败：No space left on device', '磁盘空间不足，请清理出空间后重试'],
    ['服务器返回 HTTP 404，请稍后重试', '下载地址已失效（HTTP 404）'],
    ['服务器返回 HTTP 403，请稍后重试', '服务器拒绝了这次下载（HTTP 403）'],
    ['服务器返回 HTTP 416，请稍后重试', '服务器不接受续传（HTTP 416），文件可能已经下载完整'],
    ['服务器返回 HTTP 503，请稍后重试', '服务器出错了（HTTP 503），请稍后重试'],
    ['服务器返回 HTTP 302，请稍后重试', '服务器返回 HTTP 302'],
  ])('%s reads %s, the original kept', (reason, text) => {
    expect(describeFailure(reason)).toEqual({ text, detail: reason });
  });

  // the kind the core sends decides, whatever the words of the system or the client say
  it.each([
    ['网络请求失败：Verbindung abgelehnt', { errorKind: 'network', networkCause: 'refused' }, '连不上服务器，服务器拒绝了连接或暂时不可用'],
    ['网络请求失败：名前解決に失敗しました', { errorKind: 'network', networkCause: 'name_lookup' }, '找不到服务器，请检查网络连接或 DNS 设置'],
    ['网络请求失败：Timeout was reached', { errorKind: 'network', networkCause: 'tls' }, '安全连接失败，证书无效或连接被拦截'],
    ['下载中断：something new', { errorKind: 'network', networkCause: 'reset' }, '网络连接中断了'],
    ['网络请求失败：x', { errorKind: 'network' }, '网络出错了，请检查网络连接'],
    ['服务器返回 HTTP 503，请稍后重试', { errorKind: 'http', httpStatus: 404 }, '下载地址已失效（HTTP 404）'],
    ['写入文件失败：Espace insuffisant', { errorKind: 'disk_full' }, '磁盘空间不足，请清理出空间后重试'],
  ] as const)('%s with its kind reads by the kind', (reason, info, text) => {
    expect(describeFailure(reason, info)).toEqual({ text, detail: reason });
  });

  it.each([
    ['文件校验失败，请重试', { errorKind: 'digest' }],
    ['请先关闭正在运行的程序', { errorKind: 'in_use' }],
    ['Could not resolve host', { errorKind: 'kind-of-tomorrow' }],
  ])('%s of a kind the page leaves to the core keeps its text', (reason, info) => {
    expect(describeFailure(reason, info as never)).toEqual({ text: reason, detail: null });
  });

  it('reads a kind from payloads and rejections, and nothing from a bare text', () => {
    expect(errorInfoOf({ errorKind: 'http', httpStatus: 404, networkCause: 'tls' })).toEqual({ errorKind: 'http', httpStatus: 404 });
    expect(errorInfoOf({ err: '网络请求失败：x', errorKind: 'network', networkCause: 'bogus' })).toEqual({ errorKind: 'network', networkCause: 'other' });
    expect(errorInfoOf({ errorKind: 'http', httpStatus: '404' })).toEqual({ errorKind: 'http' });
    expect(errorInfoOf('网络请求失败：x')).toBeNull();
    expect(errorInfoOf({ state: 'failed' })).toBeNull();
  });

  it('passes texts already worded for people unchanged', () => {
    expect(describeFailure('文件校验失败，请重试')).toEqual({ text: '文件校验失败，请重试', detail: null });
    expect(describeFailure('打开文件失败：Permission denied')).toEqual({ text: '打开文件失败：Permission denied', detail: null });
    expect(describeFailure('')).toEqual({ text: '下载失败', detail: null });
  });
});

describe('time left', () => {
  it.each([
    [0.4, '1 秒'],
    [45, '45 秒'],
    [130, '2 分 10 秒'],
    [3900, '1 小时 5 分'],
  ])('%d seconds read %s', (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });

  it('is known only with a size, a speed and something left', () => {
    expect(timeLeft(25, 100, 5)).toBe(15);
    expect(timeLeft(25, 0, 5)).toBeNull();
    expect(timeLeft(25, 100, 0)).toBeNull();
    expect(timeLeft(100, 100, 5)).toBeNull();
  });
});

describe('release notes', () => {
  it('reads headings, lists, emphasis, code and web links', () => {
    expect(parseMarkdown('## 2.4.1\n\n- **修复** 断线\n- 见 [说明](https://x.test/a)\n\n正文 `code` 与 _强调_')).toEqual([
      { kind: 'heading', level: 2, children: [{ kind: 'text', text: '2.4.1' }] },
      {
        kind: 'list',
        ordered: false,
        items: [
          [{ kind: 'strong', children: [{ kind: 'text', text: '修复' }] }, { kind: 'text', text: ' 断线' }],
          [{ kind: 'text', text: '见 ' }, { kind: 'link', href: 'https://x.test/a', children: [{ kind: 'text', text: '说明' }] }],
        ],
      },
      {
        kind: 'paragraph',
        children: [
          { kind: 'text', text: '正文 ' },
          { kind: 'code', text: 'code' },
          { kind: 'text', text: ' 与 ' },
          { kind: 'em', children: [{ kind: 'text', text: '强调' }] },
        ],
      },
    ]);
  });

  it('keeps HTML as text and links other than web addresses as their text', () => {
    expect(parseMarkdown('<img src=x onerror=alert(1)> [点我](javascript:void) [看](data:text/html,x)')).toEqual([
      {
        kind: 'paragraph',
        children: [
          { kind: 'text', text: '<img src=x onerror=alert(1)> ' },
          { kind: 'text', text: '点我' },
          { kind: 'text', text: ' ' },
          { kind: 'text', text: '看' },
        ],
      },
    ]);
    expect(parseMarkdown('```\n<script>x</script>\n```')).toEqual([{ kind: 'code', text: '<script>x</script>' }]);
  });
});
