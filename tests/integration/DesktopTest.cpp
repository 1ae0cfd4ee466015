// The program correcting words in real applications under a private X server.

#include "integration/DesktopSession.h"

#include <gtest/gtest.h>

namespace qz::testing {
namespace {

const std::vector<std::string> kEntry = {"zenity", "--entry", "--title=First", "--text=Проверка"};

class Desktop : public ::testing::Test {
  protected:
    void start(const std::vector<std::string>& app = kEntry, const std::string& config = {}) {
        session_ = std::make_unique<DesktopSession>(config);
        ASSERT_TRUE(session_->ok()) << session_->error();
        ASSERT_TRUE(session_->startApplication(app, "Zenity")) << "application window";
        ASSERT_TRUE(session_->startProgram()) << session_->log();
    }
    Typist& typist() { return session_->typist(); }

    std::unique_ptr<DesktopSession> session_;
};

// A configuration file with every key, as the settings store writes it.
std::string config(bool autoSwitch, const std::string& excluded = "") {
    return std::string(R"({"autoSwitchEnabled":)") + (autoSwitch ? "true" : "false") +
           R"(,"showSwitchHUD":true,"playSound":false,"showInDock":false,)"
           R"("launchAtLogin":false,"doubleShiftEnabled":true,"escUndoEnabled":true,)"
           R"("autoCheckUpdates":false,"autoInstallUpdates":false,"secondaryHotkey":"ctrlShiftL",)"
           R"("excludedBundleIDs":[)" +
           excluded +
           R"(],"userExceptions":[],"lastLayoutCyr":"","lastLayoutLat":"",)"
           R"("totalConversions":0})";
}

TEST_F(Desktop, WrongLayoutWordEndedBySpaceIsRetypedAndTheLayoutSwitches) {
    start();
    typist().typeKeys("ghbdtn");
    typist().tap("space");
    DesktopSession::settle();
    EXPECT_EQ(typist().group(), 1); // Russian
    typist().typeKeys("vbh");       // the same keys now type Russian
    DesktopSession::settle();
    EXPECT_EQ(session_->finishApplication(), "привет мир\n");
    EXPECT_NE(session_->log().find("auto: «ghbdtn» → «привет» (EN→RU)"), std::string::npos);
}

TEST_F(Desktop, WrongLayoutWordEndedByReturnGetsExactlyOneReturn) {
    start();
    typist().typeKeys("ghbdtn");
    // The dialog closes on the one Return that follows the converted word.
    EXPECT_EQ(session_->finishApplication(true), "привет\n");
}

TEST_F(Desktop, CorrectWordsStayInBothLanguages) {
    start();
    typist().typeKeys("hello world ");
    typist().selectGroup(1);
    typist().typeKeys("ghbdtn vbh"); // привет мир on the Russian layout
    DesktopSession::settle();
    EXPECT_EQ(session_->finishApplication(), "hello world привет мир\n");
    EXPECT_EQ(session_->log().find("auto:"), std::string::npos);
}

TEST_F(Desktop, EscRightAfterAConversionRestoresTheWordAndTheLayout) {
    start();
    typist().typeKeys("ghbdtn");
    typist().tap("space");
    DesktopSession::settle(500);
    typist().tap("Escape"); // the dialog would close if Esc reached it
    DesktopSession::settle();
    EXPECT_EQ(typist().group(), 0);
    EXPECT_EQ(session_->finishApplication(), "ghbdtn \n");
}

TEST_F(Desktop, PasswordFieldIsNeverTypedInto) {
    start({"zenity", "--password"});
    typist().typeKeys("ghbdtn");
    typist().tap("space");
    DesktopSession::settle(500);
    EXPECT_EQ(session_->finishApplication(), "ghbdtn \n");
}

TEST_F(Desktop, ExcludedApplicationIsLeftAlone) {
    start(kEntry, config(true, R"("Zenity","zenity")"));
    typist().typeKeys("ghbdtn ");
    DesktopSession::settle();
    EXPECT_EQ(session_->finishApplication(), "ghbdtn \n");
}

TEST_F(Desktop, DoubleShiftConvertsTheLastWord) {
    start(kEntry, config(false));
    typist().typeKeys("ghbdtn ");
    typist().tap("Shift_L");
    typist().tap("Shift_L");
    EXPECT_TRUE(session_->waitForLog("manual(word): «ghbdtn» → «привет»"));
    DesktopSession::settle();
    EXPECT_EQ(session_->finishApplication(), "привет \n");
}

TEST_F(Desktop, DoubleShiftConvertsTheSelection) {
    start(kEntry, config(false));
    typist().typeKeys("ghbdtn vbh");
    typist().chord({"Control_L", "a"});
    DesktopSession::settle(300);
    typist().tap("Shift_L");
    typist().tap("Shift_L");
    EXPECT_TRUE(session_->waitForLog("manual(sel): 10 симв. → EN→RU"));
    DesktopSession::settle();
    EXPECT_EQ(session_->finishApplication(), "привет мир\n");
}

TEST_F(Desktop, ExtraHotkeyConvertsAndNeverReachesTheApplication) {
    start(kEntry, config(false));
    typist().typeKeys("ghbdtn");
    typist().chord({"Control_L", "Shift_L", "l"});
    EXPECT_TRUE(session_->waitForLog("manual(word): «ghbdtn» → «привет»"));
    DesktopSession::settle();
    EXPECT_EQ(session_->finishApplication(), "привет\n");
}

TEST_F(Desktop, HeldKeyNeverLeavesTheWordOutOfStep) {
    start();
    typist().hold("g", 900); // autorepeat types many g's
    typist().typeKeys("hbdtn ");
    DesktopSession::settle();
    const std::string text = session_->finishApplication();
    EXPECT_EQ(text.find("п"), std::string::npos) << text;
    EXPECT_NE(text.find("ggghbdtn \n"), std::string::npos) << text;
}

TEST_F(Desktop, SwitchingApplicationsForgetsTheWord) {
    start();
    typist().typeKeys("ghb");
    session_->x().spawn({"zenity", "--entry", "--title=Other"});
    ASSERT_TRUE(session_->waitForActiveClass("Zenity"));
    DesktopSession::settle(500);
    ASSERT_EQ(
        session_->x().run({"xdotool", "search", "--name", "^First$", "windowactivate", "--sync"}),
        0);
    DesktopSession::settle(500);
    // Only "dtn" is known now: too short to be judged, so nothing is erased.
    typist().typeKeys("dtn ");
    DesktopSession::settle();
    EXPECT_EQ(session_->finishApplication(), "ghbdtn \n");
}

TEST_F(Desktop, KeysTypedWhileTheReplacementWaitsLandBehindIt) {
    start();
    typist().typeKeys("ghbdtn", 60);
    // A fast typist's next word starts before Space is released (rollover).
    typist().key("space", true);
    DesktopSession::settle(30);
    typist().typeKeys("r", 30);
    typist().key("space", false);
    typist().typeKeys("fr", 80);
    DesktopSession::settle(500);
    EXPECT_EQ(session_->finishApplication(), "привет как\n");
}

} // namespace
} // namespace qz::testing
