// The program correcting words in real applications under a private X server.

#include "integration/DesktopSession.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qz::testing {
namespace {

const std::vector<std::string> kEntry = {"zenity", "--entry", "--title=First", "--text=Проверка"};

class Desktop : public ::testing::Test {
  protected:
    void start(const std::vector<std::string>& app = kEntry, const std::string& config = {},
               KeyPath keys = KeyPath::nested, const std::string& windowClass = "Zenity",
               bool programFirst = false) {
        session_ = std::make_unique<DesktopSession>(config, keys);
        ASSERT_TRUE(session_->ok()) << session_->error();
        if (programFirst) {
            ASSERT_TRUE(session_->startProgram()) << session_->log();
        }
        ASSERT_TRUE(session_->startApplication(app, windowClass)) << "application window";
        if (!programFirst) {
            ASSERT_TRUE(session_->startProgram()) << session_->log();
        }
    }
    // A wrong-layout word in a fresh entry must still be fixed: the control for
    // the scenes where nothing may happen.
    void expectAWrongWordFixed() {
        ASSERT_TRUE(session_->startApplication(kEntry, "Zenity"));
        typist().selectGroup(0);
        typist().typeKeys("ghbdtn ");
        DesktopSession::settle();
        EXPECT_EQ(session_->finishApplication(), "привет \n");
    }
    Typist& typist() { return session_->typist(); }

    std::unique_ptr<DesktopSession> session_;
};

// A configuration file with every key, as the settings store writes it.
std::string config(bool autoSwitch, const std::string& excluded = "") {
    return std::string(R"({"autoSwitchEnabled":)") + (autoSwitch ? "true" : "false") +
           R"(,"showSwitchHUD":true,"playSound":false,"showTaskbarEntry":false,)"
           R"("launchAtLogin":false,"doubleShiftEnabled":true,"escUndoEnabled":true,)"
           R"("autoCheckUpdates":false,"autoInstallUpdates":false,"secondaryHotkey":"ctrlShiftL",)"
           R"("excludedApps":[)" +
           excluded +
           R"(],"userExceptions":[],"lastLayoutCyr":"","lastLayoutLat":"",)"
           R"("totalConversions":0})";
}

// The basics both ways a user's keys arrive: from a keyboard device, and
// through XTEST as remote desktops and on-screen keyboards send them.
class BothKeyPaths : public Desktop, public ::testing::WithParamInterface<KeyPath> {};

INSTANTIATE_TEST_SUITE_P(Input, BothKeyPaths, ::testing::Values(KeyPath::nested, KeyPath::xtest),
                         [](const auto& info) {
                             return info.param == KeyPath::nested ? "Keyboard" : "Xtest";
                         });

TEST_P(BothKeyPaths, WrongLayoutWordEndedBySpaceIsRetypedAndTheLayoutSwitches) {
    ASSERT_NO_FATAL_FAILURE(start(kEntry, {}, GetParam()));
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
    ASSERT_NO_FATAL_FAILURE(start());
    typist().typeKeys("ghbdtn");
    // The dialog closes on the one Return that follows the converted word.
    EXPECT_EQ(session_->finishApplication(true), "привет\n");
}

TEST_F(Desktop, CorrectWordsStayInBothLanguages) {
    ASSERT_NO_FATAL_FAILURE(start());
    typist().typeKeys("hello world ");
    typist().selectGroup(1);
    typist().typeKeys("ghbdtn vbh "); // привет мир on the Russian layout
    typist().typeKeys("hello ");      // control: "руддщ" on the Russian layout is fixed
    DesktopSession::settle();
    EXPECT_EQ(session_->finishApplication(), "hello world привет мир hello \n");
    const std::string log = session_->log();
    EXPECT_NE(log.find("auto: «руддщ» → «hello»"), std::string::npos) << log;
    EXPECT_EQ(log.find("auto:"), log.rfind("auto:")) << log;
}

TEST_F(Desktop, EscRightAfterAConversionRestoresTheWordAndTheLayout) {
    ASSERT_NO_FATAL_FAILURE(start());
    typist().typeKeys("ghbdtn");
    typist().tap("space");
    ASSERT_TRUE(session_->waitForLog("auto: «ghbdtn» → «привет»"));
    DesktopSession::settle(800); // a loaded machine finishes the replacement late
    typist().tap("Escape");      // the dialog would close if Esc reached it
    DesktopSession::settle();
    EXPECT_EQ(typist().group(), 0);
    EXPECT_EQ(session_->finishApplication(), "ghbdtn \n");
}

TEST_F(Desktop, ExcludedApplicationIsLeftAlone) {
    ASSERT_NO_FATAL_FAILURE(start(kEntry, config(true, R"("Zenity","zenity")")));
    typist().typeKeys("ghbdtn ");
    DesktopSession::settle();
    EXPECT_EQ(session_->finishApplication(), "ghbdtn \n");
    // Control: the same word in an application not on the list.
    ASSERT_TRUE(session_->startApplication({"yad", "--entry"}, "Yad"));
    typist().typeKeys("ghbdtn ");
    DesktopSession::settle();
    EXPECT_EQ(session_->finishApplication(), "привет \n");
}

TEST_F(Desktop, DoubleShiftConvertsTheLastWord) {
    ASSERT_NO_FATAL_FAILURE(start(kEntry, config(false)));
    typist().typeKeys("ghbdtn ");
    typist().tap("Shift_L");
    typist().tap("Shift_L");
    EXPECT_TRUE(session_->waitForLog("manual(word): «ghbdtn» → «привет»"));
    DesktopSession::settle();
    EXPECT_EQ(session_->finishApplication(), "привет \n");
}

TEST_F(Desktop, DoubleShiftConvertsTheSelection) {
    ASSERT_NO_FATAL_FAILURE(start(kEntry, config(false)));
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
    ASSERT_NO_FATAL_FAILURE(start(kEntry, config(false)));
    typist().typeKeys("ghbdtn");
    typist().chord({"Control_L", "Shift_L", "l"});
    EXPECT_TRUE(session_->waitForLog("manual(word): «ghbdtn» → «привет»"));
    DesktopSession::settle();
    EXPECT_EQ(session_->finishApplication(), "привет\n");
}

// Autorepeat differs by path. Through XTEST the server repeats the held key
// itself. Xnest leaves repeating to the outer server and passes each repeat on
// as a release and a new press (measured: 9 presses and 9 releases reach a
// window in the nested server for a key held 0.9 s).
class HeldKey : public BothKeyPaths {};

INSTANTIATE_TEST_SUITE_P(Xtest, HeldKey, ::testing::Values(KeyPath::xtest));
INSTANTIATE_TEST_SUITE_P(Keyboard, HeldKey, ::testing::Values(KeyPath::nested));

TEST_P(HeldKey, NeverLeavesTheWordOutOfStep) {
    ASSERT_NO_FATAL_FAILURE(start(kEntry, {}, GetParam()));
    typist().hold("g", 900); // autorepeat types many g's
    typist().typeKeys("hbdtn ");
    typist().typeKeys("ghbdtn "); // control
    DesktopSession::settle();
    const std::string text = session_->finishApplication();
    EXPECT_NE(text.find("ggghbdtn привет \n"), std::string::npos) << text;
    EXPECT_EQ(text.find("п"), text.find("привет \n")) << text;
}

TEST_F(Desktop, SwitchingApplicationsForgetsTheWord) {
    ASSERT_NO_FATAL_FAILURE(start());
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
    typist().typeKeys("ghbdtn "); // control
    DesktopSession::settle();
    EXPECT_EQ(session_->finishApplication(), "ghbdtn привет \n");
}

TEST_P(BothKeyPaths, KeysTypedWhileTheReplacementWaitsLandBehindIt) {
    ASSERT_NO_FATAL_FAILURE(start(kEntry, {}, GetParam()));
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

// Esc takes a conversion back while the next word's capital is on its way. Esc is
// grabbed synchronously: keys typed until the program answers wait in the server and
// reach the keyboard only then, so a Shift among them must neither capitalise the
// restored word nor be lost for the capital.
// Keys from a keyboard only: XTest input cannot be held, so keys sent at the same moment
// as the undo may land inside it.
TEST_F(Desktop, EscUndoWhileTheNextCapitalIsTyped) {
    ASSERT_NO_FATAL_FAILURE(start());
    struct Step {
        const char* key;
        bool down;
    };
    using Steps = std::vector<Step>;
    const std::vector<std::pair<const char*, Steps>> scenes = {
        {"ghbdtn",
         {{"Escape", true},
          {"Escape", false},
          {"Shift_L", true},
          {"a", true},
          {"a", false},
          {"Shift_L", false}}},
        {"vbhjdjq",
         {{"Shift_L", true},
          {"Escape", true},
          {"Escape", false},
          {"a", true},
          {"a", false},
          {"Shift_L", false}}},
        {"lheubt",
         {{"Shift_L", true},
          {"Escape", true},
          {"a", true},
          {"Escape", false},
          {"Shift_L", false},
          {"a", false}}},
        {"ckjdfhm",
         {{"Escape", true},
          {"Shift_L", true},
          {"Escape", false},
          {"a", true},
          {"Shift_L", false},
          {"a", false}}},
    };
    std::string want;
    for (const auto& [word, steps] : scenes) {
        typist().selectGroup(0);
        typist().typeAt(std::string(word) + " ", 30);
        ASSERT_TRUE(session_->waitForLog(std::string("auto: «") + word + "»"));
        DesktopSession::settle(120);
        for (const Step& step : steps) {
            typist().key(step.key, step.down);
        }
        typist().typeKeys("lso ", 30);
        DesktopSession::settle(600);
        want += std::string(word) + " Also ";
    }
    EXPECT_EQ(session_->finishApplication(), want + "\n") << session_->log();
}

// Reads what a process has written to fd until the text appears (or timeoutMs).
bool waitForOutput(int fd, const std::string& text, int timeoutMs, std::string& seen) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            char buffer[256];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            seen.append(buffer, static_cast<std::size_t>(n));
        }
    }
    return seen.find(text) != std::string::npos;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Continuous typing: the next key goes down before Space comes up, and the
// program converts while the keys keep coming.
struct Typing {
    KeyPath keys;
    double keysPerSecond;
    int startGroup;
    const char* usKeys;
    const char* expected;
};

std::string typingName(const ::testing::TestParamInfo<Typing>& info) {
    return std::string(info.param.keys == KeyPath::nested ? "Keyboard" : "Xtest") +
           std::to_string(static_cast<int>(info.param.keysPerSecond)) + "KeysPerSecond" +
           (info.param.startGroup == 0 ? "FromUs" : "FromRu");
}

class ContinuousTyping : public Desktop, public ::testing::WithParamInterface<Typing> {};

TEST_P(ContinuousTyping, EveryWordComesOutAsMeant) {
    const Typing& t = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(kEntry, {}, t.keys));
    typist().selectGroup(t.startGroup);
    typist().typeAt(t.usKeys, t.keysPerSecond);
    DesktopSession::settle();
    EXPECT_EQ(session_->finishApplication(), t.expected);
}

// "ghbdtn vbh rfr ltkf" are the keys of "привет мир как дела"; "hello world"
// typed on the Russian layout reads "руддщ цщкдв".
INSTANTIATE_TEST_SUITE_P(
    Rollover, ContinuousTyping,
    ::testing::Values(
        Typing{KeyPath::nested, 20, 0, "ghbdtn vbh rfr ltkf ", "привет мир как дела \n"},
        Typing{KeyPath::nested, 30, 0, "ghbdtn vbh rfr ltkf ", "привет мир как дела \n"},
        Typing{KeyPath::nested, 50, 0, "ghbdtn vbh rfr ltkf ", "привет мир как дела \n"},
        Typing{KeyPath::nested, 30, 1, "hello world again ", "hello world again \n"},
        Typing{KeyPath::xtest, 20, 0, "ghbdtn vbh rfr ltkf ", "привет мир как дела \n"}),
    typingName);

// A capital right after a converted word: Shift goes down while Space is
// still held and the replacement runs.
INSTANTIATE_TEST_SUITE_P(
    Capitals, ContinuousTyping,
    ::testing::Values(Typing{KeyPath::nested, 20, 0, "ghbdtn Vbh Rfr ", "привет Мир Как \n"},
                      Typing{KeyPath::nested, 50, 0, "ghbdtn Vbh Rfr ", "привет Мир Как \n"},
                      Typing{KeyPath::xtest, 20, 0, "ghbdtn Vbh Rfr ", "привет Мир Как \n"}),
    typingName);

TEST_F(Desktop, ShiftHeldAcrossAReplacementStaysHeld) {
    ASSERT_NO_FATAL_FAILURE(start());
    typist().typeKeys("ghbdtn", 30);
    typist().key("Shift_L", true); // down before the word ends and during the replacement
    typist().tap("space", 60);
    typist().typeKeys("v", 30); // still shifted: a capital
    typist().key("Shift_L", false);
    typist().typeKeys("bh", 30);
    DesktopSession::settle();
    EXPECT_EQ(session_->finishApplication(), "привет Мир\n");
}

// A key pressed right after Space, while Space is still down and the
// replacement is due, arrives after the converted word.
struct KeyAfterSpace {
    const char* key;
    const char* thenUsKeys; // typed afterwards (on the Russian layout by then)
    bool thenReturn;
    const char* expected;
};

class KeyRightAfterSpace : public Desktop, public ::testing::WithParamInterface<KeyAfterSpace> {};

TEST_P(KeyRightAfterSpace, LandsBehindTheConvertedWord) {
    const KeyAfterSpace& k = GetParam();
    ASSERT_NO_FATAL_FAILURE(start());
    typist().typeKeys("ghbdtn", 40);
    typist().key("space", true);
    // Once the engine has decided: a key before that may reach the application first
    // (KeysThatBeatTheHoldAreTakenIntoAccount).
    ASSERT_TRUE(session_->waitForLog("auto: «ghbdtn» → «привет»", 3000, 1));
    typist().tap(k.key, 10);
    typist().key("space", false);
    typist().typeKeys(k.thenUsKeys, 40);
    DesktopSession::settle();
    EXPECT_EQ(session_->finishApplication(k.thenReturn), k.expected) << session_->log();
}

// Keys pressed together with Space often reach the server before the engine has decided
// and the keys are held: they are then in the application already, and the replacement
// takes them into account.
TEST_F(Desktop, KeysThatBeatTheHoldAreTakenIntoAccount) {
    ASSERT_NO_FATAL_FAILURE(start());
    for (const char* key : {"BackSpace", "v", "BackSpace", "BackSpace"}) {
        typist().typeKeys("ghbdtn", 40);
        typist().key("space", true);
        typist().tap(key, 1);
        typist().key("space", false);
        DesktopSession::settle(300);
        typist().selectGroup(0);
        typist().tap("space", 40);
    }
    DesktopSession::settle();
    EXPECT_EQ(session_->finishApplication(true), "привет привет м привет привет \n");
}

std::string keyName(const ::testing::TestParamInfo<KeyAfterSpace>& info) {
    return info.param.key;
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyRightAfterSpace,
                         // The dialog closes on the Return.
                         ::testing::Values(KeyAfterSpace{"Return", "", false, "привет \n"}),
                         keyName);
INSTANTIATE_TEST_SUITE_P(EditingKeys, KeyRightAfterSpace,
                         ::testing::Values(KeyAfterSpace{"BackSpace", "", true, "привет\n"},
                                           // "f" is "а" on the Russian layout
                                           KeyAfterSpace{"Left", "f", true, "привета \n"}),
                         keyName);

// A click right behind Space is held with the keys and made after the converted word, at
// the place it was made.
TEST_F(Desktop, ClickDuringAReplacementNeverSplitsIt) {
    ASSERT_NO_FATAL_FAILURE(start());
    // The entry's left end, in the dialog zenity draws under openbox.
    int fd = -1;
    const pid_t xdotool = session_->x().spawnCapturing(
        {"xdotool", "getactivewindow", "getwindowgeometry", "--shell"}, {}, &fd);
    const std::string geometry = session_->x().collect(xdotool, fd, 2000);
    const auto field = [&](const char* name) {
        const auto at = geometry.find(name);
        return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + 2);
    };
    ASSERT_GE(field("X="), 0) << geometry;
    typist().typeKeys("ghbdtn", 40);
    typist().key("space", true);
    // 15 ms on: faster than a hand, and after the hold took hold (a click in the first
    // millisecond, before the grab is in place, reaches the application at once).
    DesktopSession::settle(15);
    typist().click(field("X=") + 22, field("Y=") + 32); // puts the cursor before the text
    typist().key("space", false);
    DesktopSession::settle(300);
    typist().typeKeys("vbh", 40);
    DesktopSession::settle();
    // Either the click waits for the converted word, or it cancels the
    // replacement that has not started; never a word cut in two.
    const std::string log = session_->log();
    const std::string text = session_->finishApplication();
    EXPECT_TRUE(text == "мирпривет \n" || text == "vbhghbdtn \n") << text << log;
}

TEST_F(Desktop, AltTabAfterAWordDoesNotConvertIt) {
    ASSERT_NO_FATAL_FAILURE(start());
    typist().typeKeys("ghbdtn");
    typist().chord({"Alt_L", "Tab"}); // the window manager's switcher, not a word's end
    DesktopSession::settle();
    EXPECT_EQ(session_->log().find("auto:"), std::string::npos) << session_->log();
    // Control: a word typed afterwards is converted. The switcher of the window manager
    // may take the first key after it, so that key is a throw-away "x".
    typist().typeKeys("x ghbdtn ");
    DesktopSession::settle();
    const std::string text = session_->finishApplication();
    EXPECT_TRUE(text == "ghbdtn привет \n" || text == "ghbdtnx привет \n") << text;
}

TEST_F(Desktop, NothingIsTakenWhileAnotherProgramHoldsTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(start());
    int out = -1;
    const pid_t grabber = session_->x().spawnCapturing({QZ_KEYBOARD_GRABBER}, {}, &out);
    std::string seen;
    ASSERT_TRUE(waitForOutput(out, "grabbed\n", 5000, seen));
    typist().typeKeys("gfhjkm "); // a passphrase: "пароль" on the other layout
    typist().tap("Return");       // ends the grabber
    // The grabber got exactly the keys, nothing erased or retyped.
    EXPECT_EQ(seen.substr(seen.find('\n') + 1) + session_->x().collect(grabber, out, 5000),
              "gfhjkm ");
    EXPECT_EQ(typist().group(), 0);
    DesktopSession::settle(300);
    const std::string log = session_->log();
    EXPECT_EQ(log.find("gfhjkm"), std::string::npos) << log;
    EXPECT_EQ(log.find("пароль"), std::string::npos) << log;
    typist().typeKeys("ghbdtn "); // control
    DesktopSession::settle();
    EXPECT_EQ(session_->finishApplication(), "привет \n");
}

TEST_F(Desktop, DoubleShiftInATerminalNeverInterruptsTheRunningProgram) {
    TempDir dir;
    const std::string file = (dir / "typed.txt").string();
    ASSERT_NO_FATAL_FAILURE(
        start({"xterm", "-e", "sh", "-c", "cat > \"$0\"; echo ended >> \"$0\"", file},
              config(false), KeyPath::nested, "XTerm"));
    typist().typeKeys("ghbdtn");
    typist().tap("Shift_L");
    typist().tap("Shift_L");
    ASSERT_TRUE(session_->waitForLog("manual(word): «ghbdtn» → «привет»")) // control
        << session_->log();
    DesktopSession::settle();
    typist().tap("Return");
    // No word now: the selection path, which may not press Control+C here.
    typist().tap("Shift_L");
    typist().tap("Shift_L");
    DesktopSession::settle(1500);
    typist().typeKeys("42");
    typist().tap("Return");
    typist().chord({"Control_L", "d"}); // end of input: cat ends by itself
    for (int i = 0; i < 50 && fileText(file).find("ended") == std::string::npos; ++i) {
        DesktopSession::settle(100);
    }
    EXPECT_EQ(fileText(file), "привет\n42\nended\n") << session_->log();
}

// A password field in each toolkit: nothing converted, typed into or logged.
struct PasswordField {
    const char* name;
    std::vector<std::string> argv;
    const char* windowClass;
    // Qt reads the desktop's accessibility switch when it starts: its applications
    // show their roles only when started after the program, as at login.
    bool programFirst;
};

class PasswordFields : public Desktop, public ::testing::WithParamInterface<PasswordField> {};

TEST_P(PasswordFields, AreNeverTouchedNorLogged) {
    const PasswordField& p = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(p.argv, {}, KeyPath::nested, p.windowClass, p.programFirst));
    typist().typeKeys("ghbdtn ");
    DesktopSession::settle();
    EXPECT_EQ(session_->finishApplication(), "ghbdtn \n");
    EXPECT_EQ(typist().group(), 0);
    const std::string log = session_->log();
    EXPECT_EQ(log.find("ghbdtn"), std::string::npos) << log;
    EXPECT_EQ(log.find("привет"), std::string::npos) << log;
    expectAWrongWordFixed();
}

std::string toolkitName(const ::testing::TestParamInfo<PasswordField>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Gtk, PasswordFields,
                         ::testing::Values(PasswordField{
                             "Zenity", {"zenity", "--password"}, "Zenity", false}),
                         toolkitName);
INSTANTIATE_TEST_SUITE_P(Qt, PasswordFields,
                         ::testing::Values(PasswordField{
                             "QLineEdit", {QZ_QT_PASSWORD}, "qz-test-qt-password", true}),
                         toolkitName);

} // namespace
} // namespace qz::testing
