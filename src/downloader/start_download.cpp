/*
 * Finds a product in the current catalog, picks one of its channels and builds the download task
 * from that channel's URL, digest and size. Each missing piece (product, GitHub channel, download)
 * ends the call with its own message before a task exists; register_or_join then supplies the id.
 */
#include "downloader/start_download.h"

#include "base/text_fill.h"
#include "base/texts.h"
#include "catalog/catalog_fetch.h"
#include "downloader/download_names.h"
#include "downloader/register_or_join.h"
#include "platform/path_text.h"
#include "settings/data_folders.h"

namespace velmora {

Result<StartDownloadResult> start_download(const DownloadContext& context, ForcedRefreshClock& forced_refresh,
    const std::string& product_id, const std::string& channel)
{
    // `product` and `chosen` point into this local copy, so it has to live until the task has
    // taken its values.
    Catalog catalog = TRY(current_catalog(forced_refresh));
    const Product* product = nullptr;
    for (auto& p : catalog.products) {
        if (p.id == product_id) {
            product = &p;
            break;
        }
    }
    if (!product)
        return fail(fill(texts::download_no_product, product_id));

    const ProductChannel* chosen = &product->official;
    if (channel == "github") {
        if (!product->github)
            return fail(fill(texts::download_no_github, product->name));
        chosen = &*product->github;
    }
    if (!has_download(*chosen))
        return fail(fill(texts::download_no_url, product->name));

    // The name comes from the URL when it holds a usable one, otherwise from the product's id,
    // version and kind.
    std::string name = product_file_name(chosen->url)
                           .value_or(fallback_product_file_name(product->id, product->version, chosen->kind));

    DownloadTask task;
    task.product_id = product->id;
    task.channel = channel;
    task.url = chosen->url;
    task.path = default_download_dir() / platform::path_from_utf8(name);
    task.sha256 = chosen->sha256;
    // 0 stands for a size the catalog does not give.
    task.total = chosen->size.value_or(0);
    // The same file while a task still writes it: that task carries this start too.
    return StartDownloadResult{register_or_join(context, std::move(task), product->id + "-", JoinRunning::same_file)};
}

} // namespace velmora
