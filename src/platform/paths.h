#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmora::platform {

// An environment variable's value, or nullopt when it is unset or not valid UTF-8.
std::optional<std::string> environment(const char* name);

// Where the program keeps its small documents and its downloads (not created here).
std::filesystem::path data_folder();
std::filesystem::path download_folder();

// The system's folder of trusted CA certificates, for a TLS library that reads one (OpenSSL on
// Linux); nullopt on Windows, whose Schannel keeps them in the system's store.
std::optional<std::string> system_ca_folder();

} // namespace velmora::platform
