// The accessibility library's warning about an unreachable bus, repeated on every
// retry, reaches stderr once per loss of the bus; other warnings are left alone.

#include "platform/x11/AtSpiWarnings.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace qz::platform::x11 {
namespace {

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

void warnAsTheLibraryDoes() {
    g_log("dbind", G_LOG_LEVEL_WARNING, "AT-SPI: Error retrieving accessibility bus address");
}

TEST(AtSpiWarningsTest, RetriesWarnOncePerLossOfTheBus) {
    std::string printed;
    {
        AtSpiWarnings warnings;
        ::testing::internal::CaptureStderr();
        for (int retry = 0; retry < 5; ++retry) {
            warnAsTheLibraryDoes();
        }
        g_log("other", G_LOG_LEVEL_WARNING, "unrelated");
        g_log("other", G_LOG_LEVEL_WARNING, "unrelated");
        warnings.rearm(); // the bus was reached, then lost again
        warnAsTheLibraryDoes();
        warnAsTheLibraryDoes();
        printed = ::testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(count(printed, "accessibility bus address"), 2) << printed;
    EXPECT_EQ(count(printed, "unrelated"), 2) << printed;

    // Once it is gone, the library's warnings are printed as before.
    ::testing::internal::CaptureStderr();
    warnAsTheLibraryDoes();
    warnAsTheLibraryDoes();
    printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(printed, "accessibility bus address"), 2) << printed;
}

} // namespace
} // namespace qz::platform::x11
