// The card colours. Every tinted element gets its gradient as three custom
// properties and its style sheet paints with them.
import type { CSSProperties } from 'react';

export interface Gradient {
  id: string;
  name: string;
  bg: string;
  ink: string;
  mid: string;
}

export const gradientPalette: readonly Gradient[] = [
  { id: 'butter', name: 'Butter', bg: '#FFE68F', ink: '#4F3A00', mid: '#F2BE1B' },
  { id: 'peach', name: 'Peach', bg: '#FFD4B5', ink: '#5E2A0B', mid: '#FF9558' },
  { id: 'coral', name: 'Coral', bg: '#FFB8AE', ink: '#641A11', mid: '#F0675A' },
  { id: 'rose', name: 'Rose', bg: '#FFCADF', ink: '#621239', mid: '#EC5C98' },
  { id: 'lilac', name: 'Lilac', bg: '#DDD4FF', ink: '#311D75', mid: '#8A6BF5' },
  { id: 'periwinkle', name: 'Periwinkle', bg: '#CAD8FF', ink: '#1B2E6E', mid: '#5D7DF0' },
  { id: 'sky', name: 'Sky', bg: '#C2E7FF', ink: '#0C3F60', mid: '#38A3E6' },
  { id: 'aqua', name: 'Aqua', bg: '#B7EFE4', ink: '#0B4B41', mid: '#25B99E' },
  { id: 'mint', name: 'Mint', bg: '#D0F2C8', ink: '#1C4D16', mid: '#4FBD43' },
  { id: 'lime', name: 'Lime', bg: '#E7F79F', ink: '#3D4A06', mid: '#A2C71A' },
  { id: 'sand', name: 'Sand', bg: '#EEE3D0', ink: '#47381E', mid: '#C0A06C' },
  { id: 'cloud', name: 'Cloud', bg: '#E7E7EC', ink: '#2A2A33', mid: '#9696A3' },
];

/** Ids of earlier releases, still found in stored records and settings. */
export const legacyGradientIds: Readonly<Record<string, string>> = {
  'cosmic-blue': 'periwinkle',
  'deep-space': 'periwinkle',
  'dream-indigo': 'periwinkle',
  'nebula-violet': 'lilac',
  'lavender-mist': 'lilac',
  'violet-haze': 'lilac',
  aurora: 'aqua',
  'mint-glass': 'aqua',
  'midnight-teal': 'aqua',
  'electric-horizon': 'sky',
  'arctic-ocean': 'sky',
  'ice-crystal': 'sky',
  'emerald-flow': 'mint',
  'forest-glow': 'mint',
  'solar-flare': 'peach',
  'peach-cloud': 'peach',
  'sunset-glow': 'coral',
  'coral-dream': 'coral',
  'golden-hour': 'butter',
  'rose-nebula': 'rose',
  'pink-twilight': 'rose',
  'celestial-pink': 'rose',
  'moonlight-silver': 'cloud',
};

const byId = new Map(gradientPalette.map((g) => [g.id, g]));
const hasOwn = (o: object, k: string) => Object.prototype.hasOwnProperty.call(o, k);

export const DEFAULT_GRADIENT = 'lilac';

export function normalizeGradient(id: string | null | undefined): string {
  if (!id) return DEFAULT_GRADIENT;
  if (byId.has(id)) return id;
  if (hasOwn(legacyGradientIds, id)) return legacyGradientIds[id];
  return DEFAULT_GRADIENT;
}

export function gradient(id: string | null | undefined): Gradient {
  return byId.get(normalizeGradient(id))!;
}

export type GradientVars = CSSProperties & Record<'--c-bg' | '--c-ink' | '--c-mid', string>;

export function gradientVars(id: string | null | undefined): GradientVars {
  const g = gradient(id);
  return { '--c-bg': g.bg, '--c-ink': g.ink, '--c-mid': g.mid } as GradientVars;
}
