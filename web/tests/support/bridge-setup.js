// Every page test ends with no call or event outside the bridge's description.
import { afterEach, expect } from 'vitest';
import { BRIDGE_MISFITS } from './standin.js';

afterEach(() => {
  const misfits = BRIDGE_MISFITS.splice(0);
  expect(misfits, 'calls or events the bridge does not describe').toEqual([]);
});
