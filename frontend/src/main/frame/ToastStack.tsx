// The toasts at the bottom of the window: the newest in front, the older
// ones tucked behind it until the stack is hovered or focused.
import { Fragment, type CSSProperties, type ReactNode } from 'react';
import { useStore } from './store';
import { pathPieces } from './toasts';

/** Paths wrap at their slashes; any other text is drawn as it is. */
function toastText(text: string): ReactNode {
  if (!text.includes('/')) return text;
  return pathPieces(text).map((piece, i) => (
    <Fragment key={i}>
      {piece.keep ? <span className="toast-keep">{piece.text}</span> : piece.text}
      {piece.text.endsWith('/') ? <wbr /> : null}
    </Fragment>
  ));
}

export function ToastStack() {
  const { toasts, dismissToast } = useStore();
  if (toasts.length === 0) return null;
  const newestFirst = [...toasts].reverse();
  return (
    <div className="toast-stack" data-count={toasts.length}>
      {newestFirst.map((t, depth) => (
        <div
          key={t.id}
          className={`toast toast-${t.tone}`}
          role={t.tone === 'error' ? 'alert' : 'status'}
          data-depth={depth}
          style={{ '--depth': depth } as CSSProperties}
        >
          <span className="toast-text" dir="auto">
            {toastText(t.text)}
          </span>
          {t.action ? (
            <button
              type="button"
              className="toast-action"
              tabIndex={depth === 0 ? 0 : -1}
              onClick={() => {
                t.action!.run();
                dismissToast(t.id);
              }}
            >
              {t.action.label}
            </button>
          ) : null}
        </div>
      ))}
    </div>
  );
}
