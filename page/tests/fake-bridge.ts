import type { Bridge, CommandName, Commands, Events } from '../store/bridge';

type Handler = (args: Record<string, unknown>) => unknown;

/** A bridge double: scripted answers per command, a call log, and events pushed by the test. */
export function fakeBridge(script: Partial<Record<CommandName, Handler | { reject: string }>> = {}) {
  const calls: { cmd: CommandName; args: Record<string, unknown> }[] = [];
  const handlers: { [E in keyof Events]: Set<(payload: Events[E]) => void> } = {
    'download://progress': new Set(),
    'install://ended': new Set(),
  };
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
    listen(event, handler) {
      handlers[event].add(handler as never);
      return Promise.resolve(() => void handlers[event].delete(handler as never));
    },
  };
  return {
    bridge,
    calls,
    called: (cmd: CommandName) => calls.filter((c) => c.cmd === cmd),
    emit: (payload: Events['download://progress']) => handlers['download://progress'].forEach((h) => h(payload)),
    emitEvent: <E extends keyof Events>(event: E, payload: Events[E]) => handlers[event].forEach((h) => (h as (p: Events[E]) => void)(payload)),
    listenerCount: (event: keyof Events = 'download://progress') => handlers[event].size,
  };
}

/** Lets every pending promise callback run. */
export const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
