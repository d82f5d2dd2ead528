// Helpers for driving the main window's Focus, Progress and Settings
// screens, the chooser and the tour in the real webview.
import { APP_ID, TRAY_MENU_PATH, busctl, sleep, waitFor } from './harness.mjs';

/** Presses a key with Ctrl held, the way the window's shortcuts expect. */
export const ctrl = (app, key) =>
  app.execute(
    `window.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[0], ctrlKey: true, bubbles: true, cancelable: true }))`,
    [key],
  );

/** Presses a plain key on the document. */
export const press = (app, key) =>
  app.execute(`document.dispatchEvent(new KeyboardEvent('keydown', { key: arguments[0], bubbles: true, cancelable: true }))`, [
    key,
  ]);

/** Clicks the first button (or switch) whose text or label is `name`, once it is there. */
export const click = (app, name) =>
  waitFor(
    () =>
      app.execute(
        `const b = [...document.querySelectorAll('button')].find((x) => !x.disabled && (x.textContent.trim() === arguments[0] || x.getAttribute('aria-label') === arguments[0]));
         if (!b) return false;
         b.click();
         return true;`,
        [name],
      ),
    { what: `the button ${name}` },
  );

/** Waits until some element's text is exactly `text` (or matches it, for a RegExp source). */
export const seeText = (app, text, what = text) =>
  waitFor(
    () =>
      app.execute(
        `const want = arguments[0];
         return [...document.querySelectorAll('body *')].some((e) => e.childElementCount === 0 && e.textContent.trim() === want);`,
        [text],
      ),
    { what },
  );

/** The texts of the toasts on screen. */
export const toasts = (app) =>
  app.execute(`return [...document.querySelectorAll('.toast-text')].map((e) => e.textContent.trim());`);

export const waitToast = (app, match, what = 'a toast') =>
  waitFor(async () => (await toasts(app)).find((t) => (typeof match === 'string' ? t === match : match.test(t))), {
    what,
  });

/** Makes the main page a returning user's: welcome, consent and chooser done. */
export async function returningUser(app) {
  const s = await app.invoke('get_settings');
  if (s.err !== undefined) return false;
  const r = await app.invoke('update_settings', {
    settings: { ...s.ok, welcomeShown: true, usageChoice: 'off', onboarded: true, closeHintShown: true },
  });
  if (r.err !== undefined) return false;
  await app.execute(`localStorage.setItem('ivlora-tour', 'done'); location.reload();`);
  await waitFor(() => app.execute(`return !!document.querySelector('.main-area')`), { what: 'the main page' });
  // The shortcuts listen once the frame's effects have run, which on a busy
  // machine can be a while after the page is drawn: a shortcut pressed
  // earlier goes nowhere. Go to Focus and back by shortcut.
  const shown = (label) => app.execute(`return document.querySelector('.main-area')?.getAttribute('aria-label') === arguments[0]`, [label]);
  for (const [key, label] of [['3', 'Focus'], ['1', 'Today']]) {
    await waitFor(async () => (await ctrl(app, key), shown(label)), { interval: 200, what: `${label} by its shortcut` });
  }
  await sleep(400);
  return true;
}

/** Whether the back end answers a command at all: false when the shell knows no such command. */
export async function hasCommand(app, command, args = {}) {
  const r = await app.invoke(command, args);
  return !(r.err !== undefined && String(r.err).includes(`Command ${command} not found`));
}

/** Sets the file of a file input the way a user's choice in the picker does. */
export async function chooseFile(app, selector, path) {
  const el = await app.cmd('POST', '/element', { using: 'css selector', value: selector });
  const id = Object.values(el)[0];
  await app.cmd('POST', `/element/${id}/value`, { text: path });
}

/** The text beside the tray icon, as the desktop's panel reads it. */
export function trayLabel(home) {
  const item = TRAY_MENU_PATH.replace(/\/Menu$/, '');
  return busctl(home, ['get-property', APP_ID, item, 'org.kde.StatusNotifierItem', 'XAyatanaLabel']).data;
}
