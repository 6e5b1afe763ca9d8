/*
 * Finds addresses for the GitHub host and measures which of them answer fastest. Candidates come
 * from the system resolver and two DNS JSON resolvers, are reduced to distinct IP addresses, and
 * are then each used for one request to the home page. Both fetches rely on replies standing in
 * the order of their requests, since the index links a reply to its label or candidate.
 */
#include "github_fix/address_probe.h"

#include <algorithm>
#include <limits>
#include <set>

#include "base/texts.h"
#include "github_fix/doh_response.h"
#include "net/parallel_probe.h"
#include "platform/name_lookup.h"

namespace velmora {

namespace {

// A resolver's answer is a few hundred bytes; anything far larger is not one.
constexpr size_t doh_body_limit = 256 * 1024;

// The last comparison refuses a reply whose counted size differs from the bytes kept, so a
// shortened document is not parsed.
bool is_good_doh_reply(const net::ParallelResponse& r)
{
    return r.responded && r.body_complete && r.status >= 200 && r.status <= 299 && r.body_size == r.body.size();
}

// Fractions are cut off: 1.9 ms becomes 1. A negative time becomes 0, as the unsigned cast would
// turn it into a huge latency.
uint64_t whole_milliseconds(std::chrono::nanoseconds elapsed)
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return ms < 0 ? 0 : uint64_t(ms);
}

} // namespace

Json to_json(const IpProbe& probe)
{
    Json out = Json::object();
    out["ip"] = probe.ip;
    out["latencyMs"] = probe.latency_ms;
    out["source"] = probe.source;
    return out;
}

std::vector<ProbeCandidate> gather_candidates(const GithubEndpoints& endpoints, std::chrono::milliseconds limit)
{
    std::vector<ProbeCandidate> found;
    for (auto& ip : platform::lookup_host_addresses(endpoints.host, endpoints.port))
        found.push_back({ip, texts::probe_source_system});

    std::vector<net::ParallelRequest> queries(2);
    queries[0].url = endpoints.doh_query(endpoints.doh_ali);
    queries[1].url = endpoints.doh_query(endpoints.doh_tencent);
    // Must stay in the order of `queries`: labels[i] names the resolver behind replies[i].
    const char* labels[] = {texts::probe_source_ali, texts::probe_source_tencent};
    for (auto& q : queries) {
        q.time_limit = limit;
        q.body_limit = doh_body_limit;
    }
    auto replies = net::fetch_parallel(queries);
    for (size_t i = 0; i < replies.size(); ++i) {
        // A resolver that fails or answers with something unreadable is passed over; the other
        // sources still count.
        if (!is_good_doh_reply(replies[i]))
            continue;
        auto document = parse_doh_response(replies[i].body);
        if (!document)
            continue;
        for (auto& ip : doh_addresses(*document))
            found.push_back({ip, labels[i]});
    }

    // An address named by several sources keeps the label of the first.
    std::vector<ProbeCandidate> kept;
    std::set<std::string> seen;
    for (auto& c : found) {
        // The address check comes first, so only real addresses enter `seen`. Repeats are compared
        // as text, so two spellings of one IPv6 address both stay.
        if (platform::is_ip_address(c.ip) && seen.insert(c.ip).second)
            kept.push_back(std::move(c));
    }
    return kept;
}

std::vector<IpProbe> probe_candidates(
    const std::vector<ProbeCandidate>& candidates, const GithubEndpoints& endpoints, std::chrono::milliseconds limit)
{
    std::vector<net::ParallelRequest> requests(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i) {
        requests[i].url = endpoints.probe_url();
        // Only the connection goes to the candidate; the URL keeps the host name, which TLS needs
        // for its check.
        requests[i].overrides = {{endpoints.host, endpoints.port, candidates[i].ip}};
        requests[i].time_limit = limit;
    }
    auto replies = net::fetch_parallel(requests);

    std::vector<IpProbe> out;
    std::set<std::string> seen;
    for (size_t i = 0; i < replies.size(); ++i) {
        // Any answer below 500 shows a reachable server; a body cut off by the limit still counts.
        auto& r = replies[i];
        // The insert stands last on purpose: a failed reply does not claim its address, so a later
        // repeat that succeeded can still be listed. A 404 counts, a 503 does not.
        if (!r.responded || r.status >= 500 || !seen.insert(candidates[i].ip).second)
            continue;
        out.push_back({candidates[i].ip, whole_milliseconds(r.elapsed), candidates[i].source});
    }
    std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.latency_ms < b.latency_ms; });
    return out;
}

Result<std::vector<IpProbe>> fix_github_probe()
{
    auto endpoints = github_endpoints();
    // The probes start only once the resolver queries are over, so two waits of up to 6 seconds
    // can follow each other.
    auto probes = probe_candidates(gather_candidates(endpoints, probe_time_limit), endpoints, probe_time_limit);
    if (probes.empty())
        return fail(texts::probe_no_address);
    return probes;
}

} // namespace velmora
