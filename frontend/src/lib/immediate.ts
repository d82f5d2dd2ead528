// React's scheduler runs each batch of work from a MessageChannel message
// when the page has no setImmediate. In WebKit a message port is kept by the
// network process, so every such message is a round trip through it, and a
// widget that redraws once a second keeps three processes busy. A zero-delay
// timer does the same job inside the page. Imported before React, which
// picks its way of scheduling when it loads.
type Immediate = (fn: (...args: unknown[]) => void, ...args: unknown[]) => number;

const scope = globalThis as typeof globalThis & {
  setImmediate?: Immediate;
  clearImmediate?: (id: number) => void;
};

if (typeof scope.setImmediate !== 'function') {
  scope.setImmediate = (fn, ...args) => setTimeout(fn, 0, ...args) as unknown as number;
  scope.clearImmediate = (id) => clearTimeout(id);
}

export {};
