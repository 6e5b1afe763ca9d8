import { t } from './texts';
import { compareVersions } from './version';
import type { Product } from './types';

export type ProductStatus = 'not_installed' | 'update_available' | 'installed';
export type Channel = 'github' | 'official';
export type Filter = 'all' | 'creation' | 'office' | 'installed' | 'updatable';
export type InstalledMap = Record<string, string>;

export const filters: readonly Filter[] = ['all', 'creation', 'office', 'installed', 'updatable'];

export function productStatus(product: Product, installed: InstalledMap): ProductStatus {
  const local = installed[product.id];
  if (!local) return 'not_installed';
  return compareVersions(local, product.version) < 0 ? 'update_available' : 'installed';
}

/** GitHub wins whenever the product has that channel at all; the official one needs an address. */
export function downloadChannel(product: Product): Channel | null {
  if (product.github) return 'github';
  if (product.official && product.official.url !== '') return 'official';
  return null;
}

export function channelUrl(product: Product, channel: Channel): string {
  const c = channel === 'github' ? product.github : product.official;
  return c?.url ?? '';
}

export function matchesFilter(product: Product, filter: Filter, installed: InstalledMap): boolean {
  switch (filter) {
    case 'creation':
    case 'office':
      return product.family === filter;
    case 'installed':
      return !!installed[product.id];
    case 'updatable':
      return productStatus(product, installed) === 'update_available';
    default:
      return true;
  }
}

const familyLabels: Record<string, string> = { creation: t('sidebar.creation'), office: t('sidebar.office') };
const statusLabels: Record<ProductStatus, string> = {
  installed: t('badge.installed'),
  update_available: t('badge.updateAvailable'),
  not_installed: t('badge.notInstalled'),
};

/** What a search looks in: the texts of the product and the tags the page shows on it (category, status). */
function searchable(product: Product, installed: InstalledMap): string[] {
  return [
    product.name,
    product.tagline,
    product.description ?? '',
    familyLabels[product.family] ?? '',
    statusLabels[productStatus(product, installed)],
  ];
}

export function filterProducts(products: Product[], filter: Filter, query: string, installed: InstalledMap): Product[] {
  const q = query.trim().toLowerCase();
  return products.filter(
    (p) =>
      matchesFilter(p, filter, installed) &&
      (q === '' || searchable(p, installed).some((text) => text.toLowerCase().includes(q))),
  );
}

export type SortOrder = 'catalog' | 'name' | 'update' | 'installed';
export const sortOrders: readonly SortOrder[] = ['catalog', 'name', 'update', 'installed'];

/** A new list in the chosen order; products that rank the same keep the catalog's order. */
export function sortProducts(products: Product[], order: SortOrder, installed: InstalledMap): Product[] {
  const rank = (p: Product): number => {
    const status = productStatus(p, installed);
    if (order === 'update') return status === 'update_available' ? 0 : 1;
    if (order === 'installed') return status === 'not_installed' ? 1 : 0;
    return 0;
  };
  const sorted = [...products];
  if (order === 'name') sorted.sort((a, b) => a.name.localeCompare(b.name, 'zh-CN'));
  else if (order !== 'catalog') sorted.sort((a, b) => rank(a) - rank(b));
  return sorted;
}

export function categoryCount(products: Product[], filter: Filter, installed: InstalledMap): number {
  return products.filter((p) => matchesFilter(p, filter, installed)).length;
}

export type EmptyCase = 'query' | 'installed' | 'filtered' | 'all';

export function emptyCase(filter: Filter, query: string): EmptyCase {
  if (query.trim() !== '') return 'query';
  if (filter === 'installed') return 'installed';
  if (filter !== 'all') return 'filtered';
  return 'all';
}

/** The letter shown instead of a missing icon. */
export function initialOf(name: string): string {
  const trimmed = name.trim();
  if (trimmed === '') return '?';
  return Array.from(trimmed)[0]!.toUpperCase();
}

export function findProduct(products: Product[], id: string): Product | undefined {
  return products.find((p) => p.id === id);
}

export const GITHUB_SITE = 'https://github.com';

export function repoUrl(repo: string): string {
  return `${GITHUB_SITE}/${repo}`;
}
