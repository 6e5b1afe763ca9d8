import type { JSX } from 'preact';
import { isRunning } from '../store/downloads';
import { categoryCount, type Filter } from '../store/products';
import { t } from '../store/texts';
import { useActions, useSlice } from './context';
import { IconBriefcase, IconCheckCircle, IconDownload, IconGrid, IconPen, IconPerson, IconUpCircle, IconWrench } from './icons';
import { requestMineSection, type MineSection } from './mineSection';

const categories: { key: Filter; label: `sidebar.${Filter}`; icon: () => JSX.Element }[] = [
  { key: 'all', label: 'sidebar.all', icon: () => <IconGrid size={17} /> },
  { key: 'creation', label: 'sidebar.creation', icon: () => <IconPen size={17} /> },
  { key: 'office', label: 'sidebar.office', icon: () => <IconBriefcase size={17} /> },
  { key: 'installed', label: 'sidebar.installed', icon: () => <IconCheckCircle size={17} /> },
  { key: 'updatable', label: 'sidebar.updatable', icon: () => <IconUpCircle size={17} /> },
];

/** Enter and Space act like a click, as on a button. */
export function activateOnKey(action: () => void) {
  return (e: KeyboardEvent) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      action();
    }
  };
}

export function Sidebar() {
  const store = useActions();
  const { catalog, installed, filter, running } = useSlice((s) => ({
    catalog: s.catalog,
    installed: s.installed,
    filter: s.filter,
    running: s.downloads.filter(isRunning).length,
  }));
  const openAt = (section: MineSection) => {
    requestMineSection(section);
    store.openMine();
  };
  return (
    <nav class="sidebar" aria-label={t('sidebar.title')}>
      <div class="sidebar-title">{t('sidebar.title')}</div>
      <ul class="sidebar-list">
        {categories.map((c) => {
          const count = categoryCount(catalog.products, c.key, installed);
          const active = c.key === filter;
          return (
            <li key={c.key}>
              <div
                role="button"
                tabIndex={0}
                class={`side-item${active ? ' active' : ''}`}
                aria-current={active ? 'true' : undefined}
                onClick={() => store.setFilter(c.key)}
                onKeyDown={activateOnKey(() => store.setFilter(c.key))}
              >
                {c.icon()}
                <span class="side-label">{t(c.label)}</span>
                {count > 0 && <span class="side-count">{count}</span>}
              </div>
            </li>
          );
        })}
      </ul>
      <div class="sidebar-gap" />
      {/* shortcuts into the My panel's sections */}
      <ul class="sidebar-list sidebar-tools" aria-label={t('sidebar.tools')}>
        <li>
          <div
            role="button"
            tabIndex={0}
            class="side-item"
            onClick={() => openAt('downloader')}
            onKeyDown={activateOnKey(() => openAt('downloader'))}
          >
            <IconDownload size={17} />
            <span class="side-label">{t('sidebar.downloads')}</span>
            {running > 0 && (
              <>
                <span class="side-count side-running">{running}</span>
                <span class="sr-only">{t('sidebar.downloadsRunning')}</span>
              </>
            )}
          </div>
        </li>
        <li>
          <div
            role="button"
            tabIndex={0}
            class="side-item"
            onClick={() => openAt('repair')}
            onKeyDown={activateOnKey(() => openAt('repair'))}
          >
            <IconWrench size={17} />
            <span class="side-label">{t('sidebar.repair')}</span>
          </div>
        </li>
      </ul>
      <div
        role="button"
        tabIndex={0}
        class="side-item side-mine"
        aria-label={t('sidebar.mineAria')}
        onClick={() => store.openMine()}
        onKeyDown={activateOnKey(() => store.openMine())}
      >
        <IconPerson size={17} />
        <span class="side-label">{t('sidebar.mine')}</span>
      </div>
    </nav>
  );
}
