import { useEffect, useLayoutEffect, useState } from 'preact/hooks';
import { formatSize } from '../store/format';
import { downloadChannel } from '../store/products';
import { t } from '../store/texts';
import { pageAsset } from './assets';
import { PrimaryButton, useProductSlice, versionSourceLabel } from './Card';
import { useActions, useSlice } from './context';
import { Dialog, DialogBody, DialogFoot, DialogHead } from './Dialog';
import { IconChevronLeft, IconChevronRight, IconClose, IconExpand, IconExternal } from './icons';
import { Markdown } from './Markdown';
import { ProductIcon } from './ProductIcon';
import type { Product } from '../store/types';
import { Prose } from './Prose';

/** One screenshot large, over the detail view; arrows go to the others, Escape goes back. */
function ScreenViewer({ name, screens, index, onIndex }: { name: string; screens: string[]; index: number | null; onIndex: (i: number | null) => void }) {
  const open = index !== null && index < screens.length;
  const at = index ?? 0;
  const count = screens.length;
  const go = (step: number) => onIndex((at + step + count) % count);
  const title = t('detail.viewerTitle', { name, index: at + 1, count });
  // at commit, so that a key pressed the moment it shows is not lost
  useLayoutEffect(() => {
    if (!open || count < 2) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight') return;
      e.preventDefault();
      onIndex((at + (e.key === 'ArrowLeft' ? -1 : 1) + count) % count);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open, at, count]);
  return (
    <Dialog open={open} onClose={() => onIndex(null)} label={title} class="dialog-viewer">
      <div class="viewer">
        <div class="viewer-head">
          <h2 class="viewer-title">{title}</h2>
          <button type="button" class="icon-button dialog-close" aria-label={t('detail.viewerClose')} title={t('detail.viewerClose')} onClick={() => onIndex(null)}>
            <IconClose size={18} />
          </button>
        </div>
        <div class="viewer-stage">
          {count > 1 && (
            <button type="button" class="icon-button viewer-step" aria-label={t('detail.viewerPrev')} title={t('detail.viewerPrev')} onClick={() => go(-1)}>
              <IconChevronLeft size={20} />
            </button>
          )}
          {open && <img class="viewer-image" src={pageAsset(screens[at]!)} alt={t('detail.screenAlt', { name, index: at + 1 })} draggable={false} />}
          {count > 1 && (
            <button type="button" class="icon-button viewer-step" aria-label={t('detail.viewerNext')} title={t('detail.viewerNext')} onClick={() => go(1)}>
              <IconChevronRight size={20} />
            </button>
          )}
        </div>
      </div>
    </Dialog>
  );
}

export function DetailDialog() {
  const store = useActions();
  const product = useSlice((s) => s.detailProduct);
  const close = () => store.closeDetail();
  if (!product) return <Dialog open={false} onClose={close} label={t('detail.title')} children={null} />;
  return <DetailView product={product} close={close} />;
}

function DetailView({ product, close }: { product: Product; close: () => void }) {
  const store = useActions();
  const { local, builtIn, primary } = useProductSlice(product);
  const [viewing, setViewing] = useState<number | null>(null);
  // a new product opens on its details, not on the last one's screenshot
  useEffect(() => setViewing(null), [product]);
  const screens = product.screens ?? [];
  const channel = downloadChannel(product);
  const size = channel ? product[channel]?.size ?? null : null;

  return (
    <>
    <Dialog open onClose={close} label={t('detail.title')} class="dialog-detail">
      <DialogHead onClose={close} closeLabel={t('detail.closeAria')}>
        <ProductIcon product={product} size={44} />
        <div class="dialog-titles">
          <h2 class="dialog-title">{product.name}</h2>
          <p class="dialog-subtitle"><Prose text={product.tagline} /></p>
        </div>
      </DialogHead>
      <DialogBody>
        <dl class="facts">
          <div class="fact">
            <dt>{t('detail.version')}</dt>
            <dd class="mono">{product.version}</dd>
          </div>
          <div class="fact">
            <dt>{t('detail.channel')}</dt>
            <dd>{versionSourceLabel(store.preview, builtIn, product)}</dd>
          </div>
          {product.releasedAt && (
            <div class="fact">
              <dt>{t('detail.releasedAt')}</dt>
              <dd class="mono">{product.releasedAt.slice(0, 10)}</dd>
            </div>
          )}
          {size !== null && size > 0 && (
            <div class="fact">
              <dt>{t('detail.size')}</dt>
              <dd class="mono">{formatSize(size)}</dd>
            </div>
          )}
          <div class="fact">
            <dt>{t('detail.localVersion')}</dt>
            <dd class={local ? 'mono' : 'faint'}>{local || t('detail.notInstalled')}</dd>
          </div>
          <div class="fact">
            <dt>{t('detail.repo')}</dt>
            <dd>
              {product.repo ? (
                <>
                  <a
                    class="link"
                    href="#"
                    aria-describedby="detail-repo-hint"
                    title={product.repo}
                    onClick={(e) => {
                      e.preventDefault();
                      void store.openRepo(product);
                    }}
                  >
                    {product.repo}
                    <IconExternal size={13} />
                  </a>
                  {/* the link is named by what it shows; what it does is its description */}
                  <span id="detail-repo-hint" hidden>
                    {t('detail.repoAria')}
                  </span>
                </>
              ) : (
                <span class="faint">{t('detail.noRepo')}</span>
              )}
            </dd>
          </div>
        </dl>
        {product.notes && (
          <section class="section">
            <h3 class="section-title">{t('detail.notes')}</h3>
            <Markdown source={product.notes} onLink={(url) => void store.openLink(url)} />
          </section>
        )}
        {product.description && (
          <section class="section">
            <h3 class="section-title">{t('detail.description')}</h3>
            <p class="description"><Prose text={product.description} /></p>
          </section>
        )}
        <section class="section">
          <h3 class="section-title">{t('detail.screens')}</h3>
          {screens.length > 0 ? (
            <div class="screens">
              {screens.map((src, i) => (
                <button
                  type="button"
                  class="screen"
                  key={src}
                  aria-label={t('detail.screenOpenAria', { index: i + 1 })}
                  onClick={() => setViewing(i)}
                >
                  <img src={pageAsset(src)} loading="lazy" alt={t('detail.screenAlt', { name: product.name, index: i + 1 })} draggable={false} />
                  <span class="screen-zoom" aria-hidden="true">
                    <IconExpand size={14} />
                  </span>
                </button>
              ))}
            </div>
          ) : (
            <p class="faint"><Prose text={t('detail.noScreens')} /></p>
          )}
        </section>
      </DialogBody>
      <DialogFoot>
        <button type="button" class="button" onClick={close}>
          {t('action.close')}
        </button>
        <PrimaryButton product={product} primary={primary} />
      </DialogFoot>
    </Dialog>
    <ScreenViewer name={product.name} screens={screens} index={viewing} onIndex={setViewing} />
    </>
  );
}
