// Lint for the pages and their tests: the TypeScript rules and React's
// rules of hooks.
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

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
          patterns: [
            {
              group: ['**/lib/bridge'],
              importNames: ['invoke'],
              message: 'Call the back end through ipcCommands.',
            },
          ],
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
);
