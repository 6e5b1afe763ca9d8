#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "github_fix/github_endpoints.h"
#include "support/json.h"

namespace velmora {

// A GitHub address that answered, with the time its home page took.
struct IpProbe {
    std::string ip;
    uint64_t latency_ms = 0;
    std::string source; // "系统 DNS", "阿里 DoH" or "腾讯 DoH"
};

Json to_json(const IpProbe& probe);

// An address to measure and the source that named it.
struct ProbeCandidate {
    std::string ip;
    std::string source;
};

inline constexpr std::chrono::milliseconds probe_time_limit{6000};

// The candidates of the system resolver, then of the two DNS JSON resolvers (queried at once), in
// that order; addresses that are not IP addresses, and repeats, left out.
std::vector<ProbeCandidate> gather_candidates(const GithubEndpoints& endpoints, std::chrono::milliseconds limit);

// Fetches the website's home page through every candidate at once, TLS checking the website's
// name; a candidate counts when its final status is below 500. Sorted by latency, ties in
// candidate order.
std::vector<IpProbe> probe_candidates(
    const std::vector<ProbeCandidate>& candidates, const GithubEndpoints& endpoints, std::chrono::milliseconds limit);

// Both steps with the 6-second limit per request; the error when no candidate answered.
Result<std::vector<IpProbe>> fix_github_probe();

} // namespace velmora
