// Steps on the main page as a user takes them, for the end-to-end journeys:
// finding and clicking controls by their text or label, typing into fields,
// reading text, and passing the first launch's letter and consent.
import { waitFor } from './harness.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

// The element whose text (or accessible name) matches, inside an optional
// container; WebDriver then clicks it like a user would.
export async function find(app, css, text, within = 'body') {
  const el = await waitFor(
    () =>
      app.execute(
        `const [css, text, within] = arguments;
         const root = document.querySelector(within);
         if (!root) return null;
         const name = (e) => (e.getAttribute('aria-label') || e.textContent || '').trim();
         return [...root.querySelectorAll(css)].find((e) => text == null || name(e) === text || (text.startsWith('~') && name(e).includes(text.slice(1)))) || null;`,
        [css, text ?? null, within],
      ),
    { what: `${css} ${text ?? ''}` },
  );
  return el[ELEMENT];
}

export async function click(app, css, text, within) {
  const id = await find(app, css, text, within);
  await app.cmd('POST', `/element/${id}/click`, {});
}

// Sets a field the way typing does, so React sees the change.
export async function fill(app, css, value, within = 'body') {
  await find(app, css, null, within);
  await app.execute(
    `const [css, value, within] = arguments;
     const el = document.querySelector(within).querySelector(css);
     const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value').set;
     setter.call(el, value);
     el.dispatchEvent(new Event('input', { bubbles: true }));`,
    [css, value, within],
  );
}

export const text = (app, css = 'body') =>
  app.execute('const el = document.querySelector(arguments[0]); return el ? el.innerText : "";', [css]);

export async function waitText(app, css, needle, timeout = 10000) {
  return waitFor(async () => (await text(app, css)).includes(needle), { timeout, what: `“${needle}” in ${css}` });
}

// A first launch greets with the welcome letter and then the usage consent;
// both are passed as a user would. The guided tour that follows them for a
// new user is marked as already taken, as in the profile of someone who has
// been through it: its overlay would otherwise take the journeys' clicks.
export async function passFirstLaunch(app) {
  for (const name of ["Let's Begin", 'Allow']) {
    // Before each answer, so that the page's own first-launch marking has run.
    await app.execute(`localStorage.setItem('ivlora-tour', 'done');`);
    const pressed = await waitFor(
      () =>
        app.execute(
          `const b = [...document.querySelectorAll('[role=dialog] button')].find((x) => x.textContent.trim() === arguments[0]);
           if (b) b.click();
           return !!b;`,
          [name],
        ),
      { timeout: 5000, what: name },
    ).catch(() => false);
    if (pressed) await new Promise((r) => setTimeout(r, 600));
  }
}
