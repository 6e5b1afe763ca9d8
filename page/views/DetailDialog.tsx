import { downloadChannel, productStatus } from '../store/products';
import { t } from '../store/texts';
import { pageAsset } from './assets';
import { primaryLabel, versionSourceLabel } from './Card';
import { useStore } from './context';
import { Dialog, DialogBody, DialogFoot, DialogHead } from './Dialog';
import { IconExternal } from './icons';
import { ProductIcon } from './ProductIcon';

export function DetailDialog() {
  const store = useStore();
  const product = store.state.detailProduct;
  const close = () => store.closeDetail();
  if (!product) return <Dialog open={false} onClose={close} label={t('detail.title')} children={null} />;

  const local = store.state.installed[product.id] ?? '';
  const status = productStatus(product, store.state.installed);
  const hasChannel = downloadChannel(product) !== null;
  const screens = product.screens ?? [];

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
            <dd>{versionSourceLabel(store, product)}</dd>
          </div>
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
        <button
          type="button"
          class="button primary"
          disabled={!hasChannel}
          onClick={() => store.runPrimary(product)}
        >
          {primaryLabel(status, hasChannel)}
        </button>
      </DialogFoot>
    </Dialog>
  );
}
