import { emptyCase, filterProducts } from '../store/products';
import { t } from '../store/texts';
import { Card, CardPlaceholder } from './Card';
import { useStore } from './context';

function EmptyState() {
  const store = useStore();
  const { filter, query } = store.state;
  const which = emptyCase(filter, query);
  const q = query.trim();
  const title = which === 'query' ? t('empty.titleQuery') : t('empty.title');
  const hint =
    which === 'query' ? t('empty.hintQuery', { query: q }) : which === 'filtered' ? t('empty.hintFiltered') : t('empty.hintAll');
  return (
    <div class="empty">
      <img class="empty-art" src="/illustrations/empty-not-found.png" alt="" draggable={false} />
      <h2 class="empty-title">{title}</h2>
      <p class="empty-hint">{hint}</p>
      {which !== 'all' && (
        <button
          type="button"
          class="button"
          onClick={() => {
            store.setQuery('');
            store.setFilter('all');
          }}
        >
          {t('empty.clear')}
        </button>
      )}
    </div>
  );
}

export function Grid() {
  const store = useStore();
  const { catalog, filter, query, installed, checking } = store.state;
  const products = filterProducts(catalog.products, filter, query, installed);
  if (products.length === 0) {
    return (
      <main class="main">
        <EmptyState />
      </main>
    );
  }
  return (
    <main class="main">
      <div class="grid">
        {products.map((p, i) => (
          <div class="cell" key={p.id} style={{ animationDelay: `${Math.min(i * 30, 400)}ms` }}>
            {checking ? <CardPlaceholder /> : <Card product={p} />}
          </div>
        ))}
      </div>
    </main>
  );
}
