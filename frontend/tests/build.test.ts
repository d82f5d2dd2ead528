// @vitest-environment node
// The executable embeds the build output by path, and the pages run under a
// policy without inline scripts or styles: check the output's shape.
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { build } from 'vite';

const frontend = join(__dirname, '..');
let out: string;
let assets: string[];

beforeAll(async () => {
  out = mkdtempSync(join(tmpdir(), 'ivlora-dist-'));
  await build({
    root: frontend,
    configFile: join(frontend, 'vite.config.ts'),
    logLevel: 'silent',
    build: { outDir: out, emptyOutDir: true },
  });
  assets = readdirSync(join(out, 'assets')).sort();
}, 120_000);

afterAll(() => {
  if (out) rmSync(out, { recursive: true, force: true });
});

const HASHED = /^(.+)-([A-Za-z0-9_-]{8})\.([a-z0-9]+)$/;
const named = (ext: string) =>
  assets
    .map((f) => HASHED.exec(f))
    .filter((m): m is RegExpExecArray => m !== null && m[3] === ext)
    .map((m) => m[1])
    .sort();
const asset = (name: string, ext: string) => assets.find((f) => f.startsWith(name + '-') && f.endsWith('.' + ext) && HASHED.exec(f)?.[1] === name)!;

const PICTURES = [
  'all-done', 'browse-ideas', 'cant-start', 'favourites-empty', 'first-launch', 'none-on',
  'nothing-done', 'nothing-planned', 'nothing-scheduled', 'search-empty', 'type-empty',
  'focus-ready', 'focus-running', 'focus-short-break', 'focus-long-break', 'focus-paused',
  'icon-bell', 'icon-coffee', 'icon-droplet', 'icon-eye', 'icon-footprints', 'icon-heart',
  'icon-leaf', 'icon-person-standing', 'icon-phone', 'icon-target', 'icon-utensils',
  'status-missed', 'status-quiet', 'status-use-again',
];
const FONTS = ['cyrillic-ext', 'cyrillic', 'greek-ext', 'greek', 'vietnamese', 'latin-ext', 'latin'].map(
  (s) => `inter-${s}-opsz-normal`,
);

describe('build output', () => {
  it('holds the three pages and 48 hashed files, nothing else', () => {
    expect(readdirSync(out).sort()).toEqual(['assets', 'index.html', 'notify.html', 'timer.html']);
    expect(assets).toHaveLength(48);
    for (const f of assets) expect(f).toMatch(HASHED);
    expect(named('js')).toEqual(['chime', 'colors', 'main', 'notify', 'play', 'timer']);
    expect(named('css')).toEqual(['chime', 'colors', 'main', 'notify', 'timer']);
    expect(named('woff2')).toEqual([...FONTS].sort());
    expect(named('webp')).toEqual([...PICTURES].sort());
  });

  it('carries the four small pictures inline in the shared script only', () => {
    const count = (name: string) =>
      (readFileSync(join(out, 'assets', asset(name, 'js')), 'utf8').match(/data:image\/webp;base64,/g) ?? []).length;
    expect(count('colors')).toBe(4);
    for (const name of ['main', 'notify', 'timer', 'chime', 'play']) expect(count(name)).toBe(0);
  });

  it('refers to the fonts from the shared style sheet', () => {
    const css = readFileSync(join(out, 'assets', asset('colors', 'css')), 'utf8');
    for (const font of FONTS) expect(css).toContain(`/assets/${asset(font, 'woff2')}`);
    expect(css).toContain('Inter Variable');
  });

  const pages: Array<[string, string | null, string, string, string[], string[]]> = [
    ['index.html', null, 'Ivlora', 'main', ['colors', 'chime', 'play'], ['colors', 'chime', 'main']],
    ['notify.html', 'notify-root', 'Ivlora notification', 'notify', ['colors', 'chime'], ['colors', 'chime', 'notify']],
    ['timer.html', 'timer-root', 'Ivlora focus timer', 'timer', ['colors', 'play'], ['colors', 'timer']],
  ];

  it.each(pages)('%s loads its scripts and styles as files, with nothing inline', (page, cls, title, entry, preloads, sheets) => {
    const html = readFileSync(join(out, page), 'utf8');
    const doc = new DOMParserLite(html);
    expect(doc.htmlAttr('lang')).toBe('en');
    expect(doc.htmlAttr('class')).toBe(cls);
    expect(doc.title()).toBe(title);
    expect(html).toContain('<meta charset="UTF-8" />');
    expect(html).toContain('content="width=device-width, initial-scale=1.0"');
    expect(html).toMatch(/<body>\s*<div id="root"><\/div>\s*<\/body>/);

    const scripts = doc.tags('script');
    expect(scripts).toEqual([
      { type: 'module', crossorigin: '', src: `/assets/${asset(entry, 'js')}`, inner: '' },
    ]);
    expect(doc.tags('style')).toEqual([]);
    expect(html).not.toMatch(/\sstyle=/);
    const links = doc.tags('link');
    expect(links.filter((l) => l.rel === 'modulepreload').map((l) => l.href)).toEqual(
      preloads.map((n) => `/assets/${asset(n, 'js')}`),
    );
    expect(links.filter((l) => l.rel === 'stylesheet').map((l) => l.href)).toEqual(
      sheets.map((n) => `/assets/${asset(n, 'css')}`),
    );
    for (const l of links) expect(l.crossorigin).toBe('');
  });

  it('the timer page does not load the card bundle', () => {
    const timer = readFileSync(join(out, 'assets', asset('timer', 'js')), 'utf8');
    expect(timer).not.toContain(asset('chime', 'js'));
  });

  it('stays under 0.8 MB once compressed', () => {
    let total = 0;
    for (const f of ['index.html', 'notify.html', 'timer.html', ...assets.map((a) => join('assets', a))]) {
      const bytes = readFileSync(join(out, f));
      total += brotliCompressSync(bytes, {
        params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: statSync(join(out, f)).size },
      }).length;
    }
    expect(total).toBeLessThan(800_000);
  }, 60_000);
});

/** Just enough HTML reading for the build's own, well-formed pages. */
class DOMParserLite {
  constructor(private readonly html: string) {}

  htmlAttr(name: string): string | null {
    const tag = /<html([^>]*)>/.exec(this.html)![1];
    return this.attrs(tag)[name] ?? null;
  }

  title(): string {
    return /<title>([^<]*)<\/title>/.exec(this.html)![1];
  }

  tags(name: string): Array<Record<string, string>> {
    const re = new RegExp(`<${name}\\b([^>]*)>(?:([\\s\\S]*?)</${name}>)?`, 'g');
    const found: Array<Record<string, string>> = [];
    for (const m of this.html.matchAll(re)) {
      const attrs = this.attrs(m[1]);
      if (name === 'script' || name === 'style') attrs.inner = (m[2] ?? '').trim();
      found.push(attrs);
    }
    return found;
  }

  private attrs(text: string): Record<string, string> {
    const out: Record<string, string> = {};
    for (const m of text.matchAll(/([a-z-]+)(?:="([^"]*)")?/g)) out[m[1]] = m[2] ?? '';
    return out;
  }
}
