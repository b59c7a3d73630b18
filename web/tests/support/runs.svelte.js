// Counts the runs of an effect that reads `read`, as a template's effect would: a run after
// the first means the value it reads was woken.
import { flushSync } from 'svelte';

export function runsOf(read) {
  let runs = 0;
  const stop = $effect.root(() => {
    $effect(() => {
      read();
      runs++;
    });
  });
  flushSync();
  return {
    get runs() {
      flushSync();
      return runs;
    },
    stop,
  };
}
