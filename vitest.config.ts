import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

const here = (p: string) => fileURLToPath(new URL(p, import.meta.url));

export default defineConfig({
  resolve: {
    alias: {
      '@harbex/shared': here('./packages/shared/src'),
      '@harbex/core': here('./packages/core/src'),
      '@harbex/ui': here('./packages/ui/src'),
    },
  },
  test: {
    include: ['packages/*/{src,test}/**/*.test.{ts,tsx}', 'apps/web/{src,test}/**/*.test.{ts,tsx}', 'testing/fake-cloud/test/**/*.test.js'],
    environment: 'node',
    setupFiles: ['./vitest.setup.ts'],
  },
});
