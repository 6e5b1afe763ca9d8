import { describe, expect, it } from 'vitest';
import { rewriteHtmlForClassicScript } from '../build/classic-script';
import { t, texts } from '../store/texts';

describe('text table', () => {
  it('fills named values and keeps line breaks', () => {
    expect(t('status.preparing', { name: 'Atlas Draw' })).toBe('正在准备下载 Atlas Draw…');
    expect(t('empty.hintQuery', { query: '{name}' })).toBe('没有匹配「{name}」的软件，换个关键词试试。');
    expect(t('mine.latency', { milliseconds: 42 })).toBe('42 ms');
    expect(t('confirm.uninstall', { name: 'X' }).split('\n')).toHaveLength(2);
    expect(t('mine.dlPlaceholder')).toMatch(/^https:\/\/[a-z.]+\/file\.zip$/);
    // @ts-expect-error an unknown key does not compile
    t('mine.nope');
    // @ts-expect-error a text with a slot needs its value
    t('status.launching');
  });

  it('spaces Chinese from Latin letters and digits, and never beside full-width punctuation', () => {
    const walk = (node: unknown, key: string): [string, string][] =>
      typeof node === 'string'
        ? [[key, node]]
        : Object.entries(node as Record<string, unknown>).flatMap(([k, v]) => walk(v, key ? `${key}.${k}` : k));
    const han = '\\p{Script=Han}';
    const punct = '，。、；：！？「」（）…';
    // a slot's value may be Chinese or Latin, so slots are not checked
    const unspaced = new RegExp(`${han}[A-Za-z0-9]|[A-Za-z0-9]${han}|${han} [${punct}]|[${punct}] ${han}`, 'u');
    // the maker's names as it writes them, and a folder name in a path
    const asGiven = new Set(['mine.guest', 'mine.aboutBody', 'install.previewFolder']);
    expect(walk(texts, '').filter(([key, text]) => !asGiven.has(key) && unspaced.test(text))).toEqual([]);
  });

  it('has no empty text', () => {
    const walk = (node: unknown): string[] =>
      typeof node === 'string' ? [node] : Object.values(node as Record<string, unknown>).flatMap(walk);
    expect(walk(texts).filter((s) => s.trim() === '')).toEqual([]);
  });
});

describe('built page document', () => {
  it('loads the bundle as a deferred classic script without preloads or CORS', () => {
    const html = `<head>
    <script type="module" crossorigin src="/assets/app.js"></script>
    <link rel="modulepreload" crossorigin href="/assets/x.js">
    <link rel="stylesheet" crossorigin href="/assets/app.css">
    </head>`;
    const out = rewriteHtmlForClassicScript(html);
    expect(out).toContain('<script defer src="/assets/app.js"></script>');
    expect(out).toContain('<link rel="stylesheet" href="/assets/app.css">');
    expect(out).not.toMatch(/module|crossorigin/);
  });
});
