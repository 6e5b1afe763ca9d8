import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';
import { IconClose } from './icons';

// Open dialogs, bottom first: Escape belongs to the one on top.
const openStack: object[] = [];

interface DialogProps {
  open: boolean;
  onClose: () => void;
  label: string;
  class?: string;
  children: ComponentChildren;
}

export function Dialog({ open, onClose, label, class: extra, children }: DialogProps) {
  const panel = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;

  useLayoutEffect(() => {
    if (!open) return;
    const token = {};
    openStack.push(token);
    const previous = document.activeElement as HTMLElement | null;
    panel.current?.focus({ preventScroll: true });
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && openStack[openStack.length - 1] === token) {
        e.preventDefault();
        close.current();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      openStack.splice(openStack.indexOf(token), 1);
      if (previous && document.contains(previous)) previous.focus({ preventScroll: true });
    };
  }, [open]);

  if (!open) return null;
  return (
    <div
      class={`overlay${extra ? ` ${extra}` : ''}`}
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div class="dialog" role="dialog" aria-modal="true" aria-label={label} tabIndex={-1} ref={panel}>
        {children}
      </div>
    </div>
  );
}

export function DialogHead({
  children,
  onClose,
  closeLabel,
}: {
  children: ComponentChildren;
  onClose: () => void;
  closeLabel: string;
}) {
  return (
    <div class="dialog-head">
      <div class="dialog-identity">{children}</div>
      <button type="button" class="icon-button dialog-close" aria-label={closeLabel} title={closeLabel} onClick={onClose}>
        <IconClose size={18} />
      </button>
    </div>
  );
}

export const DialogBody = ({ children }: { children: ComponentChildren }) => <div class="dialog-body">{children}</div>;
export const DialogFoot = ({ children }: { children: ComponentChildren }) => <div class="dialog-foot">{children}</div>;
