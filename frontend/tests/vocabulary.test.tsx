import { describe, expect, it } from 'vitest';
import { render } from '@testing-library/react';
import {
  gradient,
  gradientPalette,
  gradientVars,
  legacyGradientIds,
  normalizeGradient,
} from '../src/lib/gradients';
import { ArtIcon, CategoryIcon, FocusArt, Illustration, artIcons, lineIcons } from '../src/vocabulary/icons';
import { illustrationUrl } from '../src/lib/pictures';

describe('gradients', () => {
  it.each([
    ['a palette id', 'sky', 'sky'],
    ['an older id', 'cosmic-blue', 'periwinkle'],
    ['another older id', 'moonlight-silver', 'cloud'],
    ['an unknown id', 'plaid', 'lilac'],
    ['an empty id', '', 'lilac'],
    ['no id', undefined, 'lilac'],
    ['null', null, 'lilac'],
    ['an inherited property name', 'constructor', 'lilac'],
  ])('normalizeGradient of %s', (_name, id, expected) => {
    expect(normalizeGradient(id)).toBe(expected);
  });

  it('maps every older id onto the palette', () => {
    const ids = new Set(gradientPalette.map((g) => g.id));
    expect(Object.keys(legacyGradientIds)).toHaveLength(23);
    for (const target of Object.values(legacyGradientIds)) expect(ids.has(target)).toBe(true);
  });

  // Stored records keep these ids; a wrong target silently recolours them.
  it.each([
    ['periwinkle', ['cosmic-blue', 'deep-space', 'dream-indigo']],
    ['lilac', ['nebula-violet', 'lavender-mist', 'violet-haze']],
    ['aqua', ['aurora', 'mint-glass', 'midnight-teal']],
    ['sky', ['electric-horizon', 'arctic-ocean', 'ice-crystal']],
    ['mint', ['emerald-flow', 'forest-glow']],
    ['peach', ['solar-flare', 'peach-cloud']],
    ['coral', ['sunset-glow', 'coral-dream']],
    ['butter', ['golden-hour']],
    ['rose', ['rose-nebula', 'pink-twilight', 'celestial-pink']],
    ['cloud', ['moonlight-silver']],
  ])('the older ids of %s', (target, older) => {
    for (const id of older) expect(normalizeGradient(id)).toBe(target);
  });

  it('keeps the twelve swatches in their order', () => {
    expect(gradientPalette.map((g) => g.id)).toEqual([
      'butter', 'peach', 'coral', 'rose', 'lilac', 'periwinkle',
      'sky', 'aqua', 'mint', 'lime', 'sand', 'cloud',
    ]);
  });

  it('gradientVars carries the colours of the normalised gradient', () => {
    expect(gradientVars('golden-hour')).toEqual({
      '--c-bg': '#FFE68F',
      '--c-ink': '#4F3A00',
      '--c-mid': '#F2BE1B',
    });
    expect(gradient('nope').name).toBe('Lilac');
  });
});

describe('icons', () => {
  it('has thirty line icons and thirteen picture icons, each with a picture', () => {
    expect(Object.keys(lineIcons)).toHaveLength(30);
    expect(artIcons).toHaveLength(13);
    for (const id of artIcons) {
      expect(lineIcons[id]).toBeDefined();
      expect(illustrationUrl('icon-' + id)).toBeTruthy();
    }
  });

  it('CategoryIcon with art for brain draws the brain line icon', () => {
    const { container } = render(<CategoryIcon name="brain" art />);
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('svg')?.getAttribute('data-icon')).toBe('brain');
    expect(container.querySelector('svg')?.getAttribute('stroke-width')).toBe('1.9');
  });

  it('CategoryIcon with art for receipt draws the inline picture', () => {
    const { container } = render(<CategoryIcon name="receipt" art size={20} />);
    const img = container.querySelector('img')!;
    expect(img.className).toBe('c3d');
    expect(img.getAttribute('src')).toMatch(/^data:image\/webp;base64,/);
    expect(img.getAttribute('alt')).toBe('');
  });

  it('CategoryIcon with art and no name draws the bell picture', () => {
    const { container } = render(<CategoryIcon name="" art />);
    expect(container.querySelector('img')?.getAttribute('src')).toBe(illustrationUrl('icon-bell'));
  });

  it('CategoryIcon without art for an unknown id draws the bell line icon', () => {
    const { container } = render(<CategoryIcon name="unicorn" size={16} />);
    const svg = container.querySelector('svg')!;
    expect(svg.getAttribute('data-icon')).toBe('bell');
    expect(svg.getAttribute('width')).toBe('16');
  });

  it('the decorative pictures have their sizes and classes and stay hidden from assistive technology', () => {
    const { container } = render(
      <>
        <Illustration name="all-done" />
        <FocusArt name="focus-ready" />
        <ArtIcon name="status-paused" />
        <ArtIcon name="status-missed" size={40} />
        <Illustration name="no-such-scene" />
      </>,
    );
    const imgs = [...container.querySelectorAll('img')];
    expect(imgs.map((i) => [i.className, i.getAttribute('width'), i.getAttribute('height')])).toEqual([
      ['illo', '150', '120'],
      ['focusart', '64', '56'],
      ['art3d', '28', '28'],
      ['art3d', '40', '40'],
    ]);
    for (const img of imgs) {
      expect(img.getAttribute('alt')).toBe('');
      expect(img.getAttribute('aria-hidden')).toBe('true');
      expect(img.getAttribute('draggable')).toBe('false');
    }
    expect(imgs[0].getAttribute('decoding')).toBe('async');
  });
});
