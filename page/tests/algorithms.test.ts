import { describe, expect, it } from 'vitest';
import { builtInCatalog } from '../store/catalog';
import { fileNameFromLink, formatMoment, formatSize, taskPercent, taskStateText } from '../store/format';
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
