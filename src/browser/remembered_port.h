#pragma once

#include <cstdint>
#include <optional>

namespace velmora::browser {

// The page keeps its local storage per origin, port included, so the port is kept across runs in
// the data folder ("browser.json").
std::optional<uint16_t> remembered_port();

// Failures are ignored: the next run then chooses again.
void remember_port(uint16_t port);

} // namespace velmora::browser
