// What wakes the main page while it sits open on Today: the timers it sets
// (and how often the repeating ones ran), its animation-frame requests, the
// animations still running, and the changes to its document, counted over a
// quiet window. Not a test: run it by hand,
//   xvfb-run -a dbus-run-session node tests/e2e/idle_probe.mjs [SECONDS]
// with IVLORA_BUILD_DIR pointing at a build (build/test by default). The
// counters go in after the page has started, so the screen is left and
// opened again to set its own timers under them; the frame's were set
// before and show only through what they cause.
import { startApp, stopApp, sleep, waitFor } from './harness.mjs';

const SECONDS = Number(process.argv[2] ?? 30);

const INSTALL = `
  const c = (window.__probe = { timeouts: {}, intervals: {}, raf: 0, mutations: 0, texts: [] });
  const where = () => (new Error().stack || '').split('\\n').slice(2, 4).map((l) => l.trim()).join(' < ');
  const count = (table, key) => (table[key] = (table[key] || 0) + 1);
  const st = window.setTimeout, si = window.setInterval, raf = window.requestAnimationFrame;
  window.setTimeout = function (fn, ms, ...a) { count(c.timeouts, (ms | 0) + ' ' + where()); return st.call(window, fn, ms, ...a); };
  window.setInterval = function (fn, ms, ...a) {
    const key = (ms | 0) + ' ' + where();
    count(c.intervals, key + ' (set)');
    return si.call(window, function () { count(c.intervals, key + ' (ran)'); return fn.apply(this, arguments); }, ms, ...a);
  };
  window.requestAnimationFrame = function (fn) { c.raf++; count(c.timeouts, 'raf ' + where()); return raf.call(window, fn); };
  new MutationObserver((list) => {
    c.mutations += list.length;
    for (const m of list) if (c.texts.length < 40) c.texts.push(m.type + ' ' + (m.target.className || m.target.nodeName) + ' ' + (m.attributeName || ''));
  }).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
`;

const REPORT = `
  const c = window.__probe;
  const anims = document.getAnimations().map((a) => {
    const t = a.effect && a.effect.target;
    const r = t && t.getBoundingClientRect ? t.getBoundingClientRect() : null;
    return { name: a.animationName || a.transitionProperty || a.constructor.name, state: a.playState,
             target: t ? (t.className && t.className.baseVal !== undefined ? t.className.baseVal : t.className) || t.nodeName : '?',
             box: r ? [Math.round(r.x), Math.round(r.y), Math.round(r.width), Math.round(r.height)] : null };
  });
  return { ...c, animations: anims, focus: document.activeElement && (document.activeElement.className || document.activeElement.nodeName),
           dialogs: [...document.querySelectorAll('[role=dialog]')].map((d) => d.getAttribute('aria-labelledby') || d.className) };
`;

const { home, app } = await startApp({ args: process.argv.slice(3) });
try {
  await app.switchTo('index.html');
  await waitFor(() => app.execute('return !!document.querySelector(".screen-today")'), { what: 'Today', timeout: 20000 });
  await app.execute(INSTALL);
  // Leave Today and come back, so that the screen's own timers are set under the counters.
  await app.execute(`window.dispatchEvent(new KeyboardEvent('keydown', { key: '4', ctrlKey: true, bubbles: true }));`);
  await sleep(500);
  await app.execute(`window.dispatchEvent(new KeyboardEvent('keydown', { key: '1', ctrlKey: true, bubbles: true }));`);
  await sleep(2000);
  await app.execute('const c = window.__probe; c.timeouts = {}; c.raf = 0; c.mutations = 0; c.texts = []; for (const k of Object.keys(c.intervals)) if (k.endsWith("(ran)")) delete c.intervals[k];');
  await sleep(SECONDS * 1000);
  const out = await app.execute(REPORT);
  console.log(JSON.stringify(out, null, 2));
} finally {
  await stopApp(app, home);
}
