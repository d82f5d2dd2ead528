// The toasts at the bottom of the window: the newest in front, the older
// ones tucked behind it until the stack is hovered or focused. While a
// dialog is open they sit above its footer, not over its buttons.
import { Fragment, useLayoutEffect, useRef, type CSSProperties, type ReactNode } from 'react';
import { useToastList } from './toastStore';
import { pathPieces, quotedPieces, toastBottom } from './toasts';

/** The top of the footer of the dialog drawn last (the one in front), if any. */
function openFooterTop(): number | null {
  const dialogs = document.querySelectorAll('.modal-backdrop > .modal');
  const front = dialogs[dialogs.length - 1];
  const footer = front?.querySelector(':scope > .modal-foot');
  return footer ? footer.getBoundingClientRect().top : null;
}

/** Keeps the stack clear of the open dialog's footer while toasts show. */
function useClearOfDialogs(showing: boolean) {
  const stackRef = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (!showing) return;
    let frame = 0;
    const place = () => {
      const stack = stackRef.current;
      if (stack) stack.style.bottom = `${toastBottom(openFooterTop(), window.innerHeight)}px`;
    };
    // Dialogs come and go, and grow, while a toast shows: measured again
    // once per frame at most.
    const later = () => {
      if (!frame) {
        frame = requestAnimationFrame(() => {
          frame = 0;
          place();
        });
      }
    };
    place();
    const watch = new MutationObserver(later);
    watch.observe(document.body, { childList: true, subtree: true });
    window.addEventListener('resize', later);
    return () => {
      watch.disconnect();
      window.removeEventListener('resize', later);
      cancelAnimationFrame(frame);
    };
  }, [showing]);
  return stackRef;
}

/** Paths wrap at their slashes; any other text is drawn as it is. */
function sentenceText(text: string): ReactNode {
  if (!text.includes('/')) return text;
  return pathPieces(text).map((piece, i) => (
    <Fragment key={i}>
      {piece.keep ? <span className="toast-keep">{piece.text}</span> : piece.text}
      {piece.text.endsWith('/') ? <wbr /> : null}
    </Fragment>
  ));
}

// Letters of the scripts written right to left (Hebrew to N'Ko, and their
// presentation forms).
const RIGHT_TO_LEFT = /[\u0590-\u07ff\ufb1d-\ufdff\ufe70-\ufefc]/;

/**
 * What the toast quotes in a right-to-left script is isolated: such a title
 * neither turns the sentence round (it may come first) nor has its own
 * punctuation and numbers placed by the sentence. The rest is the sentence.
 */
function toastText(text: string): ReactNode {
  if (!RIGHT_TO_LEFT.test(text)) return sentenceText(text);
  return quotedPieces(text).map((piece, i) => (
    <Fragment key={i}>
      {piece.quoted && RIGHT_TO_LEFT.test(piece.text) ? <bdi>{piece.text}</bdi> : sentenceText(piece.text)}
    </Fragment>
  ));
}

export function ToastStack() {
  const { toasts, dismissToast } = useToastList();
  const stackRef = useClearOfDialogs(toasts.length > 0);
  if (toasts.length === 0) return null;
  const newestFirst = [...toasts].reverse();
  return (
    <div ref={stackRef} className="toast-stack" data-count={toasts.length}>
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
