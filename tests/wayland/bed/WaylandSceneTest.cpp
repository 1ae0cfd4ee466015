// The program as the input method of a headless sway, correcting words in real
// applications: a GTK and a Qt window on Wayland, foot, and xterm under Xwayland.

#include "wayland/bed/BedWindows.h"
#include "wayland/bed/WaylandBed.h"

#include <gtest/gtest.h>

namespace qz::testing {
namespace {

// A configuration file with every key, as the settings store writes it.
std::string config(bool autoSwitch) {
    return std::string(R"({"autoSwitchEnabled":)") + (autoSwitch ? "true" : "false") +
           R"(,"showSwitchHUD":true,"playSound":false,"showTaskbarEntry":false,)"
           R"("launchAtLogin":false,"doubleShiftEnabled":true,"escUndoEnabled":true,)"
           R"("autoCheckUpdates":false,"autoInstallUpdates":false,"secondaryHotkey":"ctrlShiftL",)"
           R"("excludedApps":[],"userExceptions":[],"lastLayoutCyr":"","lastLayoutLat":"",)"
           R"("totalConversions":0})";
}

class WaylandScene : public ::testing::Test {
  protected:
    void SetUp() override {
#ifndef QZ_WAYLAND_BACKEND
        GTEST_SKIP() << "the program is built without the Wayland input-method backend";
#endif
    }
    // The bed, our program, then the window (its focus is the one the program sees first).
    void start(WindowKind kind, const std::string& configJson = {}) {
        bed_ = std::make_unique<WaylandBed>(configJson);
        ASSERT_TRUE(bed_->ok()) << bed_->error();
        ASSERT_TRUE(bed_->startProgram()) << bed_->error() << "\n" << bed_->log();
        window_ = std::make_unique<AnyWindow>(bed_->sway(), kind);
        ASSERT_TRUE(window_->ready()) << "window " << windowName(kind);
    }
    WaylandTypist& typist() {
        return bed_->typist();
    }
    std::string text() {
        return window_->typedText(typist());
    }
    // A wrong-layout word in a fresh normal field must still be fixed: the control for
    // the scenes where nothing may happen.
    void expectAWrongWordFixed(WindowKind kind) {
        window_.reset();
        bed_->sway().switchLayout(0);
        window_ = std::make_unique<AnyWindow>(bed_->sway(), kind);
        ASSERT_TRUE(window_->ready());
        typist().typeKeys("ghbdtn ");
        WaylandBed::settle();
        EXPECT_EQ(text(), "привет ") << bed_->log();
    }

    std::unique_ptr<WaylandBed> bed_;
    std::unique_ptr<AnyWindow> window_;
};

// Continuous typing: the next key goes down before Space comes up, and the
// program converts while the keys keep coming.
struct Typing {
    WindowKind window;
    double keysPerSecond;
    int startLayout;
    const char* usKeys;
    const char* expected;
};

void PrintTo(const Typing& t, std::ostream* os) {
    *os << windowName(t.window) << " " << t.keysPerSecond << " keys/s «" << t.usKeys << "»";
}

class WaylandTyping : public WaylandScene, public ::testing::WithParamInterface<Typing> {};

TEST_P(WaylandTyping, EveryWordComesOutAsMeant) {
    const Typing& t = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(t.window));
    ASSERT_TRUE(bed_->sway().switchLayout(t.startLayout));
    typist().typeAt(t.usKeys, t.keysPerSecond);
    WaylandBed::settle();
    EXPECT_EQ(text(), t.expected) << bed_->log();
}

std::string typingName(const ::testing::TestParamInfo<Typing>& info) {
    return std::string(windowName(info.param.window)) +
           std::to_string(static_cast<int>(info.param.keysPerSecond)) + "KeysPerSecond" +
           (info.param.startLayout == 0 ? "FromUs" : "FromRu");
}

// "ghbdtn vbh rfr ltkf" are the keys of "привет мир как дела".
INSTANTIATE_TEST_SUITE_P(
    Rollover, WaylandTyping,
    ::testing::Values(
        Typing{WindowKind::gtkText, 20, 0, "ghbdtn vbh rfr ltkf ", "привет мир как дела "},
        Typing{WindowKind::gtkText, 30, 0, "ghbdtn vbh rfr ltkf ", "привет мир как дела "},
        Typing{WindowKind::gtkText, 50, 0, "ghbdtn vbh rfr ltkf ", "привет мир как дела "},
        Typing{WindowKind::qtNormal, 30, 0, "ghbdtn vbh rfr ltkf ", "привет мир как дела "},
        Typing{WindowKind::foot, 30, 0, "ghbdtn vbh rfr ltkf ", "привет мир как дела "},
        Typing{WindowKind::xterm, 30, 0, "ghbdtn vbh rfr ltkf ", "привет мир как дела "},
        Typing{WindowKind::xterm, 50, 0, "ghbdtn vbh rfr ltkf ", "привет мир как дела "}),
    typingName);

// The user switched to Russian through sway: right words stay, a wrong one is fixed.
INSTANTIATE_TEST_SUITE_P(
    UserSwitchedLayout, WaylandTyping,
    ::testing::Values(Typing{WindowKind::gtkText, 30, 1, "ghbdtn vbh hello ", "привет мир hello "},
                      Typing{WindowKind::qtNormal, 30, 1, "ghbdtn vbh hello ", "привет мир hello "},
                      Typing{WindowKind::xterm, 30, 1, "ghbdtn vbh hello ", "привет мир hello "}),
    typingName);

// A capital right after a converted word: Shift goes down while Space is
// still held and the replacement runs.
INSTANTIATE_TEST_SUITE_P(
    Capitals, WaylandTyping,
    ::testing::Values(Typing{WindowKind::gtkText, 50, 0, "ghbdtn Vbh Rfr ", "привет Мир Как "},
                      Typing{WindowKind::xterm, 30, 0, "ghbdtn Vbh Rfr ", "привет Мир Как "}),
    typingName);

// The editing scenes in each kind of window: GTK and Qt on Wayland, xterm under Xwayland.
class WaylandInEachWindow : public WaylandScene,
                            public ::testing::WithParamInterface<WindowKind> {};

TEST_P(WaylandInEachWindow, ShiftHeldAcrossAReplacementStaysHeld) {
    ASSERT_NO_FATAL_FAILURE(start(GetParam()));
    typist().typeKeys("ghbdtn", 30);
    typist().key("Shift_L", true); // down before the word ends and during the replacement
    typist().tap("space", 60);
    typist().typeKeys("v", 30); // still shifted: a capital
    typist().key("Shift_L", false);
    typist().typeKeys("bh", 30);
    WaylandBed::settle();
    EXPECT_EQ(text(), "привет Мир") << bed_->log();
}

// Esc reaches no application here: the terminal would show it as ^[.
TEST_P(WaylandInEachWindow, EscRightAfterAConversionRestoresTheWordAndTheLayout) {
    ASSERT_NO_FATAL_FAILURE(start(GetParam()));
    typist().typeKeys("ghbdtn");
    typist().tap("space");
    ASSERT_TRUE(bed_->waitForLog("auto: «ghbdtn» → «привет»")) << bed_->log();
    WaylandBed::settle(800);
    typist().tap("Escape");
    WaylandBed::settle();
    EXPECT_EQ(bed_->sway().layout(), 0);
    EXPECT_EQ(text(), "ghbdtn ") << bed_->log();
}

TEST_P(WaylandInEachWindow, DoubleShiftConvertsTheLastWord) {
    ASSERT_NO_FATAL_FAILURE(start(GetParam(), config(false)));
    typist().typeKeys("ghbdtn ");
    typist().tap("Shift_L");
    typist().tap("Shift_L");
    EXPECT_TRUE(bed_->waitForLog("manual(word): «ghbdtn» → «привет»")) << bed_->log();
    WaylandBed::settle();
    EXPECT_EQ(text(), "привет ");
}

// Backspace pressed while Space is still down and the replacement is due
// arrives after the converted word.
TEST_P(WaylandInEachWindow, BackspaceRightAfterSpaceLandsBehindTheConvertedWord) {
    ASSERT_NO_FATAL_FAILURE(start(GetParam()));
    typist().typeKeys("ghbdtn", 40);
    typist().key("space", true);
    ASSERT_TRUE(bed_->waitForLog("auto: «ghbdtn» → «привет»", 3000)) << bed_->log();
    typist().tap("BackSpace", 10);
    typist().key("space", false);
    WaylandBed::settle();
    EXPECT_EQ(text(), "привет") << bed_->log();
}

INSTANTIATE_TEST_SUITE_P(Windows, WaylandInEachWindow,
                         ::testing::Values(WindowKind::gtkText, WindowKind::qtNormal,
                                           WindowKind::xterm),
                         [](const auto& info) { return std::string(windowName(info.param)); });

// Return and Tab right after Space, where the window takes them as text.
struct KeyAfterSpace {
    const char* key;
    const char* expected;
};

void PrintTo(const KeyAfterSpace& k, std::ostream* os) {
    *os << k.key;
}

class WaylandKeyAfterSpace : public WaylandScene,
                             public ::testing::WithParamInterface<KeyAfterSpace> {};

TEST_P(WaylandKeyAfterSpace, LandsBehindTheConvertedWord) {
    ASSERT_NO_FATAL_FAILURE(start(WindowKind::gtkText));
    typist().typeKeys("ghbdtn", 40);
    typist().key("space", true);
    ASSERT_TRUE(bed_->waitForLog("auto: «ghbdtn» → «привет»", 3000)) << bed_->log();
    typist().tap(GetParam().key, 10);
    typist().key("space", false);
    WaylandBed::settle();
    EXPECT_EQ(text(), GetParam().expected) << bed_->log();
}

INSTANTIATE_TEST_SUITE_P(Keys, WaylandKeyAfterSpace,
                         ::testing::Values(KeyAfterSpace{"Return", "привет \n"},
                                           KeyAfterSpace{"Tab", "привет \t"}),
                         [](const auto& info) { return std::string(info.param.key); });

// The application empties its field (a chat sending a message) and a capital
// word follows on the wrong layout: the whole word, its first key too, is converted.
class WaylandEmptiedField : public WaylandScene,
                            public ::testing::WithParamInterface<WindowKind> {};

TEST_P(WaylandEmptiedField, TheNextWordIsConvertedWhole) {
    ASSERT_NO_FATAL_FAILURE(start(GetParam()));
    typist().typeAt("ghbdtn ", 30);
    WaylandBed::settle();
    ASSERT_EQ(text(), "привет ");
    window_->toolkit()->clear();
    typist().typeAt("The Solution ", 30); // on the Russian layout by now
    WaylandBed::settle();
    EXPECT_EQ(text(), "The Solution ") << bed_->log();
}

INSTANTIATE_TEST_SUITE_P(Toolkits, WaylandEmptiedField,
                         ::testing::Values(WindowKind::gtkText, WindowKind::qtNormal),
                         [](const auto& info) { return std::string(windowName(info.param)); });

// A password field in each toolkit: nothing converted, typed into or logged.
// GTK tells the input method nothing but masked text; Qt 6.4 tells it nothing at all.
class WaylandPasswordFields : public WaylandScene,
                              public ::testing::WithParamInterface<WindowKind> {};

TEST_P(WaylandPasswordFields, AreNeverTouchedNorLogged) {
    ASSERT_NO_FATAL_FAILURE(start(GetParam()));
    typist().typeKeys("ghbdtn ");
    WaylandBed::settle();
    EXPECT_EQ(text(), "ghbdtn ");
    EXPECT_EQ(bed_->sway().layout(), 0);
    const std::string log = bed_->log();
    EXPECT_EQ(log.find("ghbdtn"), std::string::npos) << log;
    EXPECT_EQ(log.find("привет"), std::string::npos) << log;
    expectAWrongWordFixed(GetParam() == WindowKind::gtkPassword ? WindowKind::gtkEntry
                                                                : WindowKind::qtNormal);
}

INSTANTIATE_TEST_SUITE_P(Toolkits, WaylandPasswordFields,
                         ::testing::Values(WindowKind::gtkPassword, WindowKind::qtPassword),
                         [](const auto& info) { return std::string(windowName(info.param)); });

} // namespace
} // namespace qz::testing
