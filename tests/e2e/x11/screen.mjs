// What a person sees of the program on a test's own X server, for the tests
// that run it without a driver (the packaged program, the real panels): its
// main window, spots of a colour in a picture, the rows of a popup menu, and
// the pointer's clicks.
import { findWindow, probe, windowInfo, xdotool } from './desktop.mjs';
import { waitFor } from '../harness.mjs';

// The program's main window (titled "Ivlora", 1120 x 740) while it is on
// screen, or null.
export function mainWindow(home, pid) {
  let ids = [];
  try {
    ids = probe(home, 'find', String(pid), 'Ivlora').split('\n').filter(Boolean);
  } catch {
    return null;
  }
  for (const id of ids) {
    try {
      const w = windowInfo(home, id);
      if (w.mapped && w.width === 1120 && w.height === 740) return { id, ...w };
    } catch {
      // gone meanwhile
    }
  }
  return null;
}

export const waitForMainWindow = (home, pid, what = 'the main window', timeout = 30000) =>
  waitFor(() => mainWindow(home, pid), { what, timeout });

// Closes the main window as its user does, with Ctrl+W in it, until it is
// off the screen (a key press may reach the window before its page listens).
export async function closeMainWindow(home, pid) {
  await waitFor(
    () => {
      const w = mainWindow(home, pid);
      if (!w) return true;
      xdotool(home, 'windowactivate', w.id);
      xdotool(home, 'key', '--clearmodifiers', 'ctrl+w');
      return false;
    },
    { what: 'the main window to close', timeout: 20000, interval: 1000 },
  );
}

// The program's other top-level window titled `title` (the card window
// "Ivlora reminder", ...) once it is on screen.
export async function shownWindow(home, pid, title) {
  const id = await findWindow(home, pid, title);
  return waitFor(
    () => {
      const w = windowInfo(home, id);
      return w.mapped && { id, ...w };
    },
    { what: `"${title}" on screen` },
  );
}

export function click(home, x, y, button = '1') {
  xdotool(home, 'mousemove', String(Math.round(x)), String(Math.round(y)), 'click', button);
}

// The pixels of `img` inside `box` whose colour `match(r, g, b)` accepts:
// how many, and their centre.
export function spot(img, match, box = { x: 0, y: 0, width: img.width, height: img.height }) {
  let count = 0;
  let sx = 0;
  let sy = 0;
  const right = Math.min(img.width, box.x + box.width);
  const bottom = Math.min(img.height, box.y + box.height);
  for (let y = Math.max(0, box.y); y < bottom; y++) {
    for (let x = Math.max(0, box.x); x < right; x++) {
      const o = (y * img.width + x) * 4;
      if (match(img.data[o], img.data[o + 1], img.data[o + 2])) {
        count++;
        sx += x;
        sy += y;
      }
    }
  }
  return { count, x: count ? sx / count : NaN, y: count ? sy / count : NaN };
}

// The tray icon's line colour, the accent blue (96, 165, 250), also where
// the host scales the picture down and blends its edges.
export const trayBlue = (r, g, b) => Math.abs(r - 96) < 40 && Math.abs(g - 165) < 40 && b > 220 && b > r + 80;

// The violet of the brand mark in the main window's top bar, also under the
// shade a dialog casts over the page.
export const brandViolet = (r, g, b) => b > r + 50 && b > g + 70 && r > g;

// How many different colours the picture holds: a window whose page has
// not painted shows one or two.
export function colourCount(img) {
  const seen = new Set();
  for (let o = 0; o < img.data.length; o += 4) {
    seen.add((img.data[o] << 16) | (img.data[o + 1] << 8) | img.data[o + 2]);
  }
  return seen.size;
}

// The rows of a popup menu's picture from the top: an entry for each band of
// text (with `top`, `bottom` and `arrow`, whether it ends in a submenu's
// arrow) and 'separator' for each line drawn across the menu.
export function menuRows(img) {
  const at = (x, y) => {
    const o = (y * img.width + x) * 4;
    return [img.data[o], img.data[o + 1], img.data[o + 2]];
  };
  // The menu's ground: the colour of a point inside its margin.
  const ground = at(Math.floor(img.width / 2), 3);
  const lum = ([r, g, b]) => (r + g + b) / 3;
  const differs = (c, by) => Math.abs(c[0] - ground[0]) + Math.abs(c[1] - ground[1]) + Math.abs(c[2] - ground[2]) > by;
  const rows = [];
  let band = null;
  let gap = 0;
  // The outer frame's rows are left out.
  for (let y = 3; y < img.height - 3; y++) {
    let ink = 0;
    let line = 0;
    let arrow = false;
    for (let x = 3; x < img.width - 3; x++) {
      const c = at(x, y);
      if (Math.abs(lum(c) - lum(ground)) > 60) {
        ink++;
        if (x > img.width - 18) arrow = true;
      }
      if (differs(c, 6)) line++;
    }
    if (ink === 0 && line > (img.width - 6) * 0.8) {
      if (band) rows.push(band);
      band = null;
      if (rows.at(-1) !== 'separator') rows.push('separator');
      continue;
    }
    if (ink > 0) {
      if (band && gap <= 3) {
        band.bottom = y;
        band.arrow ||= arrow;
      } else {
        if (band) rows.push(band);
        band = { top: y, bottom: y, arrow };
      }
      gap = 0;
    } else {
      gap++;
    }
  }
  if (band) rows.push(band);
  return rows;
}

// The menu's shape as text: "item" for an entry ("item>" for one with a
// submenu), "-" for a separator.
export const menuShape = (rows) => rows.map((r) => (r === 'separator' ? '-' : r.arrow ? 'item>' : 'item'));
