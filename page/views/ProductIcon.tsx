import { useState } from 'preact/hooks';
import { initialOf } from '../store/products';
import type { Product } from '../store/types';
import { pageAsset } from './assets';

/** The product's picture, or its first letter on the brand gradient when it has none. */
export function ProductIcon({ product, size, plainInitial }: { product: Product; size: number; plainInitial?: boolean }) {
  const [broken, setBroken] = useState(false);
  // in rem, so that the picture grows with the text
  const style = { width: `${size / 16}rem`, height: `${size / 16}rem` };
  if (product.icon && !broken) {
    return <img class="product-icon" style={style} src={pageAsset(product.icon)} alt="" draggable={false} onError={() => setBroken(true)} />;
  }
  const letter = plainInitial ? Array.from(product.name)[0] ?? '?' : initialOf(product.name);
  return (
    <span class="product-icon product-icon-letter" style={{ ...style, fontSize: `${(size * 0.44) / 16}rem` }} aria-hidden="true">
      {letter}
    </span>
  );
}
