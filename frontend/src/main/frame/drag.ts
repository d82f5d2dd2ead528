// Moving the window by its top band. Only a press on the band itself (or on
// something plain inside it) drags: a press on a control stays a press.
import type { MouseEvent } from 'react';
import { startDragging } from '../../lib/bridge';

const INTERACTIVE = 'button, a, input, select, textarea, [role="button"], [role="menu"], [role="menuitem"], [tabindex]';

export function onDragRegionMouseDown(e: MouseEvent<HTMLElement>): void {
  if (e.button !== 0) return;
  const target = e.target as HTMLElement;
  // Presses in dialogs drawn from inside the band (through a portal) still
  // reach it through React, though they are not in it.
  if (!e.currentTarget.contains(target) || target.closest(INTERACTIVE)) return;
  startDragging().catch(() => {});
}
