import type { Bridge, CommandName, Commands, Events } from '../store/bridge';

type Handler = (args: Record<string, unknown>) => unknown;

/** A bridge double: scripted answers per command, a call log, and events pushed by the test. */
export function fakeBridge(script: Partial<Record<CommandName, Handler | { reject: string }>> = {}) {
  const calls: { cmd: CommandName; args: Record<string, unknown> }[] = [];
  const handlers = new Set<(payload: Events['download://progress']) => void>();
  const bridge: Bridge = {
    invoke(cmd, ...rest) {
      const args = (rest[0] ?? {}) as Record<string, unknown>;
      calls.push({ cmd, args });
      const entry = script[cmd];
      if (!entry) return Promise.reject(`unscripted ${cmd}`);
      if (typeof entry === 'object') return Promise.reject(entry.reject);
      try {
        return Promise.resolve(entry(args)) as Promise<Commands[typeof cmd]['result']>;
      } catch (e) {
        return Promise.reject(e);
      }
    },
    listen(_event, handler) {
      handlers.add(handler as never);
      return Promise.resolve(() => void handlers.delete(handler as never));
    },
  };
  return {
    bridge,
    calls,
    called: (cmd: CommandName) => calls.filter((c) => c.cmd === cmd),
    emit: (payload: Events['download://progress']) => handlers.forEach((h) => h(payload)),
    listenerCount: () => handlers.size,
  };
}

/** Lets every pending promise callback run. */
export const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
