// The main window's frame. Its screens are not here yet; until they are, the
// window shows its empty canvas in the desktop's colour scheme.
import { useLayoutEffect } from 'react';
import { applyTheme, useTheme } from '../lib/theme';

export function MainFrame() {
  const theme = useTheme('system');
  useLayoutEffect(() => applyTheme(theme), [theme]);
  return <div className="main-frame" />;
}
