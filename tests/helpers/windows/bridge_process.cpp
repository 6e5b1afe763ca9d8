#include "helpers/bridge_process.h"

namespace velmora::test {

// The tests that talk to a running bridge line by line are Linux-only (linux_only_tests.txt); the
// Windows suite runs the bridge through run_velmora.
BridgeProcess::BridgeProcess() = default;
BridgeProcess::~BridgeProcess() = default;
void BridgeProcess::send(const std::string&) { }
std::optional<std::string> BridgeProcess::read_line(std::chrono::seconds) { return std::nullopt; }
void BridgeProcess::close_input() { }
int BridgeProcess::wait(std::chrono::seconds) { return -1; }

} // namespace velmora::test
