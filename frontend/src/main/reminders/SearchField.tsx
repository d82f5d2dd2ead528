// The Reminders screen's search field.
import { Search, X } from 'lucide-react';
import { startTransition, useLayoutEffect, useState, type KeyboardEvent, type RefObject } from 'react';

/**
 * The search field. It keeps the text itself, so a keystroke draws only the
 * field at once; the screen takes the text as a transition, which a quicker
 * next keystroke replaces. `clearRef` is set to its clearing, which also
 * brings the focus back to the field.
 */
export function SearchField({
  inputRef,
  clearRef,
  onQuery,
}: {
  inputRef: RefObject<HTMLInputElement | null>;
  clearRef: RefObject<() => void>;
  onQuery: (query: string) => void;
}) {
  const [text, setText] = useState('');
  const change = (next: string) => {
    setText(next);
    startTransition(() => onQuery(next));
  };
  const clear = () => {
    change('');
    inputRef.current?.focus();
  };
  useLayoutEffect(() => {
    clearRef.current = clear;
  });
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Escape' && text !== '') {
      e.preventDefault();
      e.stopPropagation();
      change('');
    }
  };
  return (
    <div className="search">
      <Search size={16} aria-hidden="true" className="search-icon" />
      <input
        ref={inputRef}
        className="input search-input"
        type="search"
        placeholder="Search"
        aria-label="Search reminders"
        value={text}
        onChange={(e) => change(e.target.value)}
        onKeyDown={onKey}
      />
      {text !== '' ? (
        <button type="button" className="icon-button search-clear" aria-label="Clear search" onClick={clear}>
          <X size={16} aria-hidden="true" />
        </button>
      ) : (
        <kbd className="search-hint" aria-hidden="true">
          Ctrl+F
        </kbd>
      )}
    </div>
  );
}
