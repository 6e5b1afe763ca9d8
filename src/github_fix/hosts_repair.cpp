#include "github_fix/hosts_repair.h"

#include <system_error>

#include "base/texts.h"
#include "base/utf8.h"
#include "github_fix/github_endpoints.h"
#include "github_fix/hosts_block.h"
#include "platform/dns_cache.h"
#include "platform/files.h"
#include "platform/hosts_file.h"
#include "platform/name_lookup.h"
#include "settings/data_folders.h"

namespace velmora {

namespace {

Result<std::string> read_hosts_text(const std::filesystem::path& path)
{
    auto bytes = platform::read_hosts_file(path);
    if (!bytes)
        return fail(texts::hosts_read_failed, bytes.error().text);
    // Rewriting a file we cannot read as text could mangle it: it is left alone.
    if (!is_valid_utf8(*bytes))
        return fail(texts::hosts_read_failed, texts::hosts_not_utf8);
    return bytes;
}

// The user's copy of the hosts file as it was before the first repair: written once, never
// replaced, never read back. Failing to write it does not stop the repair.
void keep_first_backup(const std::string& text)
{
    auto backup = data_dir() / "hosts.backup";
    std::error_code ec;
    if (std::filesystem::exists(backup, ec) || ec)
        return;
    (void)platform::replace_file(backup, text);
}

} // namespace

Json to_json(const GithubFixStatus& status)
{
    Json out = Json::object();
    out["applied"] = status.applied;
    out["ip"] = nullable(status.ip);
    out["hostsPath"] = status.hosts_path;
    return out;
}

GithubFixStatus fix_github_status()
{
    GithubFixStatus status;
    auto path = platform::hosts_file_path();
    status.hosts_path = path.string();
    if (auto text = read_hosts_text(path)) {
        status.ip = split_hosts_text(*text).address;
        status.applied = status.ip.has_value();
    }
    return status;
}

Result<GithubFixStatus> fix_github_apply(std::string_view ip)
{
    if (!platform::is_ip_address(ip))
        return fail(texts::ip_invalid);
    auto path = platform::hosts_file_path();
    auto text = TRY(read_hosts_text(path));
    keep_first_backup(text);

    auto new_text = split_hosts_text(text).remaining + hosts_block(ip, github_endpoints());
    TRY(platform::write_hosts_file_elevated(path, new_text));
    platform::flush_dns_cache();

    // The launcher's exit code only says that it ran; what counts is what the file now holds. An
    // older block still in place (the copy did not happen) is no success either.
    auto status = fix_github_status();
    if (!status.applied || status.ip != ip)
        return fail(texts::hosts_not_effective);
    return status;
}

Result<GithubFixStatus> fix_github_restore()
{
    auto path = platform::hosts_file_path();
    auto split = split_hosts_text(TRY(read_hosts_text(path)));
    if (split.address) {
        TRY(platform::write_hosts_file_elevated(path, split.remaining));
        platform::flush_dns_cache();
    }
    return fix_github_status();
}

} // namespace velmora
