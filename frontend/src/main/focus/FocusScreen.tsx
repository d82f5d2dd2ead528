// The Focus screen: the back end's timer as a large ring with its controls,
// the cycle, today's focus time, and the focus settings beside it.
import { Coffee, RotateCcw, Target, TreePalm } from 'lucide-react';
import { useRef, useState } from 'react';
import { errorText, eventNames, ipcCommands } from '../../lib/bridge';
import { PauseIcon, PlayIcon } from '../../play/play';
import { useBackendValue } from '../../lib/useBackendValue';
import { formatCountdown } from '../../vocabulary/format';
import { FocusArt } from '../../vocabulary/icons';
import type { FocusState } from '../../lib/types';
import type { ScreenProps } from '../frame/nav';
import { useStore } from '../frame/store';
import { ProgressRing, Segmented } from '../shared/controls';
import { useNow } from '../shared/time';
import { FocusDndCard, SessionLengthsCard, TimerDisplayCard } from './FocusCards';
import {
  customMinutes,
  cycleOf,
  focusArtName,
  focusTotals,
  headline,
  nextChoice,
  phaseTexts,
  plannedMinutes,
  progressOf,
  remainingMs,
  sentences,
  shownPhase,
  type ChosenPhase,
} from './focusMath';
import './focus.css';

const focusEvents = [eventNames.focusChanged];

export function FocusScreen(_props: ScreenProps) {
  const { settings, stats, toast } = useStore();
  const [chosen, setChosen] = useState<ChosenPhase>('focus');
  // Whenever the timer falls idle or its next phase changes, the next start offers that phase.
  const lastIdle = useRef<string | null>(null);
  const { value: state, read } = useBackendValue(ipcCommands.focusGet, focusEvents, {
    onAccept: (next) => {
      if (!next) return;
      const key = next.phase === 'idle' ? next.nextPhase : null;
      if (key !== null && key !== lastIdle.current) setChosen(nextChoice(next));
      lastIdle.current = key;
    },
  });
  const [field, setField] = useState('');
  const now = useNow(250);

  if (!state) return null;

  const idle = state.phase === 'idle';
  const phase = shownPhase(state, chosen);
  const texts = phaseTexts[phase];
  const remaining = remainingMs(state, chosen, field, settings, now);
  const progress = progressOf(state, remaining);
  const cycle = cycleOf(state, settings.longBreakEvery);
  const totals = focusTotals(stats);
  const countdown = formatCountdown(remaining);

  // Every command answers the timer; a failing one says why in an error toast
  // and leaves the screen as last read.
  const act = (request: () => Promise<FocusState>) =>
    void read(() =>
      request().catch((err: unknown) => {
        toast(errorText(err), 'error');
        throw err;
      }),
    );

  const start = () => act(() => ipcCommands.focusStart(chosen, customMinutes(field)));

  return (
    <div className="focus-screen">
      <h1 className="screen-heading">
        <span className="screen-heading-muted">Focus</span>
        <span>{headline(state, texts.tone)}</span>
      </h1>

      <section className={`focus-stage focus-tone-${texts.tone}`} aria-label="Focus timer">
        <div className="focus-stage-ring">
          <ProgressRing
            value={progress}
            size={260}
            stroke={14}
            label={`${texts.label}: ${countdown} left`}
          >
            <div className="focus-ring-inner">
              <FocusArt name={focusArtName(state)} />
              <div className="focus-countdown" aria-hidden="true">
                {countdown}
              </div>
              <p className="focus-line">
                {sentences(texts.line).map((s) => (
                  <span key={s}>{s}</span>
                ))}
              </p>
            </div>
          </ProgressRing>
        </div>

        <div className="focus-stage-side">
          <div className="focus-top">
            {idle ? (
              <Segmented<ChosenPhase>
                label="Session type"
                value={chosen}
                onChange={(v) => {
                  setChosen(v);
                  setField('');
                }}
                options={[
                  { value: 'focus', label: `Focus ${settings.focusMinutes}`, icon: <Target size={15} aria-hidden="true" /> },
                  { value: 'short_break', label: `Short ${settings.shortBreakMinutes}`, icon: <Coffee size={15} aria-hidden="true" /> },
                  { value: 'long_break', label: `Long ${settings.longBreakMinutes}`, icon: <TreePalm size={15} aria-hidden="true" /> },
                ]}
              />
            ) : (
              <span className={`focus-badge ${state.running ? 'is-running' : 'is-paused'}`}>
                <span className="focus-badge-dot" aria-hidden="true" />
                {texts.label}
                {state.running ? '' : ' · Paused'}
              </span>
            )}
          </div>

          <div className="focus-cycle">
            <div className="focus-dots" aria-hidden="true">
              {Array.from({ length: cycle.n }, (_, i) => (
                <span
                  key={i}
                  className={
                    'focus-dot' + (i < cycle.done ? ' is-done' : i === cycle.current ? ' is-current' : '')
                  }
                />
              ))}
            </div>
            <p className="focus-cycle-text">{cycle.text}</p>
          </div>

          <div className="focus-controls">
            {idle ? (
              <>
                <label className="focus-minutes">
                  <input
                    type="number"
                    min={1}
                    max={240}
                    inputMode="numeric"
                    placeholder={String(plannedMinutes(chosen, settings))}
                    aria-label="Custom duration in minutes"
                    value={field}
                    onChange={(e) => setField(e.target.value)}
                    onKeyDown={(e) => {
                      if (e.key === 'Enter') start();
                    }}
                  />
                  <span aria-hidden="true">min</span>
                </label>
                <button type="button" className="button button-primary focus-start" onClick={start}>
                  <PlayIcon size={15} />
                  Start
                </button>
              </>
            ) : (
              <>
                <button
                  type="button"
                  className="icon-button focus-reset"
                  aria-label="Reset timer"
                  title="Reset"
                  onClick={() => act(ipcCommands.focusReset)}
                >
                  <RotateCcw size={18} aria-hidden="true" />
                </button>
                {state.running ? (
                  <button type="button" className="button button-primary" onClick={() => act(ipcCommands.focusPause)}>
                    <PauseIcon size={15} />
                    Pause
                  </button>
                ) : (
                  <button type="button" className="button button-primary" onClick={() => act(ipcCommands.focusResume)}>
                    <PlayIcon size={15} />
                    Resume
                  </button>
                )}
              </>
            )}
          </div>
        </div>

        <p className="focus-today" aria-label="Focus today">
          <b>{totals.todaySessions}</b> {totals.todaySessions === 1 ? 'session' : 'sessions'} today
          <span className="focus-sep" aria-hidden="true">·</span>
          <b>{totals.todayMinutes}</b> min today
          <span className="focus-sep" aria-hidden="true">·</span>
          <b>{totals.weekMinutes}</b> min this week
        </p>
        <p className="focus-note">
          The timer keeps going when you close this window. A card pops up when a session ends.
        </p>
      </section>

      <div className="focus-cards">
        <TimerDisplayCard />
        <SessionLengthsCard />
        <FocusDndCard />
      </div>
    </div>
  );
}
