import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { rewriteHtmlForClassicScript } from '../build/classic-script';
import { commandNames } from '../store/bridge';
import { t, texts } from '../store/texts';

const here = dirname(fileURLToPath(import.meta.url));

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

  it('has no empty text', () => {
    const walk = (node: unknown): string[] =>
      typeof node === 'string' ? [node] : Object.values(node as Record<string, unknown>).flatMap(walk);
    expect(walk(texts).filter((s) => s.trim() === '')).toEqual([]);
  });
});

describe('command map', () => {
  const table = join(here, '../../src/commands/command_table.cpp');

  it('names the same commands as the core table', () => {
    const names = readFileSync(table, 'utf8')
      .split('\n')
      .map((line) => /^\s*\{"([a-z][a-z0-9_]*)",\s*[^,{}]+,\s*[^,{}]+\}/.exec(line)?.[1])
      .filter((n): n is string => !!n);
    expect(names).toHaveLength(21);
    expect([...names].sort()).toEqual([...commandNames].sort());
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
