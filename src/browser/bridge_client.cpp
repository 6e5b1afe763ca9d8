#include "browser/bridge_client.h"

namespace velmora::browser {

// The token comes in the address's fragment, which no request carries; it is kept for the tab's
// reloads in sessionStorage and taken out of the address at once. Events arrive on one
// Server-Sent Events stream read with fetch, since EventSource cannot send the token header; the
// stream also tells the core that the page is still open, so it reconnects after a drop.
const char* const bridge_client_script = R"js((() => {
  'use strict';
  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, '__VELMORA__')) return;

  const tokenKey = 'velmora.browserToken';
  let token = '';
  const found = /^#(?:.*&)?token=([0-9a-f]{32,})(?:&|$)/.exec(location.hash);
  if (found) {
    token = found[1];
    try {
      sessionStorage.setItem(tokenKey, token);
    } catch (error) {
      // without storage a reload needs the address again
    }
    history.replaceState(history.state, '', location.pathname + location.search);
  } else {
    try {
      token = sessionStorage.getItem(tokenKey) || '';
    } catch (error) {
      token = '';
    }
  }

  // The core rejects with its error text; the page shows it unchanged, so it must stay a string.
  const asText = (reason) => (reason instanceof Error ? reason.message : String(reason));

  let nextId = 0;
  const invoke = (cmd, args) => {
    const id = ++nextId;
    let body;
    try {
      body = JSON.stringify({ id, cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(asText(error));
    }
    return fetch('/invoke', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Velmora-Token': token },
      body,
      cache: 'no-store',
      credentials: 'omit',
    }).then(
      (response) => {
        if (!response.ok) throw 'HTTP ' + response.status;
        return response.json().then((answer) => {
          if (answer && Object.prototype.hasOwnProperty.call(answer, 'ok')) return answer.ok;
          throw answer && typeof answer.err === 'string' ? answer.err : 'invalid answer';
        });
      },
      (reason) => {
        throw asText(reason);
      },
    );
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

  const deliver = (block) => {
    const data = block
      .split('\n')
      .filter((line) => line.startsWith('data:'))
      .map((line) => line.slice(line.startsWith('data: ') ? 6 : 5))
      .join('\n');
    if (!data) return;
    let message;
    try {
      message = JSON.parse(data);
    } catch (error) {
      return;
    }
    if (message && typeof message.event === 'string') emit(message.event, message.payload);
  };

  let retryDelay = 250;
  const connect = () => {
    fetch('/events', { headers: { 'X-Velmora-Token': token }, cache: 'no-store', credentials: 'omit' })
      .then(async (response) => {
        // A refused token is not a drop: it stays refused.
        if (response.status === 403) return false;
        if (!response.ok || !response.body) return true;
        retryDelay = 250;
        const reader = response.body.getReader();
        const decoder = new TextDecoder();
        let buffer = '';
        for (;;) {
          const { value, done } = await reader.read();
          if (done) return true;
          buffer += decoder.decode(value, { stream: true });
          let end;
          while ((end = buffer.indexOf('\n\n')) >= 0) {
            deliver(buffer.slice(0, end));
            buffer = buffer.slice(end + 2);
          }
        }
      })
      .catch(() => true)
      .then((again) => {
        if (!again) return;
        setTimeout(connect, retryDelay);
        retryDelay = Math.min(retryDelay * 2, 4000);
      });
  };
  if (token) connect();

  const bridge = { invoke, listen };
  Object.defineProperty(window, '__VELMORA__', { value: Object.freeze(bridge) });
})();
)js";

} // namespace velmora::browser
