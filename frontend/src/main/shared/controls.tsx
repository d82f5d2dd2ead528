// Small controls several screens share.
import type { CSSProperties, ElementType, KeyboardEvent, ReactNode } from 'react';
import { useId, useRef } from 'react';
import { weekdayLetters, weekdayNames } from '../../vocabulary/format';
import { gradientPalette, gradientVars, normalizeGradient } from '../../lib/gradients';
import { CategoryIcon, Illustration } from '../../vocabulary/icons';

const cx = (...names: Array<string | false | null | undefined>) => names.filter(Boolean).join(' ');

export interface SwitchProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label: string;
  disabled?: boolean;
}

export function Switch({ checked, onChange, label, disabled }: SwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      className="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      onClick={(e) => {
        // The switch often sits on a clickable row; it is the only target.
        e.stopPropagation();
        onChange(!checked);
      }}
    >
      <span className="switch-knob" aria-hidden="true" />
    </button>
  );
}

export interface SegmentedOption<T extends string | number> {
  value: T;
  label: string;
  icon?: ReactNode;
}

export interface SegmentedProps<T extends string | number> {
  value: T;
  options: readonly SegmentedOption<T>[];
  onChange: (value: T) => void;
  label: string;
  fill?: boolean;
}

export function Segmented<T extends string | number>({
  value,
  options,
  onChange,
  label,
  fill,
}: SegmentedProps<T>) {
  return (
    <div className={cx('segmented', fill && 'segmented-fill')} role="group" aria-label={label}>
      {options.map((o) => (
        <button
          key={String(o.value)}
          type="button"
          className="segmented-option"
          aria-pressed={o.value === value}
          onClick={() => onChange(o.value)}
        >
          {o.icon}
          <span>{o.label}</span>
        </button>
      ))}
    </div>
  );
}

export interface FieldProps {
  label: ReactNode;
  hint?: ReactNode;
  /**
   * The label names a group of controls (a radio group, a row of chips)
   * rather than one: the id handed to `children` is then the label's own,
   * for the group's `aria-labelledby`.
   */
  group?: boolean;
  /** The control; it gets the label through the id handed to this function. */
  children: ReactNode | ((id: string) => ReactNode);
}

export function Field({ label, hint, group = false, children }: FieldProps) {
  const id = useId();
  return (
    <div className="field">
      {group ? (
        <span className="field-label" id={id}>
          {label}
        </span>
      ) : (
        <label className="field-label" htmlFor={id}>
          {label}
        </label>
      )}
      {typeof children === 'function' ? children(id) : children}
      {hint ? <p className="field-hint">{hint}</p> : null}
    </div>
  );
}

export interface GradientBoxProps {
  gradientId: string | null | undefined;
  as?: ElementType;
  className?: string;
  role?: string;
  label?: string;
  style?: CSSProperties;
  children?: ReactNode;
}

export function GradientBox({
  gradientId,
  as: Tag = 'div',
  className,
  role,
  label,
  style,
  children,
}: GradientBoxProps) {
  return (
    <Tag
      className={className}
      role={role}
      aria-label={label}
      style={{ ...gradientVars(gradientId), ...style }}
    >
      {children}
    </Tag>
  );
}

export interface CategoryTileProps {
  icon: string | null | undefined;
  gradientId: string | null | undefined;
  size?: 'normal' | 'sm';
}

export function CategoryTile({ icon, gradientId, size = 'normal' }: CategoryTileProps) {
  return (
    <GradientBox gradientId={gradientId} className={cx('category-tile', size === 'sm' && 'category-tile-sm')}>
      <CategoryIcon name={icon} art size={size === 'sm' ? 20 : 28} />
    </GradientBox>
  );
}

export interface GradientSwatchesProps {
  value: string | null | undefined;
  onChange: (id: string) => void;
  label: string;
}

export function GradientSwatches({ value, onChange, label }: GradientSwatchesProps) {
  const marked = value ? normalizeGradient(value) : '';
  return (
    <RadioGroup
      className="swatches"
      label={label}
      value={marked}
      onChange={onChange}
      options={gradientPalette.map((g) => ({
        value: g.id,
        label: g.name,
        title: g.name,
        className: 'swatch',
        style: gradientVars(g.id),
      }))}
    />
  );
}

export interface RadioChoice<T> {
  value: T;
  /** The option's name. */
  label: string;
  /** A longer text under the name, announced as the option's description. */
  text?: ReactNode;
  /** What the option draws: its picture, its visible name. */
  content?: ReactNode;
  title?: string;
  className?: string;
  style?: CSSProperties;
}

export interface RadioGroupProps<T> {
  value: T | null | undefined;
  options: readonly RadioChoice<T>[];
  onChange: (value: T) => void;
  /** The group's name, or the id of the element that names it. */
  label?: string;
  labelledBy?: string;
  className?: string;
  /** The style class of the options' texts. */
  textClassName?: string;
}

const ARROW_STEPS: Readonly<Record<string, number>> = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 };

/**
 * One choice among options, as the keyboard expects of it: the group is a
 * single Tab stop (the chosen option, else the first), and the arrows move
 * to the next or previous option and choose it, wrapping at the ends; Home
 * and End go to the first and last.
 */
export function RadioGroup<T extends string | number>({
  value,
  options,
  onChange,
  label,
  labelledBy,
  className,
  textClassName,
}: RadioGroupProps<T>) {
  const refs = useRef<Array<HTMLButtonElement | null>>([]);
  const idBase = useId();
  const checkedIndex = options.findIndex((o) => o.value === value);
  const stop = Math.max(0, checkedIndex);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.altKey || e.ctrlKey || e.metaKey || options.length === 0) return;
    const from = refs.current.findIndex((el) => el !== null && el === document.activeElement);
    const at = from === -1 ? stop : from;
    let next: number;
    if (e.key in ARROW_STEPS) next = (at + ARROW_STEPS[e.key] + options.length) % options.length;
    else if (e.key === 'Home') next = 0;
    else if (e.key === 'End') next = options.length - 1;
    else return;
    e.preventDefault();
    refs.current[next]?.focus();
    if (options[next].value !== value) onChange(options[next].value);
  };

  return (
    <div className={className} role="radiogroup" aria-label={label} aria-labelledby={labelledBy} onKeyDown={onKeyDown}>
      {options.map((o, i) => {
        const checked = i === checkedIndex;
        const textId = o.text ? `${idBase}-${i}` : undefined;
        return (
          <button
            key={String(o.value)}
            ref={(el) => {
              refs.current[i] = el;
            }}
            type="button"
            role="radio"
            aria-checked={checked}
            aria-label={o.label}
            aria-describedby={textId}
            tabIndex={i === stop ? 0 : -1}
            title={o.title}
            className={o.className}
            style={o.style}
            onClick={() => onChange(o.value)}
          >
            {o.content}
            {o.text ? (
              <span id={textId} className={textClassName}>
                {o.text}
              </span>
            ) : null}
          </button>
        );
      })}
    </div>
  );
}

export interface EmptyStateProps {
  /** A picture name, drawn large. */
  picture?: string;
  /** An icon, when there is no picture. */
  icon?: ReactNode;
  title: ReactNode;
  text?: ReactNode;
  action?: ReactNode;
}

export function EmptyState({ picture, icon, title, text, action }: EmptyStateProps) {
  return (
    <div className="empty-state">
      {picture ? <Illustration name={picture} /> : icon ? <span className="empty-icon">{icon}</span> : null}
      <h3 className="empty-title">{title}</h3>
      {text ? <p className="empty-text">{text}</p> : null}
      {action ? <div className="empty-action">{action}</div> : null}
    </div>
  );
}

export interface ProgressRingProps {
  value: number;
  size?: number;
  stroke?: number;
  label: string;
  children?: ReactNode;
}

export function ProgressRing({ value, size = 120, stroke = 8, label, children }: ProgressRingProps) {
  const v = Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0;
  const r = (size - stroke) / 2;
  const length = 2 * Math.PI * r;
  return (
    <div className="progress-ring" role="img" aria-label={label} style={{ width: size, height: size }}>
      <svg width={size} height={size} viewBox={`0 0 ${size} ${size}`} aria-hidden="true">
        <circle className="progress-ring-track" cx={size / 2} cy={size / 2} r={r} strokeWidth={stroke} fill="none" />
        <circle
          className="progress-ring-arc"
          cx={size / 2}
          cy={size / 2}
          r={r}
          strokeWidth={stroke}
          fill="none"
          strokeLinecap="round"
          strokeDasharray={length}
          strokeDashoffset={length * (1 - v)}
          transform={`rotate(-90 ${size / 2} ${size / 2})`}
        />
      </svg>
      {children ? <div className="progress-ring-content">{children}</div> : null}
    </div>
  );
}

export interface WeekdayChipsProps {
  value: readonly number[];
  onChange: (days: number[]) => void;
}

/** Adds or removes a weekday, keeping the list sorted. */
export function toggleWeekday(days: readonly number[], day: number): number[] {
  const next = days.includes(day) ? days.filter((d) => d !== day) : [...days, day];
  return next.sort((a, b) => a - b);
}

export function WeekdayChips({ value, onChange }: WeekdayChipsProps) {
  return (
    <div className="weekday-chips" role="group" aria-label="Days of the week">
      {weekdayLetters.map((letter, day) => (
        <button
          key={day}
          type="button"
          className="weekday-chip"
          aria-pressed={value.includes(day)}
          aria-label={weekdayNames[day]}
          title={weekdayNames[day]}
          onClick={() => onChange(toggleWeekday(value, day))}
        >
          {letter}
        </button>
      ))}
    </div>
  );
}
