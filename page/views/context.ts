import { createContext } from 'preact';
import { useContext, useLayoutEffect, useReducer, useRef } from 'preact/hooks';
import type { MineStore } from '../store/mine';
import type { State } from '../store/state';
import type { Store } from '../store/store';

export const StoreContext = createContext<Store | null>(null);
export const MineContext = createContext<MineStore | null>(null);

interface Observable {
  readonly state: unknown;
  subscribe(fn: () => void): () => void;
}

/** Equal as a view sees it: the same value, or objects and arrays with the same members. */
export function shallowEqual(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ka = Object.keys(a);
  if (ka.length !== Object.keys(b).length) return false;
  return ka.every((k) => Object.prototype.hasOwnProperty.call(b, k) && Object.is((a as never)[k], (b as never)[k]));
}

/** Re-renders the calling view when `select` of the store's state gives something else. */
function useSelected<S extends Observable, T>(store: S, select: (state: S['state']) => T): T {
  const [, rerender] = useReducer((n: number, _: void) => n + 1, 0);
  const selected = select(store.state);
  const latest = useRef({ select, selected });
  latest.current = { select, selected };
  useLayoutEffect(() => {
    const changed = () => !shallowEqual(latest.current.select(store.state), latest.current.selected);
    const stop = store.subscribe(() => {
      if (changed()) rerender();
    });
    // a change that landed between this render and the subscription
    if (changed()) rerender();
    return stop;
  }, [store]);
  return selected;
}

function usePageStore(): Store {
  const store = useContext(StoreContext);
  if (!store) throw new Error('page store missing');
  return store;
}

/** The page store for its actions; the calling view does not re-render by itself. */
export function useActions(): Store {
  return usePageStore();
}

/**
 * The part of the page state a view shows; the view re-renders only when that part changes,
 * compared member by member, so that a progress event re-renders only what shows the download.
 */
export function useSlice<T>(select: (state: State) => T): T {
  return useSelected(usePageStore(), select);
}

export function useMine(): MineStore {
  const store = useContext(MineContext);
  if (!store) throw new Error('panel store missing');
  useSelected(store, (s) => s);
  return store;
}
