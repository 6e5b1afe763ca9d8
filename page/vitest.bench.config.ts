import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: { include: ['bench/**/*.ts'], environment: 'node', testTimeout: 120_000 },
});
