// The permission card names the X extensions the input hook needs and the display lacks.

#include "platform/x11/X11Desktop.h"
#include "x11/XvfbSession.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace qz::platform::x11 {
namespace {

TEST(MissingInputExtensionsTest, NamesWhatTheDisplayLacks) {
    struct Case {
        std::vector<std::string> serverArguments;
        std::vector<std::string> missing;
    };
    // Xvfb can switch XTEST off; XInput and XKB it always has.
    const Case cases[] = {
        {{}, {}},
        {{"-extension", "XTEST"}, {"XTEST"}},
    };
    for (const auto& c : cases) {
        testing::XvfbSession session({.serverArguments = c.serverArguments});
        ASSERT_TRUE(session.ok()) << session.error();
        ::setenv("DISPLAY", session.display().c_str(), 1);
        EXPECT_EQ(missingInputExtensions(), c.missing) << c.serverArguments.size();
    }
}

} // namespace
} // namespace qz::platform::x11
