import { useEffect, useRef, useState } from 'preact/hooks';
import { t } from '../store/texts';
import { systemPrefersDark } from '../store/theme';
import { pageAsset } from './assets';
import { useActions, useSlice } from './context';
import { IconGear, IconMoon, IconRefresh, IconSearch, IconSun } from './icons';

/** Ctrl+F anywhere, or "/" outside a text field, goes to the search field (not behind a dialog). */
function useSearchShortcut(field: { current: HTMLInputElement | null }) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const input = field.current;
      if (!input || input.closest('[inert]')) return;
      const typing = e.target instanceof HTMLElement && e.target.closest('input, textarea, select, [contenteditable="true"]');
      const ctrlF = (e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === 'f';
      const slash = e.key === '/' && !e.ctrlKey && !e.metaKey && !e.altKey && !typing;
      if (!ctrlF && !slash) return;
      e.preventDefault();
      input.focus();
      input.select();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}

export function TopBar() {
  const store = useActions();
  const { query, theme } = useSlice((s) => ({ query: s.query, theme: s.settings.theme }));
  const [spinning, setSpinning] = useState(false);
  const search = useRef<HTMLInputElement>(null);
  useSearchShortcut(search);
  const dark = theme === 'dark' || (theme === 'system' && systemPrefersDark());

  const refresh = async () => {
    if (spinning) return;
    setSpinning(true);
    await store.refreshCatalog(true);
    setTimeout(() => setSpinning(false), 500);
  };

  return (
    <header class="topbar">
      <div class="brand">
        <span class="brand-mark">
          <img src={pageAsset('/brand/velmora-icon.png')} alt="" draggable={false} />
        </span>
        <h1 class="brand-name">{t('appName')}</h1>
      </div>
      <label class="search">
        <IconSearch size={15} />
        <input
          ref={search}
          type="search"
          value={query}
          placeholder={t('topbar.searchPlaceholder')}
          aria-label={t('topbar.searchAria')}
          aria-keyshortcuts="Control+F /"
          onInput={(e) => store.setQuery((e.currentTarget as HTMLInputElement).value)}
        />
        <kbd class="search-key" aria-hidden="true">
          /
        </kbd>
      </label>
      <div class="topbar-actions">
        <button
          type="button"
          class={`tool-button${spinning ? ' spinning' : ''}`}
          title={t('topbar.refresh')}
          aria-label={t('topbar.refreshAria')}
          disabled={spinning}
          onClick={refresh}
        >
          <IconRefresh size={16} class="refresh-icon" />
          <span class="tool-label">{t('topbar.refresh')}</span>
        </button>
        <button
          type="button"
          class="icon-button"
          title={t('topbar.theme')}
          aria-label={t('topbar.themeAria')}
          aria-pressed={dark}
          onClick={() => void store.updateSettings({ theme: dark ? 'light' : 'dark' })}
        >
          {dark ? <IconSun size={17} /> : <IconMoon size={17} />}
        </button>
        <button
          type="button"
          class="icon-button"
          title={t('topbar.settings')}
          aria-label={t('topbar.settingsAria')}
          onClick={() => store.openSettings()}
        >
          <IconGear size={17} />
        </button>
      </div>
    </header>
  );
}
