// Letters from Ivlora: the welcome on a first launch and a note at each
// milestone of days together, announced by an envelope under the brand mark.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { eventNames, ipcCommands } from '../../lib/bridge';
import type { JourneyReply } from '../../lib/types';
import { useBackendValue } from '../../lib/useBackendValue';
import { useStore } from '../frame/store';
import { dateFromKey } from '../shared/dates';
import { Modal } from '../shared/Modal';
import { BrandMark, EnvelopeArt } from './art';
import { closeLetterMotion, envelopeFlightIn, letterOpenMotion, type Point } from './letterMotion';
import { milestoneWords } from './milestones';

export const JOURNEY_PERIOD_MS = 3_600_000;
const LETTER_TITLE = 'A message from Ivlora';

/** A journey that could not be read counts as no journey. */
const readJourney = () => ipcCommands.journey().catch(() => null);

export function LetterHost() {
  const { settings, reminders, updateSettings } = useStore();
  const { value: journey, read } = useBackendValue<JourneyReply | null>(readJourney, [eventNames.dataChanged]);
  const [open, setOpen] = useState<{ journey: JourneyReply; days: number; from: Point | null } | null>(null);
  const envelopeRef = useRef<HTMLButtonElement>(null);
  // A closed welcome stays closed even when saving that fails; the next
  // start greets again.
  const [welcomeClosed, setWelcomeClosed] = useState(false);

  // Read again when a letter was opened, when the lists were reloaded, and
  // every hour (a milestone can arrive while the window stays open).
  const firstRun = useRef(true);
  useEffect(() => {
    if (firstRun.current) {
      firstRun.current = false;
      return;
    }
    read();
  }, [settings.lastLetter, reminders, read]);
  useEffect(() => {
    const timer = setInterval(() => read(), JOURNEY_PERIOD_MS);
    return () => clearInterval(timer);
  }, [read]);

  const letter = journey?.letter ?? null;
  const showEnvelope = settings.welcomeShown && letter != null && open === null && settings.usageChoice !== 'unset';

  useEffect(() => {
    if (showEnvelope && envelopeRef.current) return envelopeFlightIn(envelopeRef.current);
  }, [showEnvelope, letter]);

  const openLetter = useCallback(() => {
    if (!journey) return;
    const days = journey.letter ?? journey.daysTogether;
    const rect = envelopeRef.current?.getBoundingClientRect();
    const from = rect ? { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 } : null;
    setOpen({ journey, days, from });
    void updateSettings({ lastLetter: days });
  }, [journey, updateSettings]);

  // The letters are dialogs of the whole window, not of the band they are
  // opened from.
  if (!settings.welcomeShown) {
    if (welcomeClosed) return null;
    const close = () => {
      setWelcomeClosed(true);
      void updateSettings({ welcomeShown: true });
    };
    return createPortal(<WelcomeLetter onClose={close} />, document.body);
  }
  return (
    <>
      {showEnvelope ? (
        <button
          ref={envelopeRef}
          type="button"
          className="envelope"
          aria-label="A message from Ivlora. Open the letter."
          title={LETTER_TITLE}
          onClick={openLetter}
        >
          <EnvelopeArt />
          <span className="envelope-dot" aria-hidden="true" />
        </button>
      ) : null}
      {open
        ? createPortal(
            <MilestoneLetter journey={open.journey} days={open.days} from={open.from} onClose={() => setOpen(null)} />,
            document.body,
          )
        : null}
    </>
  );
}

/** Closing a letter folds it and sends it home; it runs once however it is asked. */
function useLetterClose(onClose: () => void) {
  const closing = useRef(false);
  return useCallback(() => {
    if (closing.current) return;
    closing.current = true;
    closeLetterMotion(onClose);
  }, [onClose]);
}

/** A letter's dialog; every way of closing it runs the close motion once. */
function LetterModal({ button, onClose, children }: { button: string; onClose: () => void; children: ReactNode }) {
  const close = useLetterClose(onClose);
  return (
    <Modal
      title={LETTER_TITLE}
      width={460}
      className="letter"
      onClose={close}
      footer={
        <button type="button" className="button button-primary" onClick={close}>
          {button}
        </button>
      }
    >
      <div className="letter-paper">{children}</div>
    </Modal>
  );
}

export function WelcomeLetter({ onClose }: { onClose: () => void }) {
  return (
    <LetterModal button="Let's Begin" onClose={onClose}>
      <BrandMark size={64} />
      <p className="letter-kicker">Welcome</p>
      <h3 className="letter-headline">Hi, I'm Ivlora</h3>
      <p className="letter-note">
        I'm here to help you look after yourself while you work. I'll stay quietly in the background and tap you on
        the shoulder when it matters.
      </p>
      <ul className="letter-points">
        <li>
          <strong>Gentle reminders</strong>
          <span>Water, stretches, breaks and the little things you'd rather not forget.</span>
        </li>
        <li>
          <strong>Focus when you need it</strong>
          <span>A timer that stays on top of every app, with breaks built in.</span>
        </li>
        <li>
          <strong>Letters along the way</strong>
          <span>Every so often I'll leave you a note like this one. Watch for the envelope under my logo.</span>
        </li>
      </ul>
      <p className="letter-signature">
        Glad you're here,
        <br />
        <span className="letter-name">Ivlora</span>
      </p>
    </LetterModal>
  );
}

/** The first day as "18 December 2026", in the user's locale. */
export function firstDayText(key: string): string {
  const d = dateFromKey(key);
  d.setHours(12);
  return d.toLocaleDateString(undefined, { day: 'numeric', month: 'long', year: 'numeric' });
}

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

export interface MilestoneLetterProps {
  journey: JourneyReply;
  days: number;
  /** The envelope's centre, where the letter grows from. */
  from?: Point | null;
  onClose: () => void;
}

export function MilestoneLetter({ journey, days, from = null, onClose }: MilestoneLetterProps) {
  const { headline, note } = milestoneWords(days, journey.remindersDone);
  const first = firstDayText(journey.firstDay);
  const n = (x: number) => x.toLocaleString();
  const hasFigures = journey.remindersDone + journey.focusMinutes > 0;

  useEffect(() => {
    if (from) return letterOpenMotion(from);
  }, [from]);

  let since = `Since ${first}`;
  since += journey.topReminder
    ? `. Your favourite: “${journey.topReminder}”, done ${n(journey.topReminderCount)} ${plural(journey.topReminderCount, 'time', 'times')}.`
    : '.';
  if (journey.focusSessions > 0) {
    since += ` ${n(journey.focusSessions)} ${plural(journey.focusSessions, 'focus session', 'focus sessions')} finished.`;
  }

  return (
    <LetterModal button="Thanks, Ivlora" onClose={onClose}>
      <BrandMark size={64} />
      <p className="letter-kicker">Day {n(days)} with Ivlora</p>
      <h3 className="letter-headline">{headline}</h3>
      <p className="letter-note">{note}</p>
      {hasFigures ? (
        <>
          <ul className="letter-figures" aria-label={`What you've done since ${first}`}>
            <li>
              <strong>{n(journey.remindersDone)}</strong>
              <span>{plural(journey.remindersDone, 'reminder done', 'reminders done')}</span>
            </li>
            <li>
              <strong>{n(journey.daysShowedUp)}</strong>
              <span>{plural(journey.daysShowedUp, 'day you showed up', 'days you showed up')}</span>
            </li>
            <li>
              <strong>{n(journey.bestStreak)}</strong>
              <span>days in a row, at best</span>
            </li>
            <li>
              <strong>{n(journey.focusMinutes)}</strong>
              <span>minutes of focus</span>
            </li>
          </ul>
          <p className="letter-small">{since}</p>
        </>
      ) : (
        <p className="letter-small">Together since {first}. Your first tick will show up here next time.</p>
      )}
      <p className="letter-signature">
        Thank you for the time together,
        <br />
        <span className="letter-name">Ivlora</span>
      </p>
    </LetterModal>
  );
}
