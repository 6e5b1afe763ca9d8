#pragma once

// The program's application id: its program name for the window system, the name of its desktop
// entry ("studio.liros.velmora.desktop"), and the id docks and notification servers know it by.
namespace velmora::shell {

inline constexpr const char* app_id = "studio.liros.velmora";
inline constexpr const char* desktop_entry_uri = "application://studio.liros.velmora.desktop";

} // namespace velmora::shell
