#pragma once

#include <optional>
#include <string>

namespace velmora::test {

// What separates the folders of PATH.
extern const char path_list_separator;

// Sets (or, with nullopt, unsets) one environment variable for the life of the object and puts
// back what was there before.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

} // namespace velmora::test
