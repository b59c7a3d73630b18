// What the settings screen shows for a value: memory cells and hint, pack counts, window-size
// chips, the selected region. Texts come through the translator handed in.

export const RAM_MIN = 2;
export const RAM_MAX = 16;
export const RAM_RECOMMENDED = 6;

// One cell per GiB from 2 to 16; cells up to the chosen amount are filled, those above 12 high.
export function memoryCells(ram) {
  const cells = [];
  for (let v = RAM_MIN; v <= RAM_MAX; v++) {
    const filled = v <= ram;
    cells.push({
      value: v,
      filled,
      high: v > 12,
      recommended: !filled && v === RAM_RECOMMENDED,
    });
  }
  return cells;
}

// The line under the cells.
export function memoryHint(ram, t) {
  if (ram < 4) return { text: t('settings.ramLow'), level: 'low' };
  if (ram > 12) return { text: t('settings.ramHigh'), level: 'high' };
  if (ram === RAM_RECOMMENDED) {
    return { text: `${t('settings.gb', { n: RAM_RECOMMENDED })} · ${t('lobbies.recommended')}`, level: 'good' };
  }
  return { text: t('settings.ramRecommended'), level: 'good' };
}

// "0 FILES", "1 FILE", "3 PACKS"; empty while the counts are not known.
export function packLabel(n, unitKey, t) {
  if (typeof n !== 'number' || !Number.isFinite(n)) return '';
  return `${n} ${t(unitKey)}${n === 1 ? '' : 'S'}`;
}

// The three pack folders with the place of their count in the `pack_counts` answer.
export const PACK_FOLDERS = [
  { nameKey: 'settings.mods', icon: 'box', folder: 'mods', unitKey: 'settings.file' },
  { nameKey: 'settings.shaders', icon: 'sun', folder: 'shaderpacks', unitKey: 'settings.pack' },
  { nameKey: 'settings.resourcePacks', icon: 'image', folder: 'resourcepacks', unitKey: 'settings.pack' },
];

// The count of each pack folder from the `pack_counts` answer (mods, shader packs, resource packs).
export function packCounts(packs) {
  return [0, 1, 2].map((i) => (Array.isArray(packs) ? packs[i] : undefined));
}

// A window-size chip: "1080p" over "1920×1080".
export function resolutionChip(key) {
  const [, height] = /×\s*(\d+)/.exec(key) ?? [];
  return { key, label: height ? `${height}p` : key, sub: key.replace(/\s+/g, '') };
}

// The region chip that shows selected: the default region, or the current one without a default.
export function regionSelected(code, defRegion, region) {
  return code === (defRegion || region);
}
