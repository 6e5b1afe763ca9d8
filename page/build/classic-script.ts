import type { Plugin } from 'vite';

// The shell serves the page under a custom scheme with a strict CSP and loads it as an ordinary
// document: the bundle must be a classic deferred script, and nothing may ask for CORS or preloads.
export function rewriteHtmlForClassicScript(html: string): string {
  let out = html.replace(/<link\b[^>]*rel=["']modulepreload["'][^>]*>\s*/g, '');
  out = out.replace(/<script\b([^>]*)>\s*<\/script>/g, (_whole, attrs: string) => {
    const src = /\bsrc=["']([^"']+)["']/.exec(attrs);
    if (!src) return '';
    return `<script defer src="${src[1]}"></script>`;
  });
  out = out.replace(/\s+crossorigin(=["'][^"']*["'])?/g, '');
  return out;
}

export function classicScript(): Plugin {
  return {
    name: 'velmora-classic-script',
    apply: 'build',
    enforce: 'post',
    transformIndexHtml: {
      order: 'post',
      handler: (html) => rewriteHtmlForClassicScript(html),
    },
  };
}
