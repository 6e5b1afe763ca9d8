import type { StoreCore } from './state';
import { t } from './texts';

/**
 * Before a product's files are replaced or removed: while a process runs from its folder, asks the
 * user to close it, and looks again. True when it does not run (or the core cannot tell), false
 * when the user gave up. `action` names what waits, as in 更新 or 卸载.
 */
export async function ensureClosed(core: StoreCore, productId: string, name: string, action: string): Promise<boolean> {
  for (;;) {
    let running: boolean;
    try {
      const apps = await core.bridge.invoke('list_installed', { checkRunning: true });
      running = apps.some((app) => app.productId === productId && app.running === true);
    } catch {
      // the file that is in use will say so itself
      return true;
    }
    if (!running) return true;
    if (!core.confirm(t('confirm.closeRunning', { name, action }))) return false;
  }
}
