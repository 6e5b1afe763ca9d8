import { folderOf, joinFolder } from '../store/folders';
import type { InstallStep, Shortcuts } from '../store/store';
import { t } from '../store/texts';
import { useActions, useSlice } from './context';
import { Dialog, DialogBody, DialogFoot, DialogHead } from './Dialog';
import { IconFolder } from './icons';
import { ProductIcon } from './ProductIcon';
import { Prose } from './Prose';

const shortcutBoxes: { key: keyof Shortcuts; label: 'install.shortcutStartMenu' | 'install.shortcutDesktop' | 'install.shortcutTaskbar' }[] = [
  { key: 'startMenu', label: 'install.shortcutStartMenu' },
  { key: 'desktop', label: 'install.shortcutDesktop' },
  { key: 'taskbar', label: 'install.shortcutTaskbar' },
];

function titleOf(step: InstallStep): string {
  const name = step.product.name;
  if (step.step === 'shortcuts') return t('install.shortcutTitle', { name });
  return step.update ? t('install.updateTitle', { name }) : t('install.locationTitle', { name });
}

function subtitleOf(step: InstallStep): string {
  if (step.step === 'shortcuts') return t('install.shortcutSubtitle');
  if (step.channel === 'official') return t('install.officialSubtitle');
  return step.update ? t('install.updateSubtitle') : t('install.locationSubtitle');
}

/** Where the installer lands: the download folder as the list's earlier downloads show it, and its file name. */
function installerPlace(step: InstallStep, folder: string): string {
  const url = step.product.official.url.split('?', 1)[0] ?? '';
  const file = url.slice(url.lastIndexOf('/') + 1);
  if (!folder) return file ? `${t('install.officialSaveUnknown')} · ${file}` : t('install.officialSaveUnknown');
  return file.includes('.') ? joinFolder(folder, file) : folder;
}

function FolderRow({ step }: { step: InstallStep }) {
  const store = useActions();
  return (
    <>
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
      <p class="hint"><Prose text={t('install.locationHint')} /></p>
    </>
  );
}

function InstallerRow({ step }: { step: InstallStep }) {
  // the first folder a download was saved in; a progress event does not change it
  const firstFolder = useSlice((s) => s.downloads.map((d) => folderOf(d.path)).find((f) => f !== '') ?? '');
  const place = installerPlace(step, firstFolder);
  return (
    <>
      <div class="field-label">{t('install.officialSaveLabel')}</div>
      <div class="folder-row">
        <div class="folder-box" title={place}>
          <IconFolder size={16} />
          <span class="folder-path">{place}</span>
        </div>
      </div>
      <p class="hint"><Prose text={t('install.officialHint')} /></p>
    </>
  );
}

export function InstallDialog() {
  const store = useActions();
  const step = useSlice((s) => s.installStep);
  const atShortcuts = step?.step === 'shortcuts';
  const close = () => (atShortcuts ? store.skipShortcuts() : store.closeInstall());
  if (!step) return <Dialog open={false} onClose={close} label="" children={null} />;
  const official = step.channel === 'official';
  const title = titleOf(step);

  return (
    <Dialog open onClose={close} label={atShortcuts ? t('install.locationTitle', { name: step.product.name }) : title} class="dialog-install">
      <DialogHead onClose={close} closeLabel={t('action.close')}>
        <ProductIcon product={step.product} size={44} plainInitial />
        <div class="dialog-titles">
          <h2 class="dialog-title">{title}</h2>
          <p class="dialog-subtitle"><Prose text={subtitleOf(step)} /></p>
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
            <p class="hint"><Prose text={t('install.shortcutTaskbarHint')} /></p>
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
            {step.update && (
              <dl class="facts version-change">
                <div class="fact">
                  <dt>{t('install.versionLabel')}</dt>
                  <dd class="mono">{t('install.versionChange', { from: step.update.from, to: step.update.to })}</dd>
                </div>
              </dl>
            )}
            {official ? <InstallerRow step={step} /> : <FolderRow step={step} />}
          </DialogBody>
          <DialogFoot>
            <button type="button" class="button" onClick={() => store.closeInstall()}>
              {t('action.cancel')}
            </button>
            <button
              type="button"
              class="button primary"
              disabled={!official && !step.targetDir}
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
