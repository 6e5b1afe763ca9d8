#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <gio/gio.h>

#include "support/json.h"

namespace velmora::shell {

// The total progress of the running downloads on the program's launcher icon, through the Unity
// LauncherEntry signal that GNOME's docks and KDE's task manager read. Main thread only.
class LauncherEntry {
public:
    LauncherEntry();
    LauncherEntry(const LauncherEntry&) = delete;
    LauncherEntry& operator=(const LauncherEntry&) = delete;

    // Every event the page is sent; progress events move the bar.
    void follow(std::string_view event, const Json& payload);

private:
    struct Transfer {
        uint64_t downloaded = 0;
        uint64_t total = 0;
    };

    void publish();
    static void on_bus(GObject*, GAsyncResult* result, gpointer self);

    GDBusConnection* m_bus = nullptr;
    std::map<std::string, Transfer> m_running;
    bool m_shown = false;
};

} // namespace velmora::shell
