import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';

// The web client's layers: the two interfaces never import each other, the interface-neutral
// layer imports neither, packages never import the apps, and a package is entered only through
// what its package.json exports.
const PACKAGE_EXPORTS = {
  pattern: { regex: '^@harbex/(core|ui|shared)/(?!files$|styles/index\\.css$)', message: 'Import the package through its exports (package.json `exports`).' },
  intoSources: { regex: '(^|/)packages/[^/]+/src(/|$)', message: 'Reach a package by its name and exports, not by its source path.' },
};
const boundary = (...patterns) => ['error', { patterns }];
const layer = (name, regex, message) => ({ regex, message: `${name}: ${message}` });

export const BOUNDARIES = [
  {
    files: ['apps/web/src/pc/**/*.{ts,tsx}'],
    rule: boundary(layer('pc', '(^|/)mobile(/|$)', 'the wide-screen interface never imports the mobile one.'), PACKAGE_EXPORTS.pattern, PACKAGE_EXPORTS.intoSources),
  },
  {
    files: ['apps/web/src/mobile/**/*.{ts,tsx}'],
    rule: boundary(layer('mobile', '(^|/)pc(/|$)', 'the mobile interface never imports the wide-screen one.'), PACKAGE_EXPORTS.pattern, PACKAGE_EXPORTS.intoSources),
  },
  {
    files: ['apps/web/src/app/**/*.{ts,tsx}'],
    rule: boundary(layer('app', '(^|/)(pc|mobile)(/|$)', 'the interface-neutral layer imports neither interface.'), PACKAGE_EXPORTS.pattern, PACKAGE_EXPORTS.intoSources),
  },
  {
    files: ['packages/*/src/**/*.{ts,tsx}'],
    rule: boundary(
      layer('packages', '(^|/)apps(/|$)|^@harbex/web(/|$)', 'a package never imports an application.'),
      PACKAGE_EXPORTS.pattern,
    ),
  },
  {
    files: ['apps/web/src/*.{ts,tsx}', 'apps/web/test/**/*.{ts,tsx}', 'e2e/**/*.{ts,tsx}'],
    rule: boundary(PACKAGE_EXPORTS.pattern, PACKAGE_EXPORTS.intoSources),
  },
];

export default tseslint.config(
  { ignores: ['**/dist/**', '**/node_modules/**', 'apps/desktop/**', '**/build/**', 'apps/web/public/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks },
    languageOptions: { globals: { ...globals.browser } },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'warn',
    },
  },
  ...BOUNDARIES.map(({ files, rule }) => ({ files, rules: { 'no-restricted-imports': rule } })),
  {
    files: ['testing/**/*.js', 'scripts/**/*.js', 'e2e/**/*.{js,mjs,ts}', '*.config.{js,ts}'],
    languageOptions: { globals: { ...globals.node } },
  },
);
