#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include <glib.h>

#include "shell/main_thread.h"

namespace velmora::shell {
namespace {

// A task that throws is a fault of ours: it is reported as an internal error, nothing unwinds
// through GLib's frames, and the tasks queued after it still run in order.
TEST(MainThread, AThrowingTaskIsReportedAndTheLoopGoesOn)
{
    std::vector<int> ran;
    testing::internal::CaptureStderr();
    post_to_main([&] {
        ran.push_back(1);
        throw std::runtime_error("boom");
    });
    post_to_main([&] { ran.push_back(2); });
    while (ran.size() < 2)
        ASSERT_NO_THROW(g_main_context_iteration(nullptr, TRUE));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "内部错误：boom\n");
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

} // namespace
} // namespace velmora::shell
