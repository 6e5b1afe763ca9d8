import { useEffect, useState } from 'preact/hooks';
import type { Settings } from '../store/types';
import { t } from '../store/texts';
import { useActions, useSlice } from './context';
import { Dialog, DialogBody, DialogFoot, DialogHead } from './Dialog';
import { IconFolder, IconGear } from './icons';
import { Prose } from './Prose';

type Draft = Pick<Settings, 'theme' | 'downloadDir' | 'keepInstallers' | 'autoCheck' | 'maxConnections' | 'speedLimit'>;

const themes: { value: string; label: 'settings.themeSystem' | 'settings.themeLight' | 'settings.themeDark' }[] = [
  { value: 'system', label: 'settings.themeSystem' },
  { value: 'light', label: 'settings.themeLight' },
  { value: 'dark', label: 'settings.themeDark' },
];

export const MAX_KEPT = 99;
// the core opens at most this many connections per download
export const MAX_CONNECTIONS = 16;

type SpeedUnit = 'KB' | 'MB';
const unitBytes: Record<SpeedUnit, number> = { KB: 1024, MB: 1024 * 1024 };

/** The limit as the field shows it: whole megabytes when it is some, else kilobytes. */
function speedField(limit: number | null): { value: string; unit: SpeedUnit } {
  if (!limit) return { value: '', unit: 'MB' };
  if (limit % unitBytes.MB === 0) return { value: String(limit / unitBytes.MB), unit: 'MB' };
  return { value: String(Math.round((limit / unitBytes.KB) * 10) / 10), unit: 'KB' };
}

/** Bytes per second from the field; null (no limit) when it is empty, not a number or not above 0. */
function speedLimitOf(value: string, unit: SpeedUnit): number | null {
  const n = Number(value);
  if (value.trim() === '' || !Number.isFinite(n) || n <= 0) return null;
  return Math.round(n * unitBytes[unit]);
}

/** A whole number from 1 to `max`, with its unit and hint. */
function CountSetting(props: {
  id: string;
  label: string;
  unit: string;
  hint: string;
  max: number;
  value: number;
  onChange: (n: number) => void;
}) {
  return (
    <div class="setting">
      <label class="field-label" for={props.id}>
        {props.label}
      </label>
      <div class="inline-row">
        <input
          id={props.id}
          class="text-input number"
          type="number"
          min={1}
          max={props.max}
          step={1}
          value={props.value}
          onInput={(e) => {
            const n = Math.floor(Number((e.currentTarget as HTMLInputElement).value));
            if (Number.isFinite(n)) props.onChange(Math.min(props.max, Math.max(1, n)));
          }}
        />
        <span class="faint">{props.unit}</span>
      </div>
      <p class="hint"><Prose text={props.hint} /></p>
    </div>
  );
}

export function SettingsDialog() {
  const store = useActions();
  const { showSettings, settings } = useSlice((s) => ({ showSettings: s.showSettings, settings: s.settings }));
  const [draft, setDraft] = useState<Draft>(settings);
  const [speed, setSpeed] = useState(speedField(settings.speedLimit));
  const [saving, setSaving] = useState(false);

  // every opening starts from the settings as they are now
  useEffect(() => {
    if (showSettings) {
      const { theme, downloadDir, keepInstallers, autoCheck, maxConnections, speedLimit } = settings;
      setDraft({ theme, downloadDir, keepInstallers, autoCheck, maxConnections, speedLimit });
      setSpeed(speedField(speedLimit));
    }
  }, [showSettings]);

  const close = () => store.closeSettings();
  const change = (patch: Partial<Draft>) => setDraft((d) => ({ ...d, ...patch }));
  const changeSpeed = (value: string, unit: SpeedUnit) => {
    setSpeed({ value, unit });
    change({ speedLimit: speedLimitOf(value, unit) });
  };

  const browse = async () => {
    const path = await store.pickFolder(draft.downloadDir);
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
          <p class="dialog-subtitle"><Prose text={t('settings.subtitle')} /></p>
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
          <p class="hint"><Prose text={t('settings.downloadDirHint')} /></p>
        </div>
        <CountSetting
          id="settings-keep"
          label={t('settings.keepInstallersLabel')}
          unit={t('settings.keepInstallersUnit')}
          hint={t('settings.keepInstallersHint')}
          max={MAX_KEPT}
          value={draft.keepInstallers}
          onChange={(keepInstallers) => change({ keepInstallers })}
        />
        <CountSetting
          id="settings-connections"
          label={t('settings.connectionsLabel')}
          unit={t('settings.connectionsUnit')}
          hint={t('settings.connectionsHint')}
          max={MAX_CONNECTIONS}
          value={draft.maxConnections}
          onChange={(maxConnections) => change({ maxConnections })}
        />
        <div class="setting">
          <label class="field-label" for="settings-speed">
            {t('settings.speedLimitLabel')}
          </label>
          <div class="inline-row">
            <input
              id="settings-speed"
              class="text-input number"
              type="number"
              min={0}
              step="any"
              placeholder={t('settings.speedLimitNone')}
              value={speed.value}
              onInput={(e) => changeSpeed((e.currentTarget as HTMLInputElement).value, speed.unit)}
            />
            <select
              class="text-input"
              aria-label={t('settings.speedUnitAria')}
              value={speed.unit}
              onChange={(e) => changeSpeed(speed.value, (e.currentTarget as HTMLSelectElement).value as SpeedUnit)}
            >
              <option value="KB">KB/s</option>
              <option value="MB">MB/s</option>
            </select>
          </div>
          <p class="hint"><Prose text={t('settings.speedLimitHint')} /></p>
        </div>
        <div class="setting">
          <label class="check">
            <input type="checkbox" checked={draft.autoCheck} onChange={() => change({ autoCheck: !draft.autoCheck })} />
            <span class="check-mark" aria-hidden="true" />
            <span>{t('settings.autoCheckLabel')}</span>
          </label>
          <p class="hint"><Prose text={t('settings.autoCheckHint')} /></p>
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
