import type { Shortcuts } from '../store/store';
import { t } from '../store/texts';
import { useStore } from './context';
import { Dialog, DialogBody, DialogFoot, DialogHead } from './Dialog';
import { IconFolder } from './icons';
import { ProductIcon } from './ProductIcon';

const shortcutBoxes: { key: keyof Shortcuts; label: 'install.shortcutStartMenu' | 'install.shortcutDesktop' | 'install.shortcutTaskbar' }[] = [
  { key: 'startMenu', label: 'install.shortcutStartMenu' },
  { key: 'desktop', label: 'install.shortcutDesktop' },
  { key: 'taskbar', label: 'install.shortcutTaskbar' },
];

export function InstallDialog() {
  const store = useStore();
  const step = store.state.installStep;
  const atShortcuts = step?.step === 'shortcuts';
  const close = () => (atShortcuts ? store.skipShortcuts() : store.closeInstall());
  const name = step?.product.name ?? '';
  if (!step) return <Dialog open={false} onClose={close} label="" children={null} />;

  return (
    <Dialog open onClose={close} label={t('install.locationTitle', { name })} class="dialog-install">
      <DialogHead onClose={close} closeLabel={t('action.close')}>
        <ProductIcon product={step.product} size={44} plainInitial />
        <div class="dialog-titles">
          <h2 class="dialog-title">
            {atShortcuts ? t('install.shortcutTitle', { name }) : t('install.locationTitle', { name })}
          </h2>
          <p class="dialog-subtitle">{atShortcuts ? t('install.shortcutSubtitle') : t('install.locationSubtitle')}</p>
        </div>
      </DialogHead>
      {atShortcuts ? (
        <>
          <DialogBody>
            <div class="checks">
              {shortcutBoxes.map((box) => (
                <label class="check" key={box.key}>
                  <input
                    type="checkbox"
                    checked={step.shortcuts[box.key]}
                    onChange={() => store.toggleShortcut(box.key)}
                  />
                  <span class="check-mark" aria-hidden="true" />
                  <span>{t(box.label)}</span>
                </label>
              ))}
            </div>
            <p class="hint">{t('install.shortcutTaskbarHint')}</p>
          </DialogBody>
          <DialogFoot>
            <button type="button" class="button" onClick={() => store.skipShortcuts()}>
              {t('action.skip')}
            </button>
            <button type="button" class="button primary" onClick={() => void store.confirmShortcuts()}>
              {t('action.createShortcuts')}
            </button>
          </DialogFoot>
        </>
      ) : (
        <>
          <DialogBody>
            <div class="field-label">{t('install.locationLabel')}</div>
            <div class="folder-row">
              <div class={`folder-box${step.targetDir ? '' : ' empty'}`} title={step.targetDir || undefined}>
                <IconFolder size={16} />
                <span class="folder-path">{step.targetDir || t('install.locationEmpty')}</span>
              </div>
              <button type="button" class="button" onClick={() => void store.browseInstallDir()}>
                {t('action.browse')}
              </button>
            </div>
            <p class="hint">{t('install.locationHint')}</p>
          </DialogBody>
          <DialogFoot>
            <button type="button" class="button" onClick={() => store.closeInstall()}>
              {t('action.cancel')}
            </button>
            <button
              type="button"
              class="button primary"
              disabled={!step.targetDir}
              onClick={() => void store.beginDownload()}
            >
              {t('action.startDownload')}
            </button>
          </DialogFoot>
        </>
      )}
    </Dialog>
  );
}
