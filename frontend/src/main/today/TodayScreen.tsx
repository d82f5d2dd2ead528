// The start screen: what is on today, what is on screen now or comes next,
// what is done, a quick focus or break, quick ideas and a tip.
import { Check, Coffee, Lightbulb, Repeat, Target } from 'lucide-react';
import { memo, useCallback, useEffect, useRef, useState } from 'react';
import { eventNames, ipcCommands, listenEvent, releaseEvent } from '../../lib/bridge';
import { readStored, writeStored } from '../../lib/storage';
import type { NotifySnapshot } from '../../lib/types';
import { formatClock, formatLongDate, formatMinutes, formatTime, greeting } from '../../vocabulary/format';
import { ArtIcon, CategoryIcon, Illustration } from '../../vocabulary/icons';
import { reminderIdeas } from '../shared/reminderInput';
import { useEditorOpener } from '../frame/editor';
import type { ScreenProps } from '../frame/nav';
import { useStore } from '../frame/store';
import { GradientBox, ProgressRing } from '../shared/controls';
import { quietUntil } from '../shared/quiet';
import { useFocusStaysNear } from '../shared/focus';
import { everyWhileVisible, useNow } from '../shared/time';
import { useOpenSupportPage } from '../shared/support';
import { PauseMenu } from '../shared/PauseMenu';
import { DayStrip } from './DayStrip';
import {
  DAY_MS,
  type SupportState,
  countLine,
  dayNumber,
  missedLine,
  nextReminder,
  nextTag,
  readSupport,
  showSupport,
  splitMeridiem,
  tipAt,
} from './logic';
import './today.css';

const PEEK_MS = 5000;
const SUPPORT_KEY = 'ivlora-support';

export function TodayScreen({ nav }: ScreenProps) {
  const { reminders, agenda, settings } = useStore();
  const nowMs = useNow(30_000);
  const now = new Date(nowMs);
  const next = nextReminder(reminders, nowMs / 1000)?.reminder;
  const anyOn = reminders.some((r) => r.enabled);

  return (
    <section className="screen-today" aria-labelledby="today-title">
      <header className="today-head">
        <h1 id="today-title" className="screen-title">
          <span className="today-greeting">{greeting(now)},</span> <span className="today-count">{countLine(reminders, agenda)}</span>
        </h1>
        <p className="screen-sub">{formatLongDate(now)}</p>
      </header>
      <TodayNotices nowMs={nowMs} />
      <SupportNudge nowMs={nowMs} welcomeShown={settings.welcomeShown} />
      <div className="today-grid">
        <DayCard nav={nav} anyOn={anyOn} nextId={next?.id ?? null} />
        <NextCard nowMs={nowMs} />
        <DoneCard />
        <FocusCard nav={nav} />
        <QuickAdd />
      </div>
      <TipCard nowMs={nowMs} />
    </section>
  );
}

function TodayNotices({ nowMs }: { nowMs: number }) {
  const { settings, agenda, run, refresh, updateSettings } = useStore();
  const missedKey = `pavix.notshown.${new Date(nowMs).toDateString()}` as const;
  const [closedDay, setClosedDay] = useState<string | null>(() => (readStored(missedKey) === '1' ? missedKey : null));
  const paused = settings.pausedUntil != null && settings.pausedUntil * 1000 > nowMs;
  const quietEnd = paused ? undefined : quietUntil(settings, new Date(nowMs));
  const missed = agenda.filter((i) => i.status === 'missed').length;
  const missedClosed = closedDay === missedKey || readStored(missedKey) === '1';
  const staysNear = useFocusStaysNear();

  const resume = async () => {
    const done = await run(ipcCommands.pause('resume'), 'Reminders are back on.');
    if (done !== undefined) void refresh();
  };
  const notices = [];
  if (paused) {
    notices.push(
      <div className="notice" key="paused" data-focus-item="notice">
        <ArtIcon name="status-paused" />
        <p className="notice-text">Taking a breather until {formatTime(settings.pausedUntil!)}. Reminders will wait.</p>
        <PauseMenu
          placement="below"
          trigger={({ open, toggle, menuId, ref }) => (
            <button ref={ref} type="button" className="button button-quiet" aria-haspopup="menu" aria-expanded={open} aria-controls={open ? menuId : undefined} onClick={toggle}>
              Change
            </button>
          )}
        />
        <button type="button" className="button" onClick={() => void resume()}>
          Resume
        </button>
      </div>,
    );
  } else if (quietEnd) {
    notices.push(
      <div className="notice" key="quiet" data-focus-item="notice">
        <ArtIcon name="status-quiet" />
        <p className="notice-text">Quiet hours until {formatClock(quietEnd)}. Repeating reminders rest; one-time ones wait.</p>
        <button type="button" className="button" onClick={() => void updateSettings({ quietEnabled: false })}>
          End Quiet Hours
        </button>
      </div>,
    );
  }
  if (missed > 0 && !missedClosed) {
    notices.push(
      <div className="notice" key="missed" data-focus-item="notice">
        <ArtIcon name="status-missed" />
        <p className="notice-text">{missedLine(missed)}</p>
        <button
          type="button"
          className="button"
          onClick={() => {
            writeStored(missedKey, '1');
            setClosedDay(missedKey);
          }}
        >
          Got It
        </button>
      </div>,
    );
  }
  return notices.length > 0 ? (
    <div className="notices" onFocus={staysNear}>
      {notices}
    </div>
  ) : null;
}

function SupportNudge({ nowMs, welcomeShown }: { nowMs: number; welcomeShown: boolean }) {
  const openSupportPage = useOpenSupportPage();
  const [state, setState] = useState<SupportState>(() => {
    const { state: s, fresh } = readSupport(readStored(SUPPORT_KEY), Date.now());
    if (fresh) writeStored(SUPPORT_KEY, JSON.stringify(s));
    return s;
  });
  const change = (patch: Partial<SupportState>) => {
    const { state: stored } = readSupport(readStored(SUPPORT_KEY), Date.now());
    const merged = { ...stored, ...state, ...patch };
    writeStored(SUPPORT_KEY, JSON.stringify(merged));
    setState(merged);
  };
  const staysNear = useFocusStaysNear();
  if (!showSupport(state, welcomeShown, nowMs)) return null;
  return (
    <div className="notice support-nudge" data-focus-item="notice" onFocus={staysNear}>
      <Coffee size={22} aria-hidden="true" />
      <p className="notice-text">Ivlora keeping you on track? Buy me a coffee to give it extra thrusters.</p>
      <button type="button" className="button button-quiet" onClick={() => change({ done: true })}>
        I Already Did
      </button>
      <button type="button" className="button button-quiet" onClick={() => change({ hideUntil: Date.now() + 60 * DAY_MS })}>
        Not Now
      </button>
      <button
        type="button"
        className="button button-primary"
        onClick={() => {
          change({ hideUntil: Date.now() + 180 * DAY_MS });
          openSupportPage();
        }}
      >
        Buy Me a Coffee
      </button>
    </div>
  );
}

// The cards that do not tell the time are drawn again only when their data
// changes, not on every turn of the screen's clock.
const DayCard = memo(function DayCard({ nav, anyOn, nextId }: ScreenProps & { anyOn: boolean; nextId: number | null }) {
  const { agenda } = useStore();
  const { open } = useEditorOpener();
  const n = agenda.length;
  return (
    <section className="today-card day-card" aria-labelledby="day-title">
      <header className="today-card-head">
        <div>
          <h2 id="day-title">Your day</h2>
          <p className="screen-sub">{n > 0 ? `${n} reminder${n === 1 ? '' : 's'} today · tap one to change it` : 'Nothing planned yet'}</p>
        </div>
        {n > 0 ? (
          <div className="today-card-actions">
            <button type="button" className="button button-quiet" onClick={() => open()}>
              Add Reminder
            </button>
            <button type="button" className="button button-quiet" onClick={() => nav.go('reminders')}>
              All Reminders
            </button>
          </div>
        ) : null}
      </header>
      {n === 0 ? (
        <div className="day-empty">
          <Illustration name={anyOn ? 'nothing-planned' : 'first-launch'} />
          <p>A clear day. Add a water break or a stretch to keep your energy up.</p>
          <div className="today-card-actions">
            <button type="button" className="button button-primary" onClick={() => open()}>
              Add Reminder
            </button>
            <button type="button" className="button" onClick={nav.openChooser}>
              Browse Ideas
            </button>
          </div>
        </div>
      ) : (
        <DayStrip agenda={agenda} nextId={nextId} />
      )}
    </section>
  );
});

function usePeek(): [NotifySnapshot | null, () => void] {
  const [peek, setPeek] = useState<NotifySnapshot | null>(null);
  const shown = useRef<string | null>(null);
  const poll = useCallback(() => {
    ipcCommands.notifyPeek().then((text) => {
      // Nearly every poll brings what is already shown, all day long: the
      // answer's text is compared with the last one before anything is
      // built from it, so such a poll parses, allocates and draws nothing.
      if (text === shown.current) return;
      let snap: NotifySnapshot | null;
      try {
        snap = JSON.parse(text) as NotifySnapshot | null;
      } catch {
        return;
      }
      shown.current = text;
      if (snap) setPeek(snap);
    }, () => {});
  }, []);
  useEffect(() => {
    poll();
    const stop = everyWhileVisible(PEEK_MS, poll);
    const sub = listenEvent(eventNames.dataChanged, poll);
    return () => {
      stop();
      releaseEvent(sub);
    };
  }, [poll]);
  return [peek, poll];
}

function NextCard({ nowMs }: { nowMs: number }) {
  const { reminders, agenda, settings, run, colorOf, categoryById } = useStore();
  const { open } = useEditorOpener();
  const [peek, poll] = usePeek();
  const card = peek?.item ?? null;
  const coming = nextReminder(reminders, nowMs / 1000);

  if (card) {
    const known = reminders.find((r) => r.id === card.reminderId);
    const count = peek?.items.length ?? 1;
    const act = async (action: string, text: string) => {
      await run(ipcCommands.notifyAction(card.key, action), text);
      poll();
    };
    return (
      <GradientBox as="section" gradientId={known ? colorOf(known) : card.gradientId} className="today-card next-card is-live" label="On your screen now">
        <p className="next-tag">
          <span className="live-dot" aria-hidden="true" /> On your screen now{count > 1 ? ` · newest of ${count}` : ''}
        </p>
        <h2 className="next-title" dir="auto">{card.title}</h2>
        {card.body ? <p className="next-body" dir="auto">{card.body}</p> : null}
        <div className="next-actions">
          <button type="button" className="next-button is-primary" onClick={() => void act(card.primary?.action ?? 'done', 'Nicely done.')}>
            <Check size={16} aria-hidden="true" />
            {card.primary?.label ?? 'Done'}
          </button>
          {card.canSnooze ? (
            <button type="button" className="next-button" onClick={() => void act('snooze', `Snoozed for ${card.snoozeMinutes} minutes.`)}>
              Snooze {card.snoozeMinutes}m
            </button>
          ) : null}
          {card.canDismiss ? (
            <button type="button" className="next-button" onClick={() => void act('dismiss', 'Skipped this time.')}>
              Skip
            </button>
          ) : null}
        </div>
      </GradientBox>
    );
  }

  if (!coming) {
    const allDone = agenda.length > 0 && !agenda.some((i) => i.status === 'upcoming');
    return (
      <section className="today-card next-card next-empty" aria-label="Up next">
        <p className="next-tag">Up next</p>
        <Illustration name={allDone ? 'all-done' : 'nothing-scheduled'} />
        <h2 className="next-title" dir="auto">{allDone ? 'All done for today' : 'Nothing scheduled'}</h2>
        <p className="screen-sub">{allDone ? 'Every reminder today is taken care of. Lovely work.' : 'Enjoy the quiet, or add something worth remembering.'}</p>
        <button type="button" className="button button-primary" onClick={() => open()}>
          New Reminder
        </button>
      </section>
    );
  }

  const { reminder: next, at } = coming;
  const time = splitMeridiem(formatTime(at));
  const tag = nextTag(next, at, settings.pausedUntil, nowMs);
  return (
    <GradientBox as="section" gradientId={colorOf(next)} className="today-card next-card" label="Up next">
      <div className="next-top">
        <span className="next-pic">
          <CategoryIcon name={next.icon || categoryById(next.categoryId)?.icon} art size={34} />
        </span>
        <p className="next-tag">{tag}</p>
      </div>
      <p className="next-time">
        {time.time}
        {time.marker ? <small>{time.marker}</small> : null}
      </p>
      <h2 className="next-title" dir="auto">{next.title}</h2>
      {next.recurrenceType === 'interval' ? (
        <p className="next-body" dir="auto">
          <Repeat size={13} aria-hidden="true" /> Repeats every {formatMinutes(next.intervalMinutes || 60)}
        </p>
      ) : null}
      <div className="next-actions">
        <button type="button" className="next-button" onClick={() => void run(ipcCommands.previewReminder(next.id), "Here's how it will look.")}>
          Preview
        </button>
        <button type="button" className="next-button" onClick={() => open({ reminder: next })}>
          Edit
        </button>
      </div>
    </GradientBox>
  );
}

const DoneCard = memo(function DoneCard() {
  const { stats } = useStore();
  const done = stats?.todayDone ?? 0;
  const total = stats?.todayTotal ?? 0;
  const line = done === 0 ? 'Your first tick is the best one.' : done >= total && total > 0 ? 'Everything done. Lovely.' : 'Nice pace, keep going.';
  return (
    <section className="today-card done-card" aria-labelledby="done-title">
      <ProgressRing value={total > 0 ? done / total : 0} size={84} stroke={9} label={`${done} of ${total} done today`}>
        {done === 0 ? <ArtIcon name="status-none-done" size={40} /> : <span className="done-count">{done}</span>}
      </ProgressRing>
      <div className="done-text">
        <h2 id="done-title">Done today</h2>
        <p className="done-figures">
          <strong>{done}</strong> <span>of {total}</span>
        </p>
        <p className="screen-sub">{line}</p>
      </div>
    </section>
  );
});

const FocusCard = memo(function FocusCard({ nav }: ScreenProps) {
  const { settings, run } = useStore();
  const start = async (phase: 'focus' | 'short_break') => {
    const text = phase === 'focus' ? `Focus for ${settings.focusMinutes} minutes. You've got this.` : 'Break time. Stretch a little.';
    const done = await run(ipcCommands.focusStart(phase), text);
    if (done !== undefined) nav.go('focus');
  };
  return (
    <section className="today-card focus-card" aria-labelledby="focus-title">
      <h2 id="focus-title">Need a reset?</h2>
      <p className="screen-sub">Focus or take five</p>
      <div className="today-card-actions">
        <button type="button" className="button button-primary" onClick={() => void start('focus')}>
          <Target size={16} aria-hidden="true" />
          {`Focus ${settings.focusMinutes}m`}
        </button>
        <button type="button" className="button" onClick={() => void start('short_break')}>
          <Coffee size={16} aria-hidden="true" />
          {`Break ${settings.shortBreakMinutes}m`}
        </button>
      </div>
    </section>
  );
});

const QuickAdd = memo(function QuickAdd() {
  const { open } = useEditorOpener();
  return (
    <section className="today-card quick-card" aria-labelledby="quick-title">
      <h2 id="quick-title">Quick add</h2>
      <div className="chip-row">
        {reminderIdeas.slice(0, 4).map((idea) => (
          <GradientBox key={idea.title} as="span" gradientId={idea.colour} className="quick-chip-wrap">
            <button type="button" className="chip idea-chip" onClick={() => open({ template: idea })}>
              <CategoryIcon name={idea.icon} art size={18} />
              <span className="chip-text">{idea.short}</span>
            </button>
          </GradientBox>
        ))}
      </div>
    </section>
  );
});

function TipCard({ nowMs }: { nowMs: number }) {
  const [index, setIndex] = useState(() => dayNumber(new Date(nowMs)));
  return (
    <section className="today-card tip-card" aria-label="Tip of the day">
      <Lightbulb size={20} aria-hidden="true" />
      <div className="tip-text">
        <strong>Tip</strong>
        <p>{tipAt(index)}</p>
      </div>
      <button type="button" className="button button-quiet" onClick={() => setIndex((i) => i + 1)}>
        Next Tip
      </button>
    </section>
  );
}

