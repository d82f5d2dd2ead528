// The named pictures. Most are files of their own; the four drawn most often
// in small places travel inside the script as data URIs.

import allDone from '../assets/illustrations/all-done.webp?no-inline';
import browseIdeas from '../assets/illustrations/browse-ideas.webp?no-inline';
import cantStart from '../assets/illustrations/cant-start.webp?no-inline';
import favouritesEmpty from '../assets/illustrations/favourites-empty.webp?no-inline';
import firstLaunch from '../assets/illustrations/first-launch.webp?no-inline';
import focusLongBreak from '../assets/illustrations/focus-long-break.webp?no-inline';
import focusPaused from '../assets/illustrations/focus-paused.webp?no-inline';
import focusReady from '../assets/illustrations/focus-ready.webp?no-inline';
import focusRunning from '../assets/illustrations/focus-running.webp?no-inline';
import focusShortBreak from '../assets/illustrations/focus-short-break.webp?no-inline';
import iconBell from '../assets/illustrations/icon-bell.webp?no-inline';
import iconCoffee from '../assets/illustrations/icon-coffee.webp?no-inline';
import iconDroplet from '../assets/illustrations/icon-droplet.webp?no-inline';
import iconEye from '../assets/illustrations/icon-eye.webp?no-inline';
import iconFootprints from '../assets/illustrations/icon-footprints.webp?no-inline';
import iconHeart from '../assets/illustrations/icon-heart.webp?no-inline';
import iconLeaf from '../assets/illustrations/icon-leaf.webp?no-inline';
import iconPersonStanding from '../assets/illustrations/icon-person-standing.webp?no-inline';
import iconPhone from '../assets/illustrations/icon-phone.webp?no-inline';
import iconReceipt from '../assets/illustrations/icon-receipt.webp?inline';
import iconSparkles from '../assets/illustrations/icon-sparkles.webp?inline';
import iconTarget from '../assets/illustrations/icon-target.webp?no-inline';
import iconUtensils from '../assets/illustrations/icon-utensils.webp?no-inline';
import noneOn from '../assets/illustrations/none-on.webp?no-inline';
import nothingDone from '../assets/illustrations/nothing-done.webp?no-inline';
import nothingPlanned from '../assets/illustrations/nothing-planned.webp?no-inline';
import nothingScheduled from '../assets/illustrations/nothing-scheduled.webp?no-inline';
import searchEmpty from '../assets/illustrations/search-empty.webp?no-inline';
import statusMissed from '../assets/illustrations/status-missed.webp?no-inline';
import statusNoneDone from '../assets/illustrations/status-none-done.webp?inline';
import statusPaused from '../assets/illustrations/status-paused.webp?inline';
import statusQuiet from '../assets/illustrations/status-quiet.webp?no-inline';
import statusUseAgain from '../assets/illustrations/status-use-again.webp?no-inline';
import typeEmpty from '../assets/illustrations/type-empty.webp?no-inline';

const pictures: Readonly<Record<string, string>> = {
  'all-done': allDone,
  'browse-ideas': browseIdeas,
  'cant-start': cantStart,
  'favourites-empty': favouritesEmpty,
  'first-launch': firstLaunch,
  'focus-long-break': focusLongBreak,
  'focus-paused': focusPaused,
  'focus-ready': focusReady,
  'focus-running': focusRunning,
  'focus-short-break': focusShortBreak,
  'icon-bell': iconBell,
  'icon-coffee': iconCoffee,
  'icon-droplet': iconDroplet,
  'icon-eye': iconEye,
  'icon-footprints': iconFootprints,
  'icon-heart': iconHeart,
  'icon-leaf': iconLeaf,
  'icon-person-standing': iconPersonStanding,
  'icon-phone': iconPhone,
  'icon-receipt': iconReceipt,
  'icon-sparkles': iconSparkles,
  'icon-target': iconTarget,
  'icon-utensils': iconUtensils,
  'none-on': noneOn,
  'nothing-done': nothingDone,
  'nothing-planned': nothingPlanned,
  'nothing-scheduled': nothingScheduled,
  'search-empty': searchEmpty,
  'status-missed': statusMissed,
  'status-none-done': statusNoneDone,
  'status-paused': statusPaused,
  'status-quiet': statusQuiet,
  'status-use-again': statusUseAgain,
  'type-empty': typeEmpty,
};

export const pictureNames: readonly string[] = Object.keys(pictures);

/** The URL of a named picture, or undefined for a name we have no picture for. */
export function illustrationUrl(name: string): string | undefined {
  return Object.prototype.hasOwnProperty.call(pictures, name) ? pictures[name] : undefined;
}

/** The picture of an icon id; undefined for an empty id or an icon drawn only as a line. */
export function artIconUrl(id: string | null | undefined): string | undefined {
  if (!id) return undefined;
  return illustrationUrl('icon-' + id);
}
