import { useEffect, useRef } from 'preact/hooks';
import { t } from '../store/texts';
import type { IpProbe } from '../store/types';
import { pageAsset } from './assets';
import { useActions, useMine, useSlice } from './context';
import { Dialog, DialogBody, DialogHead } from './Dialog';
import { DownloadList } from './DownloadList';
import { IconDownload, IconPerson, IconWrench } from './icons';
import { Prose } from './Prose';
import { takeMineSection } from './mineSection';

function readAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : '');
    reader.onerror = () => resolve('');
    reader.readAsDataURL(file);
  });
}

function Profile() {
  const mine = useMine();
  const { nickname, avatar } = mine.state;
  const chooser = useRef<HTMLInputElement>(null);
  const choose = () => chooser.current?.click();

  const onChosen = async (e: Event) => {
    const input = e.currentTarget as HTMLInputElement;
    const file = input.files?.[0];
    input.value = '';
    if (file) mine.setAvatar(await readAsDataUrl(file));
  };

  return (
    <section class="mine-section profile">
      <button type="button" class="avatar" onClick={choose} aria-label={t('action.changeAvatar')}>
        <img src={avatar || pageAsset('/brand/liros.jpg')} alt={t('mine.avatarAlt')} draggable={false} />
        <span class="avatar-mask" aria-hidden="true">
          <IconPerson size={22} />
        </span>
      </button>
      <input ref={chooser} type="file" accept="image/*" hidden onChange={onChosen} />
      <div class="profile-fields">
        <label class="field-label" for="mine-nickname">
          {t('mine.nicknameLabel')}
        </label>
        <div class="inline-row">
          <input
            id="mine-nickname"
            class="text-input"
            type="text"
            value={nickname}
            placeholder={t('mine.nicknamePlaceholder')}
            onInput={(e) => mine.setNickname((e.currentTarget as HTMLInputElement).value)}
            onBlur={() => mine.saveNickname()}
            onKeyDown={(e) => {
              if (e.key === 'Enter') mine.saveNickname();
            }}
          />
          <button type="button" class="button" onClick={() => mine.saveNickname()}>
            {t('action.save')}
          </button>
          <button type="button" class="link-button" onClick={choose}>
            {t('action.changeAvatar')}
          </button>
        </div>
      </div>
    </section>
  );
}

/** The label the core gives an address that the system's own resolver returned. */
const systemSource = '系统 DNS';

/** The fastest address, and how it compares with the system's own resolution when that was probed. */
function recommendation(probes: IpProbe[]): { ip: string; text: string } | null {
  if (probes.length === 0) return null;
  const best = probes.reduce((a, b) => (b.latencyMs < a.latencyMs ? b : a));
  const system = probes.filter((p) => p.source === systemSource).reduce<IpProbe | null>((a, b) => (a && a.latencyMs <= b.latencyMs ? a : b), null);
  const figures = { address: best.ip, milliseconds: best.latencyMs };
  if (system && system.ip === best.ip) return { ip: best.ip, text: t('mine.recommendSystem', figures) };
  if (system && system.latencyMs > best.latencyMs) {
    return { ip: best.ip, text: t('mine.recommendFaster', { ...figures, system: system.latencyMs, saved: system.latencyMs - best.latencyMs }) };
  }
  return { ip: best.ip, text: t('mine.recommendOnly', figures) };
}

function Repair() {
  const mine = useMine();
  const { repair, busy, probes, repairMessage } = mine.state;
  const applied = repair?.applied === true;
  const recommended = recommendation(probes);
  return (
    <section class="mine-section" id="mine-repair">
      <h3 class="section-title with-icon" tabIndex={-1}>
        <IconWrench size={16} />
        {t('mine.fixTitle')}
      </h3>
      <p class="hint"><Prose text={t('mine.fixDesc')} /></p>
      <div class={`repair-status${applied ? ' on' : ''}`}>
        <span class="state-dot" aria-hidden="true" />
        {applied ? t('mine.fixStatusOn', { address: repair?.ip ?? '' }) : t('mine.fixStatusOff')}
      </div>
      <div class="inline-row">
        <button type="button" class="button primary" disabled={busy} onClick={() => void mine.probe()}>
          {busy ? t('mine.probing') : t('action.probe')}
        </button>
        <button type="button" class="button" disabled={busy || !applied} onClick={() => void mine.restore()}>
          {t('action.restore')}
        </button>
      </div>
      {recommended && (
        <p class="probe-advice">
          <Prose text={recommended.text} />
        </p>
      )}
      {probes.length > 0 && (
        <ul class="probe-list">
          {probes.map((p) => (
            <li class={`probe-row${p.ip === recommended?.ip ? ' best' : ''}`} key={`${p.ip}-${p.source}`}>
              <span class="probe-address">
                <span class="mono probe-ip">{p.ip}</span>
                {p.ip === recommended?.ip && <span class="tag tag-best">{t('mine.recommended')}</span>}
                {applied && repair?.ip === p.ip && <span class="tag tag-on">{t('mine.inUse')}</span>}
              </span>
              <span class="mono probe-latency">{t('mine.latency', { milliseconds: p.latencyMs })}</span>
              <span class="faint probe-source">{p.source}</span>
              <button type="button" class="button small" disabled={busy} onClick={() => void mine.apply(p.ip)}>
                {t('action.apply')}
              </button>
            </li>
          ))}
        </ul>
      )}
      {repairMessage && <p class="message"><Prose text={repairMessage} /></p>}
      <p class="hint faint"><Prose text={t('mine.adminHint')} /></p>
    </section>
  );
}

function Downloader() {
  const mine = useMine();
  const { link, downloaderMessage } = mine.state;
  return (
    <section class="mine-section" id="mine-downloader">
      <h3 class="section-title with-icon" tabIndex={-1}>
        <IconDownload size={16} />
        {t('mine.dlTitle')}
      </h3>
      <p class="hint"><Prose text={t('mine.dlDesc')} /></p>
      <div class="inline-row">
        <input
          class="text-input mono grow"
          type="text"
          value={link}
          placeholder={t('mine.dlPlaceholder')}
          aria-label={t('mine.dlLinkAria')}
          aria-describedby={downloaderMessage ? 'mine-dl-message' : undefined}
          spellcheck={false}
          onInput={(e) => mine.setLink((e.currentTarget as HTMLInputElement).value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') void mine.startDownload();
          }}
        />
        <button type="button" class="button primary" onClick={() => void mine.startDownload()}>
          {t('mine.dlStart')}
        </button>
      </div>
      {/* under the field it is about, in sight however long the list below */}
      {downloaderMessage && (
        <p class="message" id="mine-dl-message" role="alert">
          <Prose text={downloaderMessage} />
        </p>
      )}
      <DownloadList onMessage={(text) => mine.setDownloaderMessage(text)} />
      <p class="hint faint"><Prose text={t('mine.dlHint')} /></p>
    </section>
  );
}

export function MinePanel() {
  const store = useActions();
  const mine = useMine();
  const open = useSlice((s) => s.showMine);

  useEffect(() => {
    if (!open) return;
    // opened from a sidebar shortcut: its section at the top, its heading focused
    const section = takeMineSection();
    const heading = section ? document.querySelector<HTMLElement>(`#mine-${section} .section-title`) : null;
    if (heading) {
      heading.scrollIntoView({ block: 'start' });
      heading.focus({ preventScroll: true });
    }
    void mine.opened();
    return () => mine.closed();
  }, [open]);

  const close = () => store.closeMine();
  return (
    <>
      <Dialog open={open} onClose={close} label={t('mine.title')} class="dialog-mine">
        <DialogHead onClose={close} closeLabel={t('mine.closeAria')}>
          <div class="dialog-titles">
            <h2 class="dialog-title">{t('mine.title')}</h2>
            <p class="dialog-subtitle"><Prose text={t('mine.avatarHint')} /></p>
          </div>
        </DialogHead>
        <DialogBody>
          <Profile />
          <Repair />
          <Downloader />
          <section class="mine-section about">
            <h3 class="section-title">{t('mine.aboutTitle')}</h3>
            <p class="hint"><Prose text={t('mine.aboutBody')} /></p>
            <p class="mono faint">
              {t('appName')} 1.0.0 · <Prose text={mine.state.nickname || t('mine.guest')} />
            </p>
          </section>
        </DialogBody>
      </Dialog>
      <Dialog
        open={open && mine.state.noticeOpen}
        onClose={() => mine.confirmNotice()}
        label={t('mine.firstRunTitle')}
        class="dialog-notice"
      >
        <div class="dialog-head">
          <div class="dialog-titles">
            <h2 class="dialog-title">{t('mine.firstRunTitle')}</h2>
          </div>
        </div>
        <DialogBody>
          <p class="notice-body"><Prose text={t('mine.firstRunBody')} /></p>
        </DialogBody>
        <div class="dialog-foot">
          <button type="button" class="button primary" onClick={() => mine.confirmNotice(true)}>
            {t('mine.firstRunOk')}
          </button>
        </div>
      </Dialog>
    </>
  );
}
