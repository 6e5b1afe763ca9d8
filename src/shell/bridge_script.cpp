/*
 * Holds the two scripts that form the page's end of the bridge. The first defines
 * window.__VELMORA__, whose invoke posts to the native channel and whose listen fills a table of
 * handlers by event name; the second passes a native event to the hidden __emit, which calls those
 * handlers.
 */
#include "shell/bridge_script.h"

namespace velmora::shell {

// The script stops early when the channel is missing or the object already exists. Each listen
// call wraps its handler in a new entry, so a function registered twice runs twice and each
// unlisten removes just its own registration. emit walks a copy of the set, so handlers may add or
// remove listeners meanwhile.
const char* const bridge_script = R"js((() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.velmora;
  if (!channel || Object.prototype.hasOwnProperty.call(window, '__VELMORA__')) return;

  // The core rejects with its error text; the page shows it unchanged, so it must stay a string.
  const asText = (reason) => (reason instanceof Error ? reason.message : String(reason));

  const invoke = (cmd, args) => {
    let answer;
    try {
      answer = channel.postMessage({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(asText(error));
    }
    return Promise.resolve(answer).then(undefined, (reason) => {
      throw asText(reason);
    });
  };

  const listeners = new Map();
  const listen = (event, handler) => {
    if (typeof handler !== 'function') return Promise.reject('listen: the handler is not a function');
    const name = String(event);
    const entry = { handler };
    if (!listeners.has(name)) listeners.set(name, new Set());
    listeners.get(name).add(entry);
    return Promise.resolve(() => {
      const entries = listeners.get(name);
      if (entries) entries.delete(entry);
    });
  };

  const emit = (name, payload) => {
    const entries = listeners.get(name);
    if (!entries) return;
    for (const entry of Array.from(entries)) {
      try {
        entry.handler(payload);
      } catch (error) {
        // One failing listener must not keep the event from the others.
        setTimeout(() => {
          throw error;
        }, 0);
      }
    }
  };

  const bridge = { invoke, listen };
  Object.defineProperty(bridge, '__emit', { value: emit });
  Object.defineProperty(window, '__VELMORA__', { value: Object.freeze(bridge) });
})();
)js";

// The text runs as a function body, so its const is local to one delivery. Without a bridge in the
// document the event is dropped.
const char* const event_delivery_script = R"js(const bridge = window.__VELMORA__;
if (bridge && bridge.__emit) bridge.__emit(name, JSON.parse(payload));
)js";

} // namespace velmora::shell
