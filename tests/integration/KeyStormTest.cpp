// A long mixed run of keys: words on both layouts, layout switches, Esc, Tab,
// Return, AltGr and shortcuts. Every grab the program makes and drops on the way
// must be one the server accepts: the log ends up without X errors.

#include "integration/DesktopSession.h"

#include <gtest/gtest.h>

namespace qz::testing {
namespace {

TEST(KeyStorm, LeavesNoXErrorsInTheLog) {
    // Terminals are left alone by default: this one is not.
    DesktopSession session(
        R"({"autoSwitchEnabled":true,"showSwitchHUD":true,"playSound":false,"showTaskbarEntry":false,)"
        R"("launchAtLogin":false,"doubleShiftEnabled":true,"escUndoEnabled":true,)"
        R"("autoCheckUpdates":false,"autoInstallUpdates":false,"secondaryHotkey":"ctrlShiftL",)"
        R"("excludedApps":[],"userExceptions":[],"lastLayoutCyr":"","lastLayoutLat":"",)"
        R"("totalConversions":0})");
    ASSERT_TRUE(session.ok()) << session.error();
    // A terminal takes every key, Return and Tab included, and stays open.
    ASSERT_TRUE(session.startApplication({"xterm", "-e", "cat > /dev/null"}, "XTerm"));
    ASSERT_TRUE(session.startProgram()) << session.log();
    Typist& typist = session.typist();

    const char* words[] = {"ghbdtn", "hello", "vbh", "world", "rjvgm.nth", "again", "ntrcn"};
    // Fixed pseudo-random order, so a failure can be replayed.
    unsigned seed = 12345;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int i = 0; i < 240; ++i) {
        typist.typeKeys(words[next(std::size(words))], 8);
        switch (next(8)) {
        case 0:
            typist.tap("Return", 8);
            break;
        case 1:
            typist.tap("Tab", 8);
            break;
        case 2:
            typist.typeKeys(" ", 8);
            typist.tap("Escape", 8); // undoes a conversion just made
            break;
        case 3:
            typist.chord({"ISO_Level3_Shift", "e"}, 8);
            break;
        case 4:
            typist.chord({"Control_L", "a"}, 8);
            break;
        case 5:
            typist.selectGroup(typist.group() == 0 ? 1 : 0);
            typist.typeKeys(" ", 8);
            break;
        default:
            typist.typeKeys(" ", 8);
            break;
        }
    }
    DesktopSession::settle(1500);
    const std::string log = session.log();
    EXPECT_NE(log.find("auto: «"), std::string::npos) << "no word was converted:\n" << log;
    EXPECT_EQ(log.find("x11: X error"), std::string::npos) << log;
}

} // namespace
} // namespace qz::testing
