// Lint for the pages and their tests: the TypeScript rules and React's
// rules of hooks.
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

// The back end is reached through the typed wrappers only.
const bridgeOnly = {
  group: ['**/lib/bridge'],
  importNames: ['invoke'],
  message: 'Call the back end through ipcCommands.',
};

// The main window's folders, and which way imports go between them:
// - a screen folder (below) imports frame/, shared/ and anything outside
//   src/main, never another screen folder: what two screens need lives in
//   shared/;
// - shared/ imports frame/ (the store, the editor opener) and shared/, never
//   a screen;
// - frame/ is the window's frame; of its files only MainShell.tsx imports the
//   screens, to put them into the window; the rest imports shared/ at most.
const screens = ['editor', 'focus', 'progress', 'reminders', 'settings', 'today', 'topbar', 'tour'];
const screenImports = (banned, message) => [
  'error',
  {
    patterns: [bridgeOnly, ...banned.map((name) => ({ group: [`../${name}`, `../${name}/**`], message }))],
  },
];

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none' },
      ],
    },
  },
  {
    // The pages reach the back end through the typed wrappers and local
    // storage through its guarded module, nowhere else.
    files: ['src/**/*.{ts,tsx}'],
    ignores: ['src/lib/bridge.ts', 'src/lib/storage.ts'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [bridgeOnly],
        },
      ],
      'no-restricted-globals': [
        'error',
        { name: 'localStorage', message: 'Use readStored and writeStored of lib/storage.' },
      ],
      'no-restricted-properties': [
        'error',
        { object: 'window', property: 'localStorage', message: 'Use readStored and writeStored of lib/storage.' },
      ],
    },
  },
  ...screens.map((name) => ({
    files: [`src/main/${name}/**/*.{ts,tsx}`],
    rules: {
      'no-restricted-imports': screenImports(
        screens.filter((other) => other !== name),
        'One screen never imports another: move what both need to shared/.',
      ),
    },
  })),
  {
    files: ['src/main/shared/**/*.{ts,tsx}'],
    rules: {
      'no-restricted-imports': screenImports(screens, 'shared/ is used by the screens and imports none of them.'),
    },
  },
  {
    files: ['src/main/frame/**/*.{ts,tsx}'],
    ignores: ['src/main/frame/MainShell.tsx'],
    rules: {
      'no-restricted-imports': screenImports(screens, 'Only MainShell.tsx puts the screens into the frame.'),
    },
  },
);
