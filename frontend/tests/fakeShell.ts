// A stand-in for the desktop shell's page-side object: records every call,
// answers commands from per-command handlers, can hold answers back so a
// test decides their order, and fires events at the page's listeners.
import type { IvloraShell, ShellMenuItem } from '../src/shell';

export interface Deferred<T = unknown> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (reason: unknown) => void;
}

export function deferred<T = unknown>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

type Handler = (args: Record<string, unknown>) => unknown;

export class FakeShell implements IvloraShell {
  label: string;
  readonly calls: Array<{ command: string; args: Record<string, unknown> }> = [];
  readonly listeners = new Map<number, { event: string; handler: (payload: unknown) => void }>();
  readonly unlistened: Array<{ event: string; id: number }> = [];
  dragStarts = 0;
  /** When set, listen requests wait for it before answering. */
  listenGate: Promise<void> | null = null;
  private readonly handlers = new Map<string, Handler>();
  private readonly held = new Map<string, Deferred[]>();
  private nextId = 1;

  constructor(label = 'main') {
    this.label = label;
  }

  /** Answers `command` with the handler's value; a thrown value becomes the rejection. */
  on(command: string, handler: Handler): this {
    this.handlers.set(command, handler);
    return this;
  }

  /** From now on every call of `command` waits until the test settles it. */
  hold(command: string): Deferred[] {
    const list: Deferred[] = [];
    this.held.set(command, list);
    return list;
  }

  release(command: string): void {
    this.held.delete(command);
  }

  invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ command, args });
    const held = this.held.get(command);
    if (held) {
      const d = deferred();
      held.push(d);
      return d.promise;
    }
    const handler = this.handlers.get(command);
    try {
      return Promise.resolve(handler ? handler(args) : null);
    } catch (err) {
      return Promise.reject(err);
    }
  }

  invokeText(command: string, args: Record<string, unknown>): Promise<string> {
    return this.invoke(command, args).then((value) => JSON.stringify(value ?? null));
  }

  async listen(event: string, handler: (payload: unknown) => void): Promise<number> {
    if (this.listenGate) await this.listenGate;
    const id = this.nextId++;
    this.listeners.set(id, { event, handler });
    return id;
  }

  async unlisten(event: string, id: number): Promise<void> {
    this.unlistened.push({ event, id });
    this.listeners.delete(id);
  }

  async startDragging(): Promise<void> {
    this.dragStarts++;
  }

  async popupMenu(_items: ShellMenuItem[]): Promise<string | null> {
    return null;
  }

  /** Delivers an event the way the shell would, to every listener of that name. */
  emit(event: string, payload: unknown = null): void {
    for (const { event: name, handler } of [...this.listeners.values()]) {
      if (name === event) handler(payload);
    }
  }

  callsOf(command: string): Array<Record<string, unknown>> {
    return this.calls.filter((c) => c.command === command).map((c) => c.args);
  }

  commands(): string[] {
    return this.calls.map((c) => c.command);
  }
}

export function installShell(label = 'main'): FakeShell {
  const shell = new FakeShell(label);
  window.__IVLORA_SHELL__ = shell;
  return shell;
}
