// The editor's draft and every change the form makes to it, as a reducer
// that needs no React: the settings, categories and the time come in with
// each action.
import { normalizeGradient } from '../../lib/gradients';
import type { Category, RecurrenceType, Reminder, ReminderInput } from '../../lib/types';
import {
  type ScheduleSettings,
  anotherTime,
  defaultStartTime,
  estimateNextFire,
  moveOutOfQuiet,
  quietTimes,
  startForTime,
} from '../shared/firing';
import { clockMinutes } from '../shared/clock';
import { type ReminderIdea, reminderToInput } from '../shared/reminderInput';

/** Pictures offered to reminders of the type named "Custom". */
export const pictureChoices: ReadonlyArray<{ icon: string; title: string }> = [
  { icon: 'sparkles', title: 'Custom' },
  { icon: 'droplet', title: 'Water' },
  { icon: 'person-standing', title: 'Stretch' },
  { icon: 'eye', title: 'Eye break' },
  { icon: 'utensils', title: 'Lunch' },
  { icon: 'phone', title: 'Call' },
  { icon: 'target', title: 'Plan' },
  { icon: 'footprints', title: 'Walk' },
  { icon: 'receipt', title: 'Bill' },
  { icon: 'heart', title: 'Personal' },
  { icon: 'leaf', title: 'Mental wellness' },
  { icon: 'coffee', title: 'Break' },
  { icon: 'bell', title: 'Bell' },
];

export const CUSTOM_TYPE = 'Custom';
export const MAX_TIMES = 12;
const WEEKDAYS = [0, 1, 2, 3, 4];

export interface DraftState {
  draft: ReminderInput;
  colourByHand: boolean;
  idea: string | null;
  /** The draft and colour flag from before the first idea, for "Remove this idea". */
  beforeIdea: { draft: ReminderInput; colourByHand: boolean } | null;
  saving: boolean;
  error: string | null;
}

export interface DraftContext {
  settings: ScheduleSettings;
  categories: readonly Category[];
  now: Date;
}

export interface OpenArgs {
  reminder?: Reminder;
  reuse?: boolean;
  template?: ReminderIdea;
  categoryId?: number | null;
}

function startType(categories: readonly Category[], id: number | null | undefined): Category | undefined {
  return (
    categories.find((c) => c.id === id) ??
    categories.find((c) => c.name === CUSTOM_TYPE) ??
    categories[0]
  );
}

export function initDraft(args: OpenArgs, ctx: DraftContext): DraftState {
  const base = { idea: null, beforeIdea: null, saving: false, error: null };
  if (args.reminder) {
    let draft = reminderToInput(args.reminder);
    if (args.reuse) {
      const start = defaultStartTime(ctx.settings, ctx.now);
      draft = { ...draft, recurrenceType: 'once', scheduledDate: start.date, scheduledTimes: [start.time], enabled: true };
    }
    return { ...base, draft, colourByHand: true };
  }
  const type = startType(ctx.categories, args.categoryId);
  const draft: ReminderInput = {
    id: null,
    title: '',
    description: '',
    categoryId: type?.id ?? null,
    recurrenceType: 'daily',
    scheduledDate: null,
    scheduledTimes: [defaultStartTime(ctx.settings, ctx.now).time],
    recurrenceDays: [...WEEKDAYS],
    intervalMinutes: 60,
    windowStart: null,
    windowEnd: null,
    gradientId: type ? normalizeGradient(type.gradientId) : 'lilac',
    enabled: true,
    snoozeDuration: null,
    icon: null,
    ringInQuiet: false,
  };
  const state: DraftState = { ...base, draft, colourByHand: false };
  return args.template ? reduceDraft(state, { type: 'idea', idea: args.template }, ctx) : state;
}

export type DraftAction =
  | { type: 'set'; patch: Partial<ReminderInput> }
  | { type: 'repeat'; repeat: RecurrenceType }
  | { type: 'category'; id: number }
  | { type: 'colour'; gradientId: string }
  | { type: 'idea'; idea: ReminderIdea }
  | { type: 'time'; index: number; value: string }
  | { type: 'addTime' }
  | { type: 'removeTime'; index: number }
  | { type: 'workingOnly'; on: boolean }
  | { type: 'window'; edge: 'start' | 'end'; value: string }
  | { type: 'windowDays'; days: number[] }
  | { type: 'moveOutOfQuiet' }
  | { type: 'saving'; saving: boolean }
  | { type: 'error'; error: string | null };

function applyIdea(state: DraftState, idea: ReminderIdea, ctx: DraftContext): DraftState {
  const d = state.draft;
  const type = ctx.categories.find((c) => c.name === idea.typeName);
  const times = idea.times ? [...idea.times] : [defaultStartTime(ctx.settings, ctx.now).time];
  let draft: ReminderInput = {
    ...d,
    title: idea.title,
    description: idea.note,
    categoryId: type ? type.id : d.categoryId,
    gradientId: idea.colour,
    icon: idea.icon,
    recurrenceType: idea.repeat,
    scheduledTimes: times,
    recurrenceDays: idea.days ? [...idea.days] : idea.repeat === 'interval' ? [] : [...WEEKDAYS],
    intervalMinutes: idea.interval ?? 60,
    scheduledDate: null,
    windowStart: null,
    windowEnd: null,
  };
  if (idea.repeat === 'once') {
    const start = startForTime(times[0], ctx.settings, ctx.now);
    draft = { ...draft, scheduledDate: start.date, scheduledTimes: [start.time] };
  }
  return {
    ...state,
    draft,
    colourByHand: true,
    idea: idea.title,
    beforeIdea: state.beforeIdea ?? { draft: d, colourByHand: state.colourByHand },
  };
}

function changeRepeat(d: ReminderInput, repeat: RecurrenceType, ctx: DraftContext): ReminderInput {
  const from = d.recurrenceType;
  let next: ReminderInput = { ...d, recurrenceType: repeat };
  if (repeat === 'once') {
    const keeps = d.scheduledDate && estimateNextFire({ ...d, recurrenceType: 'once' }, ctx.settings, ctx.now);
    if (!keeps) {
      const first = d.scheduledTimes.find((t) => t);
      const start = first ? startForTime(first, ctx.settings, ctx.now) : defaultStartTime(ctx.settings, ctx.now);
      next = { ...next, scheduledDate: start.date, scheduledTimes: [start.time] };
    }
  } else if (from === 'once') {
    next.scheduledDate = null;
  }
  if (repeat === 'weekly' && next.recurrenceDays.length === 0) next.recurrenceDays = [...WEEKDAYS];
  if (repeat === 'interval') {
    next.recurrenceDays = [];
    next.intervalMinutes = next.intervalMinutes || 60;
  } else if (next.scheduledTimes.length === 0) {
    next.scheduledTimes = [defaultStartTime(ctx.settings, ctx.now).time];
  }
  return next;
}

export function reduceDraft(state: DraftState, action: DraftAction, ctx: DraftContext): DraftState {
  const d = state.draft;
  const withDraft = (draft: ReminderInput): DraftState => ({ ...state, draft, error: null });
  switch (action.type) {
    case 'set':
      return withDraft({ ...d, ...action.patch });
    case 'repeat':
      return withDraft(changeRepeat(d, action.repeat, ctx));
    case 'category': {
      const type = ctx.categories.find((c) => c.id === action.id);
      if (!type) return state;
      return withDraft({
        ...d,
        categoryId: type.id,
        icon: type.name === CUSTOM_TYPE ? d.icon : null,
        gradientId: state.colourByHand ? d.gradientId : normalizeGradient(type.gradientId),
      });
    }
    case 'colour':
      return { ...withDraft({ ...d, gradientId: action.gradientId }), colourByHand: true };
    case 'idea':
      if (state.idea === action.idea.title && state.beforeIdea) {
        return { ...state, ...state.beforeIdea, idea: null, beforeIdea: null, error: null };
      }
      return { ...applyIdea(state, action.idea, ctx), error: null };
    case 'time': {
      const times = [...d.scheduledTimes];
      times[action.index] = action.value;
      return withDraft({ ...d, scheduledTimes: times });
    }
    case 'addTime':
      if (d.scheduledTimes.length >= MAX_TIMES) return state;
      return withDraft({ ...d, scheduledTimes: [...d.scheduledTimes, anotherTime(d.scheduledTimes)] });
    case 'removeTime':
      if (d.scheduledTimes.length <= 1) return state;
      return withDraft({ ...d, scheduledTimes: d.scheduledTimes.filter((_, i) => i !== action.index) });
    case 'workingOnly':
      return withDraft(
        action.on
          ? { ...d, windowStart: null, windowEnd: null, recurrenceDays: [] }
          : {
              ...d,
              windowStart: ctx.settings.workingStart,
              windowEnd: ctx.settings.workingEnd,
              recurrenceDays: [...ctx.settings.workingDays],
            },
      );
    case 'window':
      // A time field being cleared or half typed says "" (or worse): the
      // window keeps its last whole time, as an empty window would mean
      // working hours and flip the reminder into that mode.
      if (clockMinutes(action.value) === null) return state;
      return withDraft(action.edge === 'start' ? { ...d, windowStart: action.value } : { ...d, windowEnd: action.value });
    case 'windowDays':
      return withDraft({ ...d, recurrenceDays: action.days.length === 7 ? [] : action.days });
    case 'moveOutOfQuiet':
      return withDraft(moveOutOfQuiet(d, ctx.settings));
    case 'saving':
      return { ...state, saving: action.saving };
    case 'error':
      return { ...state, error: action.error };
  }
}


/** What goes to the back end: no times for interval reminders, and quiet ringing only where it matters. */
export function draftToSave(d: ReminderInput, s: ScheduleSettings): ReminderInput {
  const quiet = quietTimes(d, s).length > 0;
  return {
    ...d,
    scheduledTimes: d.recurrenceType === 'interval' ? [] : d.scheduledTimes,
    ringInQuiet: quiet && d.ringInQuiet,
  };
}
