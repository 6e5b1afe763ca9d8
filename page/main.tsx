import { render } from 'preact';
import { findBridge } from './store/bridge';
import { createMineStore } from './store/mine';
import { previewBridge } from './store/preview';
import { createStore } from './store/store';
import { watchMotion } from './store/theme';
import './styles/app.css';
import { App } from './views/App';
import { MineContext, StoreContext } from './views/context';

// chosen once: outside the program the preview's stand-in answers every command
const bridge = findBridge() ?? previewBridge;
const store = createStore({ bridge });
const mine = createMineStore({ bridge, downloads: store });

watchMotion();
render(
  <StoreContext.Provider value={store}>
    <MineContext.Provider value={mine}>
      <App />
    </MineContext.Provider>
  </StoreContext.Provider>,
  document.getElementById('app')!,
);
// lets tests and benchmarks read how long the first render took
performance.mark('velmora:first-render');
void store.start();
