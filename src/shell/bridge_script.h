#pragma once

namespace velmora::shell {

// The page's side of the bridge, injected at document start into the top frame of app://velmora/
// documents: window.__VELMORA__ = {invoke(cmd, args) -> Promise, listen(event, handler) -> Promise<unlisten>}.
extern const char* const bridge_script;

// Runs in the page with the arguments `name` and `payload` (JSON text) to deliver one event.
extern const char* const event_delivery_script;

// The message channel the bridge script posts to.
inline constexpr const char* bridge_channel = "velmora";

} // namespace velmora::shell
