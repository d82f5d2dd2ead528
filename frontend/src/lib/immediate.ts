// React's scheduler runs each batch of work from a MessageChannel message
// when the page has no setImmediate. In WebKit a message port is kept by the
// network process, so every such message is a round trip through it, and a
// widget that redraws once a second keeps three processes busy. A zero-delay
// timer does the same job inside the page. Imported before React, which
// picks its way of scheduling when it loads.
type Task = (...args: unknown[]) => void;

const scope = globalThis as unknown as Record<string, unknown>;

if (typeof scope.setImmediate !== 'function') {
  scope.setImmediate = (fn: Task, ...args: unknown[]) => setTimeout(fn, 0, ...args);
  scope.clearImmediate = (id: ReturnType<typeof setTimeout>) => clearTimeout(id);
}

export {};
