import { formatSize } from '../store/format';
import { downloadChannel } from '../store/products';
import { t } from '../store/texts';
import { pageAsset } from './assets';
import { PrimaryButton, useProductSlice, versionSourceLabel } from './Card';
import { useActions, useSlice } from './context';
import { Dialog, DialogBody, DialogFoot, DialogHead } from './Dialog';
import { IconExternal } from './icons';
import { Markdown } from './Markdown';
import { ProductIcon } from './ProductIcon';
import type { Product } from '../store/types';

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
  const screens = product.screens ?? [];
  const channel = downloadChannel(product);
  const size = channel ? product[channel]?.size ?? null : null;

  return (
    <Dialog open onClose={close} label={t('detail.title')} class="dialog-detail">
      <DialogHead onClose={close} closeLabel={t('detail.closeAria')}>
        <ProductIcon product={product} size={44} />
        <div class="dialog-titles">
          <h2 class="dialog-title">{product.name}</h2>
          <p class="dialog-subtitle">{product.tagline}</p>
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
            <p class="description">{product.description}</p>
          </section>
        )}
        <section class="section">
          <h3 class="section-title">{t('detail.screens')}</h3>
          {screens.length > 0 ? (
            <div class="screens">
              {screens.map((src, i) => (
                <div class="screen" key={src}>
                  <img src={pageAsset(src)} loading="lazy" alt={t('detail.screenAlt', { name: product.name, index: i + 1 })} draggable={false} />
                </div>
              ))}
            </div>
          ) : (
            <p class="faint">{t('detail.noScreens')}</p>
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
  );
}
