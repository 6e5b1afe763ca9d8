#include "local/running_products.h"

#include <algorithm>

#include "base/text_fill.h"
#include "base/texts.h"
#include "base/utf8.h"
#include "platform/path_text.h"
#include "platform/running_programs.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

bool any_in(const std::vector<fs::path>& running, const fs::path& folder)
{
    return std::any_of(
        running.begin(), running.end(), [&](const fs::path& file) { return platform::lies_in(file, folder); });
}

} // namespace

bool runs_from_its_folder(const InstalledApp& app, const std::vector<fs::path>& running)
{
    if (app.install_location && !trim(*app.install_location).empty())
        return any_in(running, platform::path_from_utf8(*app.install_location));
    if (app.executable) {
        auto folder = platform::path_from_utf8(*app.executable).parent_path();
        return !folder.empty() && any_in(running, folder);
    }
    return false;
}

Result<void> refuse_if_running(const fs::path& folder, const std::string& product_id)
{
    if (!any_in(platform::running_executables(), folder))
        return {};
    std::string name = product_id;
    for (auto& product : known_products()) {
        if (product.id == product_id) {
            name = product.name;
            break;
        }
    }
    return fail(fill(texts::local_app_running, name), error_of_kind(ErrorKind::in_use));
}

} // namespace velmora
