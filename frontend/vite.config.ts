import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// Time and locale are pinned before the test workers start, so date and
// clock texts come out the same on every machine.
if (process.env.VITEST) {
  process.env.TZ = 'Europe/Berlin';
  process.env.LC_ALL = 'en_US.UTF-8';
  process.env.LANG = 'en_US.UTF-8';
}

const page = (name: string) => fileURLToPath(new URL(name, import.meta.url));

// Shared chunks by folder. `colors` is what every page needs (React, the
// bridge and everything else in src/lib, the pictures, lucide's icon factory,
// the font); `chime` the card and the visual vocabulary for the main and
// notification pages; `play` the two icons the main and timer pages share.
// A new module joins a chunk by the folder it is put in.
const SRC = fileURLToPath(new URL('./src/', import.meta.url));
type Test = RegExp | ((id: string) => boolean);
const folder = (path: string): Test => (id) => id.startsWith(`${SRC}${path}/`);
const COLORS: Test[] = [
  /[\\/]node_modules[\\/](react|react-dom|scheduler)[\\/]/,
  /[\\/]node_modules[\\/]lucide-react[\\/]dist[\\/]esm[\\/](createLucideIcon|Icon|defaultAttributes|context)\.mjs$/,
  /[\\/]node_modules[\\/]lucide-react[\\/]dist[\\/]esm[\\/]shared[\\/]/,
  /[\\/]node_modules[\\/]@fontsource-variable[\\/]/,
  folder('lib'),
  folder('assets/illustrations'),
];
const CHIME = [folder('vocabulary'), folder('card')];
const PLAY: Test[] = [
  folder('play'),
  /[\\/]node_modules[\\/]lucide-react[\\/]dist[\\/]esm[\\/]icons[\\/](play|pause)\.mjs$/,
];
const matches = (tests: Test[]) => (id: string) =>
  tests.some((t) => (typeof t === 'function' ? t(id) : t.test(id)));

export default defineConfig({
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    // Only the pictures imported with ?inline become data URIs.
    assetsInlineLimit: 0,
    cssCodeSplit: true,
    // The policy forbids inline scripts, and the webview knows modulepreload.
    modulePreload: { polyfill: false },
    target: 'es2022',
    sourcemap: false,
    rolldownOptions: {
      // lucide marks its modules "use client", which means nothing here.
      onwarn(warning, warn) {
        if (warning.code === 'MODULE_LEVEL_DIRECTIVE') return;
        warn(warning);
      },
      input: {
        main: page('./index.html'),
        notify: page('./notify.html'),
        timer: page('./timer.html'),
      },
      output: {
        entryFileNames: 'assets/[name]-[hash:8].js',
        chunkFileNames: 'assets/[name]-[hash:8].js',
        assetFileNames: 'assets/[name]-[hash:8][extname]',
        codeSplitting: {
          groups: [
            { name: 'colors', test: matches(COLORS), priority: 30 },
            { name: 'play', test: matches(PLAY), priority: 20 },
            { name: 'chime', test: matches(CHIME), priority: 10 },
          ],
        },
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['tests/**/*.test.{ts,tsx}'],
    setupFiles: ['tests/setup.ts'],
    // A limit against a hang, not a speed check: the heaviest cases (Tab
    // through a long day row, the tour's waits) take 2–3 s here and more
    // than 5 s on a busy machine.
    testTimeout: 20_000,
    restoreMocks: true,
    watch: false,
  },
});
