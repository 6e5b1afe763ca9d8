import { useState } from 'preact/hooks';
import { isPaused, isRunning } from '../store/downloads';
import { t } from '../store/texts';
import { useActions, useSlice } from './context';
import { Dialog, DialogBody, DialogFoot, DialogHead } from './Dialog';
import { DownloadList } from './DownloadList';
import { Prose } from './Prose';

export function DownloadsDialog() {
  const store = useActions();
  const [message, setMessage] = useState('');
  const { showDownloads, listed, ended } = useSlice((s) => ({
    showDownloads: s.showDownloads,
    listed: s.downloads.length > 0,
    ended: s.downloads.some((d) => !isRunning(d) && !isPaused(d)),
  }));
  const close = () => {
    setMessage('');
    store.closeDownloads();
  };
  return (
    <Dialog open={showDownloads} onClose={close} label={t('downloads.title')} class="dialog-downloads">
      <DialogHead onClose={close} closeLabel={t('downloads.closeAria')}>
        <div class="dialog-titles">
          <h2 class="dialog-title">{t('downloads.title')}</h2>
          <p class="dialog-subtitle"><Prose text={t('downloads.subtitle')} /></p>
        </div>
      </DialogHead>
      <DialogBody>
        {listed ? <DownloadList onMessage={setMessage} /> : <p class="faint"><Prose text={t('downloads.empty')} /></p>}
        {message && <p class="message"><Prose text={message} /></p>}
      </DialogBody>
      <DialogFoot>
        <button
          type="button"
          class="button"
          disabled={!ended}
          onClick={() => store.clearFinishedDownloads()}
        >
          {t('downloads.clearFinished')}
        </button>
        <button type="button" class="button primary" onClick={close}>
          {t('action.close')}
        </button>
      </DialogFoot>
    </Dialog>
  );
}
