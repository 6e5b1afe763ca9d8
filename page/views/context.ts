import { createContext } from 'preact';
import { useContext, useLayoutEffect, useReducer } from 'preact/hooks';
import type { MineStore } from '../store/mine';
import type { Store } from '../store/store';

export const StoreContext = createContext<Store | null>(null);
export const MineContext = createContext<MineStore | null>(null);

interface Observable {
  readonly state: unknown;
  subscribe(fn: () => void): () => void;
}

function useSubscribed<S extends Observable>(store: S): S {
  const [, rerender] = useReducer((n: number, _: void) => n + 1, 0);
  const seen = store.state;
  useLayoutEffect(() => {
    const stop = store.subscribe(() => rerender());
    // a change that landed between this render and the subscription
    if (store.state !== seen) rerender();
    return stop;
  }, [store]);
  return store;
}

/** The page store; the calling view re-renders on every change. */
export function useStore(): Store {
  const store = useContext(StoreContext);
  if (!store) throw new Error('page store missing');
  return useSubscribed(store);
}

export function useMine(): MineStore {
  const store = useContext(MineContext);
  if (!store) throw new Error('panel store missing');
  return useSubscribed(store);
}
