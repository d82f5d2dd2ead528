// Light and dark. The resolved theme lives in the document element's
// data-theme attribute; the style sheet holds the tokens of each.
import { useEffect, useState } from 'react';
import type { Theme } from '../lib/types';

const DARK_QUERY = '(prefers-color-scheme: dark)';
const REDUCED_MOTION_QUERY = '(prefers-reduced-motion: reduce)';
const FADE_MS = 450;

function mediaMatches(query: string): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(query).matches;
}

export function prefersReducedMotion(): boolean {
  return mediaMatches(REDUCED_MOTION_QUERY);
}

export function resolveTheme(setting: string): string {
  if (setting === 'system') return mediaMatches(DARK_QUERY) ? 'dark' : 'light';
  return setting;
}

/** The resolved theme; while the setting is "system" it follows the desktop as it changes. */
export function useTheme(setting: string): string {
  // The state only makes a change of the preference draw again; the value is
  // read at every draw, since the preference may have changed while nothing
  // listened (the setting was not "system").
  const [, setSystemDark] = useState(() => mediaMatches(DARK_QUERY));
  useEffect(() => {
    if (setting !== 'system' || typeof window.matchMedia !== 'function') return;
    const mq = window.matchMedia(DARK_QUERY);
    const onChange = () => setSystemDark(mq.matches);
    onChange();
    mq.addEventListener('change', onChange);
    return () => mq.removeEventListener('change', onChange);
  }, [setting]);
  return resolveTheme(setting);
}

let fadeTimer: ReturnType<typeof setTimeout> | undefined;

/**
 * Writes the given custom properties and the theme to the document element.
 * A switch between themes cross-fades the colour tokens, unless the user asked
 * for less motion; the very first application never fades.
 */
export function applyTheme(theme: Theme | string, properties: Record<string, string> = {}): void {
  const root = document.documentElement;
  for (const [name, value] of Object.entries(properties)) root.style.setProperty(name, value);
  const before = root.getAttribute('data-theme');
  if (before !== null && before !== theme && !prefersReducedMotion()) {
    root.classList.add('theme-fade');
    if (fadeTimer !== undefined) clearTimeout(fadeTimer);
    fadeTimer = setTimeout(() => {
      fadeTimer = undefined;
      root.classList.remove('theme-fade');
    }, FADE_MS);
  }
  root.setAttribute('data-theme', theme);
}
