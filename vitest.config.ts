import { defineConfig } from 'vitest/config';

// The packages resolve as the build resolves them: through the workspace links and their exports.
export default defineConfig({
  test: {
    include: ['packages/*/{src,test}/**/*.test.{ts,tsx}', 'apps/web/{src,test}/**/*.test.{ts,tsx}', 'testing/fake-cloud/test/**/*.test.js'],
    environment: 'node',
    setupFiles: ['./vitest.setup.ts'],
    // The guard against a test that hangs, not a measure of speed: a busy machine runs a frame
    // test's first render several times slower than an idle one.
    testTimeout: 30_000,
  },
});
