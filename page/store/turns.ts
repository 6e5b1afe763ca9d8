/**
 * Dialog turns: steps and confirmations that wait until no dialog of the page is open, then run
 * one at a time in the order they came. Checked after every change of the store, in a microtask,
 * so that a turn never runs inside the change that freed the screen.
 */
export function createTurnQueue<T>(blocked: () => boolean, run: (turn: T) => void) {
  const queue: T[] = [];
  let scheduled = false;
  let advancing = false;

  function advance(): void {
    if (advancing) return;
    advancing = true;
    try {
      while (queue.length > 0 && !blocked()) run(queue.shift()!);
    } finally {
      advancing = false;
    }
  }

  return {
    push(turn: T): void {
      queue.push(turn);
      this.poke();
    },
    /** Called after every change of the store. */
    poke(): void {
      if (queue.length === 0 || scheduled) return;
      scheduled = true;
      queueMicrotask(() => {
        scheduled = false;
        advance();
      });
    },
  };
}
