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

export function filterProducts(products: Product[], filter: Filter, query: string, installed: InstalledMap): Product[] {
  const q = query.trim().toLowerCase();
  return products.filter(
    (p) =>
      matchesFilter(p, filter, installed) &&
      (q === '' || p.name.toLowerCase().includes(q) || p.tagline.toLowerCase().includes(q)),
  );
}

export function categoryCount(products: Product[], filter: Filter, installed: InstalledMap): number {
  return products.filter((p) => matchesFilter(p, filter, installed)).length;
}

export type EmptyCase = 'query' | 'filtered' | 'all';

export function emptyCase(filter: Filter, query: string): EmptyCase {
  if (query.trim() !== '') return 'query';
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
