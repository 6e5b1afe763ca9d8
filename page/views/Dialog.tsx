import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';
import { IconClose } from './icons';

// Open dialogs, bottom first: Escape and the keyboard belong to the one on top.
const openStack: HTMLElement[] = [];

const tabbable =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** Everything beside the top dialog is inert: no focus, no clicks, hidden from assistive technology. */
function updateInert(): void {
  const top = openStack[openStack.length - 1];
  const frame = (top ?? document.querySelector('.overlay'))?.parentElement ?? document.getElementById('app')?.firstElementChild;
  if (!frame) return;
  for (const child of Array.from(frame.children)) {
    if (!(child instanceof HTMLElement)) continue;
    child.inert = top !== undefined && child !== top;
  }
}

/** Tab and Shift+Tab go round the dialog's own controls. */
function trapTab(e: KeyboardEvent, panel: HTMLElement): void {
  const items = Array.from(panel.querySelectorAll<HTMLElement>(tabbable)).filter((el) => el.getClientRects().length > 0);
  if (items.length === 0) {
    e.preventDefault();
    panel.focus();
    return;
  }
  const first = items[0]!;
  const last = items[items.length - 1]!;
  const at = document.activeElement;
  if (e.shiftKey && (at === first || at === panel || !panel.contains(at))) {
    e.preventDefault();
    last.focus();
  } else if (!e.shiftKey && (at === last || !panel.contains(at))) {
    e.preventDefault();
    first.focus();
  }
}

interface DialogProps {
  open: boolean;
  onClose: () => void;
  label: string;
  class?: string;
  children: ComponentChildren;
}

export function Dialog({ open, onClose, label, class: extra, children }: DialogProps) {
  const overlay = useRef<HTMLDivElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;

  useLayoutEffect(() => {
    const element = overlay.current;
    if (!open || !element) return;
    openStack.push(element);
    updateInert();
    // focus goes back where it was when the dialog opened, if that is still there
    const previous = document.activeElement as HTMLElement | null;
    panel.current?.focus({ preventScroll: true });
    const onKey = (e: KeyboardEvent) => {
      if (openStack[openStack.length - 1] !== element) return;
      if (e.key === 'Escape') {
        e.preventDefault();
        close.current();
      } else if (e.key === 'Tab' && panel.current) {
        trapTab(e, panel.current);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      openStack.splice(openStack.indexOf(element), 1);
      updateInert();
      if (previous && previous.isConnected && !previous.closest('[inert]')) previous.focus({ preventScroll: true });
    };
  }, [open]);

  if (!open) return null;
  return (
    <div
      ref={overlay}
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
