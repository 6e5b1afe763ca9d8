#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "support/json.h"

namespace velmora {

// Whether the hosts file pins the GitHub hosts, and to what.
struct GithubFixStatus {
    bool applied = false;
    std::optional<std::string> ip; // null when not applied
    std::string hosts_path; // the hosts file actually used
};

Json to_json(const GithubFixStatus& status);

// Never fails: an unreadable hosts file reads as "not applied".
GithubFixStatus fix_github_status();

// Pins the GitHub hosts to `ip` (exactly one IPv4 or IPv6 address): our block, replacing any
// earlier one, at the end of the hosts file, written with the user's consent. The first apply
// leaves a copy of the original file as "hosts.backup" in the data folder.
Result<GithubFixStatus> fix_github_apply(std::string_view ip);

// Takes our block out again; writes nothing when no block holds an address.
Result<GithubFixStatus> fix_github_restore();

} // namespace velmora
