// libFuzzer target over the hosts file's reader and writer.
//
// The first byte chooses the line ends the repair writes and the address it pins; the rest is the
// file. Whatever the file holds, pinning an address and then taking the block out again must give
// back exactly what was outside our block, and the written file must read back with that address.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "github_fix/github_endpoints.h"
#include "github_fix/hosts_block.h"

namespace {

using namespace velmora;

constexpr std::string_view addresses[] = {"140.82.112.3", "2001:db8::1", "::ffff:1.2.3.4", "0.0.0.0"};

void require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "hosts_fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const GithubEndpoints endpoints = github_endpoints();
    auto line_ends = data[0] & 1 ? HostsLineEnds::crlf : HostsLineEnds::lf_when_the_file_has_lf;
    std::string_view address = addresses[(data[0] >> 1) % std::size(addresses)];
    std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);

    auto before = split_hosts_file(file, endpoints, line_ends);
    if (!before)
        return 0;
    std::string applied = hosts_file_with_block(*before, address, endpoints);
    auto after = split_hosts_file(applied, endpoints, line_ends);
    require(after.has_value(), "the written file reads back");
    require(after->remaining == before->remaining, "taking the block out gives back the rest");
    require(after->address == std::string(address), "the block's address reads back");
    // Applying again over our own block changes nothing.
    require(hosts_file_with_block(*after, address, endpoints) == applied, "applying again changes nothing");
    // Restoring leaves a file without any block of ours.
    auto restored = split_hosts_file(before->remaining, endpoints, line_ends);
    require(restored.has_value() && !restored->address, "the restored file has no block");
    return 0;
}
