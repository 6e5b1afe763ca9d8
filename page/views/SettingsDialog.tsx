import { useEffect, useState } from 'preact/hooks';
import type { Settings } from '../store/types';
import { t } from '../store/texts';
import { useStore } from './context';
import { Dialog, DialogBody, DialogFoot, DialogHead } from './Dialog';
import { IconFolder, IconGear } from './icons';

type Draft = Pick<Settings, 'theme' | 'downloadDir' | 'keepInstallers' | 'autoCheck'>;

const themes: { value: string; label: 'settings.themeSystem' | 'settings.themeLight' | 'settings.themeDark' }[] = [
  { value: 'system', label: 'settings.themeSystem' },
  { value: 'light', label: 'settings.themeLight' },
  { value: 'dark', label: 'settings.themeDark' },
];

const MAX_KEPT = 99;

export function SettingsDialog() {
  const store = useStore();
  const { showSettings, settings } = store.state;
  const [draft, setDraft] = useState<Draft>(settings);
  const [saving, setSaving] = useState(false);

  // every opening starts from the settings as they are now
  useEffect(() => {
    if (showSettings) {
      const { theme, downloadDir, keepInstallers, autoCheck } = store.state.settings;
      setDraft({ theme, downloadDir, keepInstallers, autoCheck });
    }
  }, [showSettings]);

  const close = () => store.closeSettings();
  const change = (patch: Partial<Draft>) => setDraft((d) => ({ ...d, ...patch }));

  const browse = async () => {
    const path = await store.pickFolder();
    if (path) change({ downloadDir: path });
  };

  const save = async () => {
    if (saving) return;
    setSaving(true);
    const ok = await store.updateSettings(draft);
    setSaving(false);
    if (ok) store.closeSettings();
  };

  return (
    <Dialog open={showSettings} onClose={close} label={t('settings.title')} class="dialog-settings">
      <DialogHead onClose={close} closeLabel={t('settings.closeAria')}>
        <span class="head-badge" aria-hidden="true">
          <IconGear size={20} />
        </span>
        <div class="dialog-titles">
          <h2 class="dialog-title">{t('settings.title')}</h2>
          <p class="dialog-subtitle">{t('settings.subtitle')}</p>
        </div>
      </DialogHead>
      <DialogBody>
        <div class="setting">
          <div class="field-label" id="settings-theme">
            {t('settings.themeLabel')}
          </div>
          <div class="segmented" role="radiogroup" aria-labelledby="settings-theme">
            {themes.map((option) => (
              <label class={`segment${draft.theme === option.value ? ' on' : ''}`} key={option.value}>
                <input
                  type="radio"
                  name="settings-theme"
                  value={option.value}
                  checked={draft.theme === option.value}
                  onChange={() => change({ theme: option.value })}
                />
                {t(option.label)}
              </label>
            ))}
          </div>
        </div>
        <div class="setting">
          <div class="field-label">{t('settings.downloadDirLabel')}</div>
          <div class="folder-row">
            <div class={`folder-box${draft.downloadDir ? '' : ' empty'}`} title={draft.downloadDir || undefined}>
              <IconFolder size={16} />
              <span class="folder-path">{draft.downloadDir || t('settings.downloadDirEmpty')}</span>
            </div>
            <button type="button" class="button" onClick={() => void browse()}>
              {t('action.browse')}
            </button>
          </div>
          <p class="hint">{t('settings.downloadDirHint')}</p>
        </div>
        <div class="setting">
          <label class="field-label" for="settings-keep">
            {t('settings.keepInstallersLabel')}
          </label>
          <div class="inline-row">
            <input
              id="settings-keep"
              class="text-input number"
              type="number"
              min={1}
              max={MAX_KEPT}
              step={1}
              value={draft.keepInstallers}
              onInput={(e) => {
                const n = Math.floor(Number((e.currentTarget as HTMLInputElement).value));
                if (Number.isFinite(n)) change({ keepInstallers: Math.min(MAX_KEPT, Math.max(1, n)) });
              }}
            />
            <span class="faint">{t('settings.keepInstallersUnit')}</span>
          </div>
          <p class="hint">{t('settings.keepInstallersHint')}</p>
        </div>
        <div class="setting">
          <label class="check">
            <input type="checkbox" checked={draft.autoCheck} onChange={() => change({ autoCheck: !draft.autoCheck })} />
            <span class="check-mark" aria-hidden="true" />
            <span>{t('settings.autoCheckLabel')}</span>
          </label>
          <p class="hint">{t('settings.autoCheckHint')}</p>
        </div>
      </DialogBody>
      <DialogFoot>
        <button type="button" class="button" onClick={close}>
          {t('action.cancel')}
        </button>
        <button type="button" class="button primary" disabled={saving} onClick={() => void save()}>
          {saving ? t('settings.saving') : t('action.save')}
        </button>
      </DialogFoot>
    </Dialog>
  );
}
