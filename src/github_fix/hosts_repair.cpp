#include "github_fix/hosts_repair.h"

#include <system_error>

#include "base/texts.h"
#include "github_fix/github_endpoints.h"
#include "github_fix/hosts_block.h"
#include "platform/dns_cache.h"
#include "platform/files.h"
#include "platform/hosts_file.h"
#include "platform/name_lookup.h"
#include "platform/path_text.h"
#include "settings/data_folders.h"

namespace velmora {

namespace {

struct HostsFile {
    std::string bytes; // as read, for the backup
    HostsSplit split;
};

HostsLineEnds line_ends()
{
    return platform::hosts_file_keeps_lf_lines() ? HostsLineEnds::lf_when_the_file_has_lf : HostsLineEnds::crlf;
}

Result<HostsFile> read_hosts(const std::filesystem::path& path)
{
    auto bytes = platform::read_hosts_file(path);
    if (!bytes)
        return fail(texts::hosts_read_failed, bytes.error().text);
    // Whatever the file's code page, its bytes outside our block are kept as they are; only a file
    // with NUL bytes and no UTF-16 mark is no text we could rewrite without mangling it.
    auto split = split_hosts_file(*bytes, github_endpoints(), line_ends());
    if (!split)
        return fail(texts::hosts_read_failed, texts::hosts_not_text);
    return HostsFile{std::move(*bytes), std::move(*split)};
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
    status.hosts_path = platform::path_text(path);
    if (auto file = read_hosts(path)) {
        status.ip = file->split.address;
        status.applied = status.ip.has_value();
    }
    return status;
}

Result<GithubFixStatus> fix_github_apply(std::string_view ip)
{
    if (!platform::is_ip_address(ip))
        return fail(texts::ip_invalid);
    auto path = platform::hosts_file_path();
    auto file = TRY(read_hosts(path));
    keep_first_backup(file.bytes);

    TRY(platform::write_hosts_file_elevated(path, hosts_file_with_block(file.split, ip, github_endpoints())));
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
    auto file = TRY(read_hosts(path));
    if (!file.split.address)
        return fix_github_status();
    TRY(platform::write_hosts_file_elevated(path, file.split.remaining));
    platform::flush_dns_cache();
    // As for apply: a launcher that says yes without copying has removed nothing.
    auto status = fix_github_status();
    if (status.applied)
        return fail(texts::hosts_not_effective);
    return status;
}

} // namespace velmora
