// The start of the main window: ask the back end for what it needs, then
// draw the frame, or a plain failure screen when that is impossible.
import { useEffect, useLayoutEffect, useState } from 'react';
import { errorText, ipcCommands } from '../../lib/bridge';
import { Illustration } from '../../vocabulary/icons';
import { applyTheme, useTheme } from '../../vocabulary/theme';
import type { BootstrapReply } from '../../lib/types';
import { EditorProvider } from './editor';
import { MainShell } from './MainShell';
import { takeStartReads } from './startReads';
import { StoreProvider, type Lists } from './store';
import { ToastProvider } from './toastStore';

type Start = { boot: BootstrapReply; read: Lists | null } | { error: string } | null;

export function AppRoot() {
  const [start, setStart] = useState<Start>(null);
  useEffect(() => {
    let alive = true;
    // The reads the page sent as it started, when it did: the first frame
    // then waits for the lists too.
    const sent = takeStartReads();
    Promise.all([sent?.boot ?? ipcCommands.bootstrap(), sent?.lists ?? null]).then(
      ([boot, read]) => alive && setStart({ boot, read }),
      (err) => alive && setStart({ error: errorText(err) }),
    );
    return () => {
      alive = false;
    };
  }, []);

  // While the settings are on their way the page draws nothing, not even its
  // canvas: the window shows the canvas of the theme setting by itself. When
  // they never come, the desktop's colour scheme decides.
  const system = useTheme('system');
  const failed = start !== null && 'error' in start;
  useLayoutEffect(() => {
    if (failed) applyTheme(system);
  }, [failed, system]);

  if (start === null) return null;
  if ('error' in start) {
    return (
      <div className="start-failure" role="alert">
        <Illustration name="cant-start" />
        <h1>Ivlora could not start</h1>
        <p>{start.error}</p>
      </div>
    );
  }
  return (
    <ToastProvider>
      <StoreProvider boot={start.boot} read={start.read}>
        <EditorProvider>
          <MainShell />
        </EditorProvider>
      </StoreProvider>
    </ToastProvider>
  );
}
