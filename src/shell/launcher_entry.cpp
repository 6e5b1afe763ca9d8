#include "shell/launcher_entry.h"

#include <algorithm>
#include <optional>

#include "shell/app_id.h"

namespace velmora::shell {

namespace {

// The page's one event, as the bridge names it to the page.
constexpr std::string_view progress_event = "download://progress";
constexpr const char* object_path = "/studio/liros/velmora/LauncherEntry";
constexpr const char* interface_name = "com.canonical.Unity.LauncherEntry";

std::optional<std::string> text_of(const Json& payload, std::string_view key)
{
    const Json* value = member(payload, key);
    return value && value->is_string() ? std::optional(value->get<std::string>()) : std::nullopt;
}

// A missing, negative or fractional number counts as 0, which callers read as "unknown".
uint64_t count_of(const Json& payload, std::string_view key)
{
    const Json* value = member(payload, key);
    return value && value->is_number_unsigned() ? value->get<uint64_t>() : 0;
}

} // namespace

LauncherEntry::LauncherEntry()
{
    // Asked without waiting: a desktop without a session bus simply shows no bar.
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, this);
}

void LauncherEntry::on_bus(GObject*, GAsyncResult* result, gpointer self)
{
    auto* entry = static_cast<LauncherEntry*>(self);
    entry->m_bus = g_bus_get_finish(result, nullptr);
    if (entry->m_bus && !entry->m_running.empty())
        entry->publish();
}

void LauncherEntry::follow(std::string_view event, const Json& payload)
{
    if (event != progress_event || !payload.is_object())
        return;
    auto id = text_of(payload, "downloadId");
    auto state = text_of(payload, "state");
    if (!id || !state)
        return;
    if (*state == "running") {
        // The first event for an id creates its entry; later ones update it.
        auto& transfer = m_running[*id];
        transfer.downloaded = count_of(payload, "downloaded");
        // An event without a total keeps the size learned earlier, so the bar does not fall back.
        uint64_t total = count_of(payload, "total");
        if (total != 0)
            transfer.total = total;
    } else if (m_running.erase(*id) == 0 && !m_shown) {
        // Any state other than "running" ends the transfer. If the id was not tracked and no bar
        // is showing, there is nothing to change.
        return;
    }
    publish();
}

void LauncherEntry::publish()
{
    if (!m_bus)
        return;
    uint64_t downloaded = 0;
    uint64_t total = 0;
    for (auto& [id, transfer] : m_running) {
        // a download of unknown size adds nothing to the bar
        if (transfer.total == 0)
            continue;
        // Capped at its own total, so one download cannot push the sum past 1. With 50 of 100 and
        // 100 of 300, the result is 150 / 400 = 0.375.
        downloaded += std::min(transfer.downloaded, transfer.total);
        total += transfer.total;
    }
    // Remembers what the last signal said. Downloads of unknown size still show the bar, at 0.
    m_shown = !m_running.empty();
    double fraction = total == 0 ? 0.0 : double(downloaded) / double(total);

    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "progress", g_variant_new_double(fraction));
    g_variant_builder_add(&properties, "{sv}", "progress-visible", g_variant_new_boolean(m_shown));
    // No destination name makes this a broadcast. g_variant_new consumes the builder and the emit
    // call takes the floating variant, so neither is freed here.
    g_dbus_connection_emit_signal(m_bus, nullptr, object_path, interface_name, "Update",
        g_variant_new("(sa{sv})", desktop_entry_uri, &properties), nullptr);
}

} // namespace velmora::shell
