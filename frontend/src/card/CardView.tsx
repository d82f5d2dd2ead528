// One reminder card: in the notification window, and as the live preview of
// the reminder editor.
import { useId, useState, type CSSProperties } from 'react';
import { ArrowLeft, Check, ChevronDown, X } from 'lucide-react';
import { gradientVars } from '../lib/gradients';
import { formatSnooze, gentleSnoozeChoices } from '../vocabulary/format';
import { CategoryIcon } from '../vocabulary/icons';
import './chime.css';

export interface CardContent {
  title: string;
  body: string;
  icon: string;
  gradientId: string;
  categoryName?: string | null;
  timeLabel: string;
  primaryLabel?: string;
  canSnooze: boolean;
  /** Only an explicit false hides the dismiss button. */
  canDismiss?: boolean;
  canTurnOff?: boolean;
  nextLabel?: string;
  snoozeMinutes: number;
  snoozeOptions: readonly number[];
  gentle?: boolean;
}

export type CardActionEvent =
  | { type: 'primary' }
  | { type: 'snooze'; minutes: number }
  | { type: 'dismiss' }
  | { type: 'off' };

export interface CardViewProps {
  content: CardContent;
  onAction?: (action: CardActionEvent) => void;
  preview?: boolean;
  className?: string;
  style?: CSSProperties;
}

const GENTLE_MINUTES = 2;
const ICON_STROKE = 2.2;

export function CardView({ content, onAction, preview = false, className, style }: CardViewProps) {
  const [menuOpen, setMenuOpen] = useState(false);
  const c = content;
  const gentle = Boolean(c.gentle);

  const act = (action: CardActionEvent) => {
    setMenuOpen(false);
    onAction?.(action);
  };

  const classes = ['card'];
  if (preview) classes.push('is-preview');
  if (className) classes.push(className);

  const choices = gentle ? gentleSnoozeChoices : c.snoozeOptions;
  const pressedChoice = gentle ? GENTLE_MINUTES : c.snoozeMinutes;
  const showActions = Boolean(c.primaryLabel) || c.canSnooze;

  // A preview is a picture of the card: one image with the card's name and
  // text, whose buttons are drawn but take neither focus nor clicks.
  const bodyId = useId();
  const still = preview || undefined;

  return (
    <div
      className={classes.join(' ')}
      style={{ ...gradientVars(c.gradientId), ...style }}
      role={preview ? 'img' : 'group'}
      aria-roledescription={preview ? 'card preview' : undefined}
      aria-label={'Reminder: ' + c.title}
      aria-describedby={preview && c.body ? bodyId : undefined}
    >
      <div className="card-blob" aria-hidden="true" />
      <div className="card-top">
        <span className="card-bubble">
          <CategoryIcon name={c.icon} size={16} art />
        </span>
        <span className="card-meta">
          {c.categoryName ? (
            <>
              <span className="card-category" dir="auto">{c.categoryName}</span>
              <span className="card-dot" aria-hidden="true">
                ·
              </span>
            </>
          ) : null}
          <span className="card-time">{c.timeLabel}</span>
        </span>
        {c.canDismiss !== false ? (
          <button
            type="button"
            inert={still}
            className="card-close"
            aria-label="Skip this time"
            title="Skip this time"
            onClick={() => act({ type: 'dismiss' })}
          >
            <X size={15} strokeWidth={ICON_STROKE} aria-hidden="true" />
          </button>
        ) : null}
      </div>
      <h2 className="card-title" dir="auto">{c.title}</h2>
      {c.body ? (
        <p id={preview ? bodyId : undefined} className="card-body" dir="auto">
          {c.body}
        </p>
      ) : null}
      {menuOpen ? (
        <div className="card-menu" inert={still}>
          <div className="card-menu-head">
            <button
              type="button"
              className="card-back"
              aria-label="Back"
              onClick={() => setMenuOpen(false)}
            >
              <ArrowLeft size={15} strokeWidth={ICON_STROKE} aria-hidden="true" />
            </button>
            <span>Remind me again in…</span>
          </div>
          <div className="card-chips" role="group" aria-label="Snooze for">
            {choices.map((minutes) => (
              <button
                key={minutes}
                type="button"
                className="card-chip"
                aria-pressed={minutes === pressedChoice}
                onClick={() => act({ type: 'snooze', minutes })}
              >
                {formatSnooze(minutes)}
              </button>
            ))}
          </div>
          {c.nextLabel || c.canTurnOff ? (
            <div className="card-menu-foot">
              {c.nextLabel ? <span className="card-next">{c.nextLabel}</span> : <span />}
              {c.canTurnOff ? (
                <button type="button" className="card-off" onClick={() => act({ type: 'off' })}>
                  Turn off this reminder
                </button>
              ) : null}
            </div>
          ) : null}
        </div>
      ) : showActions ? (
        <div className="card-actions" inert={still}>
          {c.primaryLabel ? (
            <button type="button" className="card-btn card-primary" onClick={() => act({ type: 'primary' })}>
              <Check size={15} strokeWidth={ICON_STROKE} aria-hidden="true" />
              {c.primaryLabel}
            </button>
          ) : null}
          {c.canSnooze ? (
            <div className="card-split">
              <button
                type="button"
                className="card-btn card-snooze"
                onClick={() =>
                  act({ type: 'snooze', minutes: gentle ? GENTLE_MINUTES : c.snoozeMinutes })
                }
              >
                {gentle ? `Remind me in ${GENTLE_MINUTES} min` : 'Snooze ' + formatSnooze(c.snoozeMinutes)}
              </button>
              <button
                type="button"
                className="card-btn card-more"
                aria-label="Choose how long to snooze"
                aria-haspopup="menu"
                aria-expanded={false}
                onClick={() => setMenuOpen(true)}
              >
                <ChevronDown size={15} strokeWidth={ICON_STROKE} aria-hidden="true" />
              </button>
            </div>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}
