import { afterEach, beforeEach, vi } from 'vitest';
import { cleanup } from '@testing-library/react';
import { FakeAudioContext, audio } from './fakeAudio';

// Lets React know it runs inside act()-aware tests.
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

/** What the fake media queries answer; tests change it. */
export const media = { dark: false, reducedMotion: false };

const listeners = new Set<() => void>();

export function setMedia(next: Partial<typeof media>): void {
  Object.assign(media, next);
  listeners.forEach((fn) => fn());
}

function matchMedia(query: string): MediaQueryList {
  const evaluate = () =>
    query.includes('prefers-color-scheme: dark')
      ? media.dark
      : query.includes('prefers-reduced-motion: reduce')
        ? media.reducedMotion
        : false;
  const mql = {
    media: query,
    get matches() {
      return evaluate();
    },
    onchange: null,
    addEventListener: (_type: string, fn: () => void) => listeners.add(fn),
    removeEventListener: (_type: string, fn: () => void) => listeners.delete(fn),
    addListener: (fn: () => void) => listeners.add(fn),
    removeListener: (fn: () => void) => listeners.delete(fn),
    dispatchEvent: () => true,
  };
  return mql as unknown as MediaQueryList;
}

// The build test runs without a document; the rest runs in jsdom.
const browser = typeof window !== 'undefined';

if (browser) {
  Object.defineProperty(window, 'matchMedia', { value: matchMedia, configurable: true });
  Object.defineProperty(window, 'AudioContext', { value: FakeAudioContext, configurable: true });
}

beforeEach(() => {
  media.dark = false;
  media.reducedMotion = false;
  audio.reset();
});

afterEach(() => {
  vi.useRealTimers();
  if (!browser) return;
  cleanup();
  delete window.__IVLORA_SHELL__;
  const root = document.documentElement;
  root.removeAttribute('data-theme');
  root.removeAttribute('style');
  root.className = '';
});
