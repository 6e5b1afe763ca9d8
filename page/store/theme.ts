export type ThemeChoice = 'system' | 'dark' | 'light';
export type ResolvedTheme = 'dark' | 'light';

export function resolveTheme(choice: string, systemPrefersDark: boolean): ResolvedTheme {
  if (choice === 'dark' || choice === 'light') return choice;
  return systemPrefersDark ? 'dark' : 'light';
}

export function systemPrefersDark(): boolean {
  return typeof matchMedia === 'function' && matchMedia('(prefers-color-scheme: dark)').matches;
}

/** Sets the resolved theme on the root element; "system" is looked at now and not followed later. */
export function applyThemeToDocument(choice: string): ResolvedTheme {
  const resolved = resolveTheme(choice, systemPrefersDark());
  if (typeof document !== 'undefined') document.documentElement.setAttribute('data-theme', resolved);
  return resolved;
}

export function documentHasTheme(): boolean {
  return typeof document !== 'undefined' && document.documentElement.hasAttribute('data-theme');
}

/** Animations run only while the page can be seen and has the focus. */
export function updateMotion(): void {
  const paused = document.hidden || !document.hasFocus();
  document.documentElement.setAttribute('data-motion', paused ? 'paused' : 'running');
}

export function watchMotion(): void {
  updateMotion();
  document.addEventListener('visibilitychange', updateMotion);
  window.addEventListener('focus', updateMotion);
  window.addEventListener('blur', updateMotion);
}
