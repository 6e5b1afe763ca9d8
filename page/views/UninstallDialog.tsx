import { useLayoutEffect, useRef } from 'preact/hooks';
import { formatSize } from '../store/format';
import type { UninstallChoice } from '../store/state';
import { t } from '../store/texts';
import { useActions, useSlice } from './context';
import { Dialog, DialogBody, DialogFoot, DialogHead } from './Dialog';
import { ProductIcon } from './ProductIcon';
import { Prose } from './Prose';

/** The uninstall's second question, for a portable product Velmora unpacked: keep its files (the default) or remove them. */
export function UninstallDialog() {
  const store = useActions();
  const choice = useSlice((s) => s.uninstallChoice);
  const keep = () => void store.chooseUninstall(false);
  if (!choice) return <Dialog open={false} onClose={keep} label="" children={null} />;
  return <ChoiceView choice={choice} keep={keep} remove={() => void store.chooseUninstall(true)} />;
}

function ChoiceView({ choice, keep, remove }: { choice: UninstallChoice; keep: () => void; remove: () => void }) {
  const { product, unpacked } = choice;
  const title = t('uninstall.title', { name: product.name });
  const keepButton = useRef<HTMLButtonElement>(null);
  // 保留 is the default: Enter keeps the files
  useLayoutEffect(() => keepButton.current?.focus({ preventScroll: true }), []);
  return (
    <Dialog open onClose={keep} label={title} class="dialog-uninstall">
      <DialogHead onClose={keep} closeLabel={t('uninstall.closeAria')}>
        <ProductIcon product={product} size={44} />
        <div class="dialog-titles">
          <h2 class="dialog-title">{title}</h2>
        </div>
      </DialogHead>
      <DialogBody>
        <p class="notice-body">
          <Prose text={t('uninstall.body', { files: unpacked.files, size: formatSize(unpacked.bytes), shortcuts: unpacked.shortcuts })} />
        </p>
      </DialogBody>
      <DialogFoot>
        <button type="button" class="button danger" onClick={remove}>
          {t('uninstall.remove')}
        </button>
        <button type="button" class="button primary" ref={keepButton} onClick={keep}>
          {t('uninstall.keep')}
        </button>
      </DialogFoot>
    </Dialog>
  );
}
