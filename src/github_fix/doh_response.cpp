/*
 * Reads the JSON a DNS resolver returns and picks the IPv4 addresses out of it. parse_doh_response
 * checks the shape strictly and keeps every record; doh_addresses then filters by type and
 * content.
 */
#include "github_fix/doh_response.h"

#include "platform/name_lookup.h"
#include "support/json.h"

namespace velmora {

namespace {

constexpr uint32_t a_record = 1;

// A missing "type" stays 0 and a missing "data" stays empty. Neither is an error here, but
// doh_addresses drops such a record.
std::optional<DohAnswer> parse_answer(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    DohAnswer answer;
    if (auto it = value.find("type"); it != value.end()) {
        // A true result means the value does not fit, so the conversion below runs only on a
        // number that does.
        if (check_unsigned(*it, 32))
            return std::nullopt;
        answer.type = it->get<uint32_t>();
    }
    if (auto it = value.find("data"); it != value.end()) {
        if (!it->is_string())
            return std::nullopt;
        answer.data = it->get<std::string>();
    }
    return answer;
}

} // namespace

std::optional<DohResponse> parse_doh_response(std::string_view text)
{
    auto document = parse_json(text);
    if (!document || !document->is_object())
        return std::nullopt;
    DohResponse response;
    auto it = document->find("Answer");
    // No "Answer" is a valid reply without addresses, unlike nullopt, which means an unusable
    // document.
    if (it == document->end())
        return response;
    if (!it->is_array())
        return std::nullopt;
    for (auto& item : *it) {
        auto answer = parse_answer(item);
        // One malformed record rejects the whole document, including the good records before it.
        if (!answer)
            return std::nullopt;
        response.answers.push_back(std::move(*answer));
    }
    return response;
}

std::vector<std::string> doh_addresses(const DohResponse& response)
{
    std::vector<std::string> out;
    for (auto& answer : response.answers) {
        // The type test drops alias and IPv6 records; the address test drops an A record with
        // unusable data.
        if (answer.type == a_record && platform::is_ip_address(answer.data))
            out.push_back(answer.data);
    }
    return out;
}

} // namespace velmora
