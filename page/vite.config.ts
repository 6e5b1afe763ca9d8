import { defineConfig } from 'vitest/config';
import { classicScript } from './build/classic-script.ts';

export default defineConfig({
  root: import.meta.dirname,
  // relative addresses: the built page also opens from a file, and from the shell's own origin
  base: './',
  publicDir: 'images',
  plugins: [classicScript()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2020',
    modulePreload: false,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    reportCompressedSize: true,
    rollupOptions: {
      output: {
        format: 'iife',
        entryFileNames: 'assets/app.js',
        assetFileNames: 'assets/app[extname]',
      },
    },
  },
  test: {
    include: ["tests/*.test.ts"],
    environment: 'node',
  },
});
