import { useState } from 'preact/hooks';
import { t } from '../store/texts';
import { systemPrefersDark } from '../store/theme';
import { useStore } from './context';
import { IconGear, IconMoon, IconRefresh, IconSearch, IconSun } from './icons';

export function TopBar() {
  const store = useStore();
  const { query, settings } = store.state;
  const [spinning, setSpinning] = useState(false);
  const dark = settings.theme === 'dark' || (settings.theme === 'system' && systemPrefersDark());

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
          <img src="/brand/velmora-icon.png" alt="" width={24} height={24} draggable={false} />
        </span>
        <span class="brand-name">{t('appName')}</span>
      </div>
      <label class="search">
        <IconSearch size={15} />
        <input
          type="search"
          value={query}
          placeholder={t('topbar.searchPlaceholder')}
          aria-label={t('topbar.searchAria')}
          onInput={(e) => store.setQuery((e.currentTarget as HTMLInputElement).value)}
        />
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
          <span>{t('topbar.refresh')}</span>
        </button>
        <button
          type="button"
          class="icon-button"
          title={t('topbar.theme')}
          aria-label={t('topbar.themeAria')}
          onClick={() => store.setTheme(dark ? 'light' : 'dark')}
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
