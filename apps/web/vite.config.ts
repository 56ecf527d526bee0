import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { officeHostScript } from './officeHost.build';

// The packages resolve through the workspace links and their package.json `exports`, so a deep
// import into a package's internals fails the build.
export default defineConfig({
  base: '/harbex/',
  plugins: [react(), officeHostScript()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    sourcemap: true,
  },
  server: { port: 5173, strictPort: true },
});
