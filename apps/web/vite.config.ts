import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';

const here = (p: string) => fileURLToPath(new URL(p, import.meta.url));

export default defineConfig({
  base: '/harbex/',
  plugins: [react()],
  resolve: {
    alias: {
      '@harbex/shared': here('../../packages/shared/src'),
      '@harbex/core': here('../../packages/core/src'),
      '@harbex/ui': here('../../packages/ui/src'),
    },
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    sourcemap: true,
  },
  server: { port: 5173, strictPort: true },
});
