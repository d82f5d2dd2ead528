// Draws the main window's screens to PNG files, in both themes, at the
// window's usual and its smallest size, through the real webview. Run it
// with scripts/screenshots.sh; it is a look-at tool, not a test.
//
// To add a picture, add a row to `shots`: a name and a function that brings
// the page into the state to draw (it gets the app and the helpers below),
// and, when that state would show in the pictures after it, one that undoes it.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';

import { ROOT, sleep, startApp, stopApp, waitFor } from './harness.mjs';

const OUT = resolve(process.argv[2] ?? join(ROOT, 'build/screenshots'));
const SIZES = [
  ['normal', 1120, 740],
  ['min', 880, 600],
];
const THEMES = ['light', 'dark'];

// ---- helpers a row can use ----
export const page = {
  /** Presses a key with Ctrl held, the way the window's shortcuts expect. */
  ctrl: (app, key) =>
    app.execute(
      `window.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[0], ctrlKey: true, bubbles: true, cancelable: true }))`,
      [key],
    ),
  /** Clicks the first button whose text or label is `name`. */
  click: (app, name) =>
    app.execute(
      `const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === arguments[0] || x.getAttribute('aria-label') === arguments[0]);
       if (!b) throw new Error('no button ' + arguments[0]);
       b.click();`,
      [name],
    ),
  /** Waits until `selector` is in the page. */
  waitFor: (app, selector) =>
    waitFor(async () => app.execute('return !!document.querySelector(arguments[0])', [selector]), {
      what: selector,
    }),
  /** Sets the field `selector` of the open dialog the way typing does. */
  type: (app, selector, value) =>
    app.execute(
      `const el = document.querySelector('[role="dialog"] ' + arguments[0]);
       Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value').set.call(el, arguments[1]);
       el.dispatchEvent(new Event('input', { bubbles: true }));`,
      [selector, value],
    ),
  /** Closes whatever dialog is open and lets the motion end. */
  settle: () => sleep(450),
};

const route = (key) => async (app) => {
  await page.ctrl(app, key);
  await page.settle();
};

export const shots = [
  ['today', route('1')],
  ['reminders', route('2')],
  ['focus', route('3')],
  ['progress', route('4')],
  ['settings', route('5')],
  [
    'pause-menu',
    async (app) => {
      await route('1')(app);
      await app.execute(`document.querySelector('.pause-pill').click()`);
      await page.settle();
    },
  ],
  ...['screen', 'schedule', 'app', 'data'].map((section) => [
    `settings-${section}`,
    async (app) => {
      await route('1')(app);
      await app.execute(`localStorage.setItem('pavix.settings.section', arguments[0])`, [section]);
      await route('5')(app);
    },
  ]),
  [
    'focus-running',
    async (app) => {
      await app.invoke('focus_start', { phase: 'focus', minutes: 25 });
      await route('1')(app);
      await route('3')(app);
    },
  ],
  [
    'focus-paused',
    async (app) => {
      await app.invoke('focus_pause');
      await route('1')(app);
      await route('3')(app);
      await app.invoke('focus_reset');
    },
  ],
  ...[1, 2, 3, 4, 5, 6].map((n) => [
    `tour-step-${n}`,
    async (app) => {
      await route('5')(app);
      await app.execute(`document.querySelector('.settings-tour')?.click()`);
      for (let i = 1; i < n; i++) {
        await sleep(250);
        await app.execute(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }))`);
      }
      // The search for the element and the card's glide.
      await sleep(1200);
    },
  ]),
  // The top bar with an update on offer (as its status event brings it) and a pause.
  [
    'update-pill',
    async (app) => {
      await app.invoke('pause', { length: 'tomorrow' });
      await app.execute(
        `window.__IVLORA_SHELL__.__deliver('pavix://update', JSON.stringify({ state: 'installing', current: '1.1.0', version: '1.2.0', notes: null, progress: null, error: null }))`,
      );
      await route('1')(app);
    },
    async (app) => {
      await app.invoke('pause', { length: 'resume' });
      await app.execute(
        `window.__IVLORA_SHELL__.__deliver('pavix://update', JSON.stringify({ state: 'none', current: '1.1.0', version: null, notes: null, progress: null, error: null }))`,
      );
    },
  ],
  [
    'keyboard-focus',
    async (app) => {
      await route('1')(app);
      await app.execute(`document.documentElement.dataset.nav = 'key';
        document.querySelectorAll('.nav-tab')[1].focus();`);
    },
  ],
  [
    'new-reminder',
    async (app) => {
      await route('1')(app);
      await page.ctrl(app, 'n');
      await page.settle();
    },
  ],
  [
    'new-reminder-note',
    async (app) => {
      await route('1')(app);
      await page.ctrl(app, 'n');
      await page.waitFor(app, '.editor-preview');
      await page.type(app, 'input[maxlength="120"]', 'Morning pills');
      await page.type(
        app,
        'textarea',
        'With breakfast, and a full glass of water after it, then a short walk around the block before the first call of the day',
      );
      await page.settle();
    },
  ],
  [
    'new-reminder-toast',
    async (app) => {
      await route('1')(app);
      await page.ctrl(app, 'n');
      await page.click(app, 'Preview on Screen');
      await page.settle();
    },
  ],
  ['reminders-list', async (app) => {
    await route('2')(app);
    await page.click(app, 'List');
    await page.settle();
  }],
  ['reminders-calendar', async (app) => {
    await route('2')(app);
    await page.click(app, 'Calendar');
    await page.settle();
  }],
  ['reminder-types', async (app) => {
    await route('2')(app);
    await page.click(app, 'Types');
    await page.settle();
  }],
  ['new-reminder-interval', async (app) => {
    await route('1')(app);
    await page.ctrl(app, 'n');
    await page.click(app, 'Every few minutes');
    await page.click(app, 'Only during working hours');
    await page.settle();
  }],
  ['new-reminder-once', async (app) => {
    await route('1')(app);
    await page.ctrl(app, 'n');
    await page.click(app, 'Once');
    await page.click(app, 'Pick a Day');
    await page.settle();
  }],
  ['edit-reminder', async (app) => {
    await route('2')(app);
    await page.click(app, 'List');
    await app.execute(`document.querySelector('.rem-tile-main')?.click()`);
    await page.settle();
  }],
  ['edit-reminder-rtl', async (app) => {
    await route('2')(app);
    await page.click(app, 'List');
    await app.execute(`[...document.querySelectorAll('.rem-tile-main')].find((b) => /[\u0600-\u06ff]/.test(b.textContent))?.click()`);
    await page.settle();
  }],
  // The reason Save is disabled, beside the button: a window that ends
  // before it starts, and one shorter than the gap.
  ...[['window-order', '06:00', '02:00'], ['window-short', '09:00', '09:30']].map(([name, from, until]) => [
    `new-reminder-${name}`,
    async (app) => {
      await route('1')(app);
      await page.ctrl(app, 'n');
      await page.click(app, 'Every few minutes');
      await page.click(app, 'Only during working hours');
      await page.settle();
      await app.execute(
        `const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
         const fields = [...document.querySelectorAll('.window-row input[type=time]')];
         arguments[0].forEach((value, i) => {
           set.call(fields[i], value);
           fields[i].dispatchEvent(new Event('input', { bubbles: true }));
         });`,
        [[from, until]],
      );
      await page.settle();
    },
  ]),
];

// Reminders worth drawing: long titles, emoji, right-to-left text, every
// kind of repeat, one resting and one past. Left out when the back end
// cannot save reminders.
async function seed(app) {
  const pad = (n) => String(n).padStart(2, '0');
  const soon = new Date(Date.now() + 2 * 3600_000);
  const day = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
  const base = {
    description: '', categoryId: null, recurrenceType: 'daily', scheduledDate: null, scheduledTimes: ['09:00'],
    recurrenceDays: [], intervalMinutes: null, windowStart: null, windowEnd: null, gradientId: null,
    snoozeDuration: null, icon: null, ringInQuiet: false,
  };
  const rows = [
    { title: 'Drink water 💧', recurrenceType: 'interval', intervalMinutes: 60, gradientId: 'sky', icon: 'droplet' },
    { title: 'A very long reminder title that goes on and on to fill eighty characters 🌿🌿', scheduledTimes: ['08:00', '12:00', '16:00', '20:00'] },
    { title: 'اشرب الماء وخذ استراحة قصيرة', recurrenceType: 'weekly', recurrenceDays: [0, 2, 4], scheduledTimes: ['10:30'], gradientId: 'rose' },
    { title: 'Pay the electricity bill', recurrenceType: 'once', scheduledDate: day(soon), scheduledTimes: [`${pad(soon.getHours())}:00`], gradientId: 'butter', icon: 'receipt' },
    { title: 'Evening stretch', scheduledTimes: ['23:00'], ringInQuiet: true, gradientId: 'mint' },
    { title: 'Read a chapter', enabled: false, gradientId: 'lilac' },
  ];
  for (const r of rows) {
    const reply = await app.invoke('save_reminder', { input: { ...base, ...r } });
    if (!reply.ok) return;
  }
}

async function setTheme(app, theme) {
  // The window's own theme logic leaves the attribute alone until the
  // setting changes, so setting it directly holds for the picture.
  await app.execute(`document.documentElement.setAttribute('data-theme', arguments[0])`, [theme]);
}

async function save(app, name) {
  const png = Buffer.from(await app.screenshot(), 'base64');
  writeFileSync(join(OUT, `${name}.png`), png);
}

/** The page as it is now, once in each theme. */
async function bothThemes(app, name) {
  for (const theme of THEMES) {
    await setTheme(app, theme);
    await sleep(300);
    await save(app, `${name}-${theme}`);
  }
}

async function closeDialogs(app) {
  // Escape where the focus is (menus listen there), then a press on the
  // main area for anything that closes on an outside press.
  await app.execute(`
    const at = document.activeElement ?? document.body;
    at.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    const main = document.querySelector('.main-area');
    main?.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));`);
  await page.settle();
}

async function main() {
  mkdirSync(OUT, { recursive: true });
  const { home, app } = await startApp();
  try {
    await page.waitFor(app, '.topbar');
    // A first launch: the welcome letter, then the consent.
    await bothThemes(app, 'first-welcome');
    await page.click(app, "Let's Begin");
    // The consent follows once the letter's closing was saved; a build
    // without the settings commands never gets there.
    const consent = await page.waitFor(app, '.consent').then(
      () => true,
      () => false,
    );
    if (consent) {
      await bothThemes(app, 'first-consent');
      await page.click(app, 'Allow');
      await sleep(800);
    }
    await closeDialogs(app);
    await seed(app);
    await sleep(400);

    for (const [size, width, height] of SIZES) {
      await app.cmd('POST', '/window/rect', { width, height }).catch(() => {});
      await sleep(300);
      for (const [name, prepare, undo] of shots) {
        for (const theme of THEMES) {
          await setTheme(app, theme);
          await prepare(app, page);
          await save(app, `${name}-${theme}-${size}`);
          await closeDialogs(app);
          await undo?.(app);
        }
      }
    }
    console.log(`screenshots in ${OUT}`);
  } finally {
    await stopApp(app, home);
  }
}

await main();
