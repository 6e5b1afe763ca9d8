// @vitest-environment happy-dom
import { h, options, render, type VNode } from 'preact';
import { afterEach, describe, expect, it } from 'vitest';
import { createMineStore } from '../store/mine';
import { memoryStore } from '../store/storage';
import { createStore, initialSettings } from '../store/store';
import { App } from '../views/App';
import { MineContext, StoreContext } from '../views/context';
import { fakeBridge, settle } from './fake-bridge';

// Which views a change of the store re-renders: each view subscribes to the part it shows.

let rendered: string[] = [];
const previous = options.diffed;
options.diffed = (vnode: VNode) => {
  if (typeof vnode.type === 'function') {
    const product = (vnode.props as { product?: { id: string } }).product;
    rendered.push(vnode.type.name + (vnode.type.name === 'Card' && product ? `:${product.id}` : ''));
  }
  previous?.(vnode);
};

afterEach(() => render(null, document.body));

async function mounted() {
  const fake = fakeBridge({
    list_installed: () => [],
    get_settings: () => ({ ...initialSettings, autoCheck: false, downloadDir: '/apps' }),
    list_downloads: () => [],
    start_download: (args) => ({ downloadId: `${args.productId as string}-1` }),
  });
  const store = createStore({ bridge: fake.bridge, storage: memoryStore(), confirm: () => true, applyTheme: () => {}, hasTheme: () => true, notify: () => {} });
  const mine = createMineStore({ bridge: fake.bridge, storage: memoryStore(), downloads: store });
  render(h(StoreContext.Provider, { value: store }, h(MineContext.Provider, { value: mine }, h(App, {}))), document.body);
  await store.start();
  await settle();
  return { store, fake };
}

// the views around the grid and every dialog, open or closed
const elsewhere = ['App', 'TopBar', 'Sidebar', 'Grid', 'Toolbar', 'UpdatesBanner', 'DetailDialog', 'InstallDialog', 'MinePanel', 'SettingsDialog', 'DownloadsDialog', 'UninstallDialog'];

describe('renders', () => {
  it('re-renders only the download’s own card and the status bar on a progress event', async () => {
    const { store, fake } = await mounted();
    store.openInstall(store.state.catalog.products.find((p) => p.id === 'lumen-sketch')!);
    await store.beginDownload();
    fake.emit({ downloadId: 'lumen-sketch-1', downloaded: 1, total: 100, speed: 1, state: 'running' });
    await settle();

    rendered = [];
    fake.emit({ downloadId: 'lumen-sketch-1', downloaded: 50, total: 100, speed: 1, state: 'running' });
    await settle();
    expect(rendered.filter((name) => name === 'Card:lumen-sketch')).toHaveLength(1);
    expect(rendered.filter((name) => name === 'StatusBar')).toHaveLength(1);
    expect(rendered.filter((name) => name.startsWith('Card') && name !== 'Card:lumen-sketch')).toEqual([]);
    expect(rendered.filter((name) => elsewhere.includes(name))).toEqual([]);
    expect(document.querySelector('.job-state')?.textContent).toBe('50%');
  });

  it('re-renders the status bar alone for a status text, and the grid for a filter', async () => {
    const { store } = await mounted();
    rendered = [];
    store.setStatus('x');
    await settle();
    expect(rendered).toContain('StatusBar');
    expect(rendered.filter((name) => name.startsWith('Card') || elsewhere.includes(name))).toEqual([]);
    rendered = [];
    store.setFilter('creation');
    await settle();
    expect(rendered).toContain('Grid');
    expect(rendered).not.toContain('StatusBar');
  });
});
