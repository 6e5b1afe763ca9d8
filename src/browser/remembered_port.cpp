#include "browser/remembered_port.h"

#include "settings/data_folders.h"
#include "support/json_file.h"

namespace velmora::browser {

namespace {

std::filesystem::path port_file() { return data_dir() / "browser.json"; }

} // namespace

std::optional<uint16_t> remembered_port()
{
    auto document = read_json_file(port_file());
    if (!document || !document->is_object())
        return std::nullopt;
    const Json* port = member(*document, "port");
    if (!port || check_unsigned(*port, 16) || port->get<uint64_t>() == 0)
        return std::nullopt;
    return uint16_t(port->get<uint64_t>());
}

void remember_port(uint16_t port) { (void)write_json_file(port_file(), Json{{"port", port}}); }

} // namespace velmora::browser
