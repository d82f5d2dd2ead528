// The six stops of the guided tour. Targets are CSS selectors of the screens'
// own elements (the end-to-end tour journey checks each one is found).
import type { Route } from '../frame/nav';

export interface TourStep {
  route: Route;
  target: string;
  title: string;
  body: string;
  tip?: string;
}

const CTRL = 'Ctrl+';
const SYSTEM_TRAY = 'system tray';

export const tourSteps: readonly TourStep[] = [
  {
    route: 'today',
    target: '.day-card',
    title: 'Your day, in one row',
    body: 'Every reminder due today, in order. Tap one to mark it done, snooze it or skip it.',
    tip: 'Drag the row, or use the arrows, to see the rest of the day.',
  },
  {
    route: 'today',
    target: '.new-button',
    title: 'Add a reminder',
    body: 'Pick a time, how often it repeats and a colour. Or start from a ready-made one like water or stretch.',
    tip: `Shortcut: ${CTRL}N from anywhere.`,
  },
  {
    route: 'reminders',
    target: '.rem-tools',
    title: 'All your reminders',
    body: "See them as a calendar or a list, and search. Switch one off to let it rest. It isn't deleted.",
    tip: `Search with ${CTRL}F.`,
  },
  {
    route: 'focus',
    target: '.focus-controls',
    title: 'Focus, then a real break',
    body: 'Press Start for a stretch of deep work. When it ends, Ivlora nudges you to take a break.',
  },
  {
    route: 'progress',
    target: '.progress-stats',
    title: 'Watch your streak grow',
    body: 'What you finished, your streak and your focus time. All of it stays on this computer.',
  },
  {
    route: 'today',
    target: '.nav-icon',
    title: 'Settings, and keeping it running',
    body: `Choose where reminders appear and set quiet hours. Closing the window keeps Ivlora running from the ${SYSTEM_TRAY}, so you never miss one.`,
    tip: 'To stop it completely, use Quit Ivlora in Settings. Replay this tour there any time.',
  },
];
