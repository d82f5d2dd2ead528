// The page-side object that the desktop shell injects into every window
// before any page script runs. It is the only way out of the page.

export type ShellMenuItem = { id: string; text: string } | { separator: true };

export interface IvloraShell {
  /** Runs a back-end command; rejects with the back end's error text. */
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  /** The same call, resolving with the reply's JSON text unparsed. */
  invokeText(command: string, args: Record<string, unknown>): Promise<string>;
  /** Registers a handler for an event; resolves with the listener id. */
  listen(event: string, handler: (payload: unknown) => void): Promise<number>;
  unlisten(event: string, id: number): Promise<void>;
  /** Moves the window with the pointer; call it on a primary-button press. */
  startDragging(): Promise<void>;
  /** Shows a native menu at the pointer; resolves with the chosen id. */
  popupMenu(items: ShellMenuItem[]): Promise<string | null>;
  /** The window's label: "main", "notify" or "timer". */
  readonly label: string;
}

declare global {
  interface Window {
    __IVLORA_SHELL__?: IvloraShell;
  }
}
