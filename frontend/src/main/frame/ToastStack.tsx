// The toasts at the bottom of the window: the newest in front, the older
// ones tucked behind it until the stack is hovered or focused.
import type { CSSProperties } from 'react';
import { useStore } from './store';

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
            {t.text}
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
