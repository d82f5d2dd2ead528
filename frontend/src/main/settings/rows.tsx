// The building blocks of the settings panes: titled groups and rows.
import type { ReactNode } from 'react';

export function Group({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="settings-group" aria-label={title}>
      <h2 className="settings-group-title">{title}</h2>
      <div className="settings-group-body">{children}</div>
    </section>
  );
}

export interface RowProps {
  title: ReactNode;
  hint?: ReactNode;
  /** Marks the hint as an error or alert. */
  alert?: boolean;
  children?: ReactNode;
  /** Something below the row, such as a menu. */
  below?: ReactNode;
}

export function Row({ title, hint, alert, children, below }: RowProps) {
  return (
    <div className="settings-row">
      <div className="settings-row-main">
        <div className="settings-row-text">
          <div className="settings-row-title">{title}</div>
          {hint ? (
            <div className={'settings-row-hint' + (alert ? ' is-alert' : '')} role={alert ? 'alert' : undefined}>
              {hint}
            </div>
          ) : null}
        </div>
        {children ? <div className="settings-row-control">{children}</div> : null}
      </div>
      {below}
    </div>
  );
}
