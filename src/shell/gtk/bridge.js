/*
 * The page-side shell object, injected at document start into every page the
 * shell shows, as window.__IVLORA_SHELL__ (frozen):
 *
 *   invoke(command, args?) -> Promise<any>
 *       Calls a program command with one JSON argument object (keys whose
 *       value is undefined are left out). Resolves with the reply value;
 *       rejects with the back end's error text as a plain string, e.g.
 *       "Command nope not found".
 *   invokeText(command, args?) -> Promise<string>
 *       The same call, resolving with the reply's JSON text unparsed: a
 *       page that polls compares it with the last one and parses a change
 *       only.
 *   listen(event, handler) -> Promise<number>
 *       Subscribes to an event sent to all windows or to this one. The
 *       handler receives the event's payload (the parsed JSON value) only.
 *       Resolves with the listener id.
 *   unlisten(event, id) -> Promise<void>
 *       Removes the listener; unknown ids are ignored.
 *   startDragging() -> Promise<void>
 *       Moves the window with the pointer; call it from a mousedown handler
 *       (primary button) while the button is still down.
 *   popupMenu(items) -> Promise<string | null>
 *       Pops a native menu up at the pointer. items: [{id, text}] or
 *       {separator: true}. Resolves with the chosen item's id, or null when
 *       the menu closed without a choice.
 *   label: string
 *       This window's label ("main", "notify" or "timer").
 *
 * A reply travels as its JSON text, cut into an array of pieces when long,
 * and is parsed once here, so that objects keep their key order; a failure
 * travels as {"err": "text"}, so that it stays a plain string.
 */
function (label) {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers &&
                  window.webkit.messageHandlers.ivlora;
  if (!handler || window.__IVLORA_SHELL__) return;
  const post = handler.postMessage.bind(handler);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const keysOf = Object.keys;
  const assign = Object.assign;
  const isArray = Array.isArray;
  const join = Array.prototype.join;

  const errorString = (e) => {
    if (typeof e === 'string') return e;
    if (e && typeof e.message === 'string') return e.message;
    return String(e);
  };

  // Long string arguments (a backup's text) are sent ahead of their command
  // in parts, [id, offset, text], and the command names them,
  // [json, [key, id]...]: inside the JSON text they would be escaped, and the
  // program would hold the whole message several times over while reading it.
  const LONG_TEXT = 1 << 20;
  let nextPart = 0;
  const sendParts = async (text) => {
    const id = nextPart++;
    for (let at = 0; at < text.length;) {
      let end = Math.min(text.length, at + LONG_TEXT);
      const c = text.charCodeAt(end - 1);
      if (end < text.length && c >= 0xD800 && c <= 0xDBFF) end--;
      await post([id, at, text.substring(at, end)]);
      at = end;
    }
    return id;
  };
  const sendWithParts = async (text, long) => {
    const message = [text];
    for (const [key, value] of long) message.push([key, await sendParts(value)]);
    return post(message);
  };
  // Posts the message; the promise of its reply text.
  const send = (command, args) => {
    let rest = args;
    const long = [];
    if (args !== null && typeof args === 'object' && !Array.isArray(args) &&
        typeof args.toJSON !== 'function') {
      for (const key of keysOf(args)) {
        const value = args[key];
        if (typeof value === 'string' && value.length >= LONG_TEXT) long.push([key, value]);
      }
    }
    if (long.length > 0) {
      rest = assign({}, args);
      for (const pair of long) delete rest[pair[0]];
    }
    const text = stringify({cmd: String(command), args: rest});
    return long.length === 0 ? post(text) : sendWithParts(text, long);
  };

  // A reply's JSON text; a failure's text is thrown.
  const textOf = (reply) => {
    if (typeof reply === 'string') return reply;
    if (isArray(reply)) return join.call(reply, '');
    if (reply !== null && typeof reply === 'object' && 'err' in reply) throw reply.err;
    return 'null';
  };
  const failed = (e) => {
    throw errorString(e);
  };
  const call = (command, args, onReply) => {
    let sent;
    try {
      sent = send(command, args === undefined ? {} : args);
    } catch (e) {
      return Promise.reject(errorString(e));
    }
    return sent.then(onReply, failed);
  };

  const invoke = (command, args) => call(command, args, (reply) => {
    const text = textOf(reply);
    try {
      return parse(text);
    } catch (e) {
      throw errorString(e);
    }
  });
  const invokeText = (command, args) => call(command, args, textOf);

  // event name -> Map(id -> handler)
  const listeners = new Map();

  const listen = (event, fn) => {
    const name = String(event);
    if (typeof fn !== 'function') return Promise.reject('listen needs a function');
    return invoke('shell:event|listen', {event: name}).then((id) => {
      let m = listeners.get(name);
      if (!m) listeners.set(name, (m = new Map()));
      m.set(id, fn);
      return id;
    });
  };

  const unlisten = (event, id) => {
    const name = String(event);
    const m = listeners.get(name);
    if (m) {
      m.delete(id);
      if (m.size === 0) listeners.delete(name);
    }
    return invoke('shell:event|unlisten', {event: name, id}).then(() => undefined);
  };

  // Called by the shell with the event name and the payload's JSON text.
  const deliver = (event, payloadText) => {
    const m = listeners.get(event);
    if (!m) return;
    let payload = null;
    try {
      payload = parse(payloadText);
    } catch (e) {
      return;
    }
    for (const fn of Array.from(m.values())) {
      try {
        fn(payload);
      } catch (e) {
        setTimeout(() => {
          throw e;
        });
      }
    }
  };

  const shell = {
    label,
    invoke,
    invokeText,
    listen,
    unlisten,
    startDragging: () => invoke('shell:window|start_dragging', {}).then(() => undefined),
    popupMenu: (items) => invoke('shell:menu|popup', {items: Array.isArray(items) ? items : []}),
  };
  // Called by the shell with the place (logical pixels) of a window on a
  // desktop layer, which the browser reads as (0, 0) like any Wayland
  // window's.
  const place = (x, y) => {
    for (const [name, v] of [['screenX', x], ['screenLeft', x], ['screenY', y], ['screenTop', y]]) {
      Object.defineProperty(window, name, {get: () => v, configurable: true});
    }
  };
  Object.defineProperty(shell, '__deliver', {value: deliver});
  Object.defineProperty(shell, '__place', {value: place});
  Object.defineProperty(window, '__IVLORA_SHELL__', {value: Object.freeze(shell)});

  // The shell lets the pages of hidden windows wait while a page is on its
  // way to its first content; this tells it when that content is drawn.
  const painted = window.webkit.messageHandlers.ivloraPainted;
  if (painted && typeof PerformanceObserver === 'function') {
    try {
      const watch = new PerformanceObserver((list) => {
        if (list.getEntriesByName('first-contentful-paint').length === 0) return;
        watch.disconnect();
        painted.postMessage('');
      });
      watch.observe({type: 'paint', buffered: true});
    } catch (e) {
      // Without paint timing the shell's time limit stands in.
    }
  }
}
