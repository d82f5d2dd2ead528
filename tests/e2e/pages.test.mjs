// The pages come from the assets embedded in the program, under the content
// security policy, and nothing else is served.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { pageUrl, startApp, stopApp } from './harness.mjs';

describe('embedded pages', () => {
  let home;
  let app;
  before(async () => ({ home, app } = await startApp()));
  after(() => stopApp(app, home));

  it('renders the main page from the embedded assets alone', async () => {
    assert.equal(pageUrl(await app.url()), 'ivlora://localhost/index.html');
    const page = await app.executeAsync(`
      const done = arguments[0];
      const check = () => {
        const root = document.getElementById('root');
        if (root && root.childElementCount > 0) {
          done({
            title: document.title,
            resources: [...document.querySelectorAll('link[href]')].map((l) => l.href),
            scripts: [...document.scripts].map((s) => s.src),
          });
        } else {
          setTimeout(check, 20);
        }
      };
      check();`);
    assert.equal(page.title, 'Ivlora');
    assert.ok(page.scripts.length > 0);
    for (const url of [...page.resources, ...page.scripts]) {
      assert.match(url, /^ivlora:\/\/localhost\//, `${url} is not an embedded asset`);
    }
  });

  it('sends the policy with the script hashes', async () => {
    // connect-src keeps fetch away from our own origin, so the policy text is
    // read from a violation report.
    const r = await app.evalPromise(`new Promise((resolve) => {
      document.addEventListener('securitypolicyviolation', (e) => resolve(e.originalPolicy), { once: true });
      try { eval('1'); } catch (e) { /* reported */ }
    })`);
    const directives = r.ok.split('; ');
    assert.deepEqual(
      directives.map((d) => d.split(' ')[0]),
      ['default-src', 'script-src', 'style-src', 'img-src', 'font-src', 'media-src', 'connect-src',
       'object-src', 'base-uri', 'form-action', 'frame-src', 'frame-ancestors'],
    );
    const [name, self, ...hashes] = directives[1].split(' ');
    assert.equal(name, 'script-src');
    assert.equal(self, "'self'");
    assert.equal(hashes.length, 6);
    for (const h of hashes) assert.match(h, /^'sha256-[A-Za-z0-9+/]{43}='$/);
    assert.equal(directives[2], "style-src 'self' 'unsafe-inline'");
    assert.equal(directives[6], "connect-src 'none'");
    assert.equal(directives[11], "frame-ancestors 'none'");
  });

  it('blocks inline scripts and eval', async () => {
    const r = await app.evalPromise(`(async () => {
      window.__inlineRan = false;
      const s = document.createElement('script');
      s.textContent = 'window.__inlineRan = true;';
      document.head.appendChild(s);
      await new Promise((r) => setTimeout(r, 50));
      let evalError = null;
      try { eval('1 + 1'); } catch (e) { evalError = e.name; }
      let fnError = null;
      try { new Function('return 1')(); } catch (e) { fnError = e.name; }
      return { inlineRan: window.__inlineRan, evalError, fnError };
    })()`);
    assert.deepEqual(r.ok, { inlineRan: false, evalError: 'EvalError', fnError: 'EvalError' });
  });

  it('answers an unknown path with no content', async () => {
    // An empty answer would load as an empty module; a missing one fails.
    const r = await app.evalPromise(`import('/assets/main-00000000.js').then(() => 'loaded', () => 'failed')`);
    assert.equal(r.ok, 'failed');
  });

  it('serves style sheets, fonts and pictures the page can use', async () => {
    const r = await app.evalPromise(`(async () => {
      await document.fonts.ready;
      const sheets = [...document.styleSheets].filter((s) => s.href && s.cssRules.length > 0);
      const fontLoaded = [...document.fonts].some((f) => f.status === 'loaded');
      const pictures = [...document.images].filter((i) => i.src.endsWith('.webp'));
      await Promise.all(pictures.map((i) => i.decode().catch(() => {})));
      return { sheets: sheets.map((s) => s.href), fontLoaded,
               pictures: pictures.map((i) => i.naturalWidth > 0) };
    })()`);
    assert.ok(r.ok.sheets.length > 0, JSON.stringify(r.ok));
    for (const href of r.ok.sheets) assert.match(href, /^ivlora:\/\/localhost\/assets\/.*\.css$/);
    assert.equal(r.ok.fontLoaded, true, JSON.stringify(r.ok));
    assert.ok(r.ok.pictures.every(Boolean), JSON.stringify(r.ok));
  });

  it('refuses to navigate away from its own pages', async () => {
    await app.execute(`window.location.href = 'http://example.invalid/';`);
    await new Promise((r) => setTimeout(r, 200));
    assert.equal(pageUrl(await app.url()), 'ivlora://localhost/index.html');
  });
});
