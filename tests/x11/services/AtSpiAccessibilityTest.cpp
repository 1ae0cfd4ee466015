// Accessibility of real GTK dialogs through AT-SPI: a password field is reported as
// secure (also when it had the focus before we started) and stops being so when it goes,
// an entry is not, and a selection is read and replaced in place.

#include "platform/x11/AtSpiAccessibility.h"

#include "platform/x11/AccessibilitySwitch.h"
#include "x11/XvfbSession.h"
#include "x11/services/ServiceTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace qz::platform::x11 {
namespace {

using namespace std::chrono_literals;
using testing::XvfbSession;

// libatspi keeps one connection per process: one session and one instance for the suite.
class AtSpiAccessibilityTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The accessibility bus's socket lives in the runtime directory that its launcher
        // inherits: a private one keeps parallel sessions from sharing (and stealing) it.
        char runtimeDir[] = "/tmp/qz-atspi-XXXXXX";
        if (::mkdtemp(runtimeDir) != nullptr) {
            privateRuntimeDir = runtimeDir;
            ::setenv("XDG_RUNTIME_DIR", runtimeDir, 1);
        }
        session = new XvfbSession({.windowManager = true, .sessionBus = true});
        if (!session->ok()) {
            return;
        }
        ::setenv("DISPLAY", session->display().c_str(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", session->busAddress().c_str(), 1);
        ::unsetenv("AT_SPI_BUS_ADDRESS");
        accessibility =
            new AtSpiAccessibility(std::make_unique<ForeignGrabDetector>(session->display()));
        accessibility->start();
    }

    static void TearDownTestSuite() {
        delete accessibility; // before the bus goes
        accessibility = nullptr;
        delete session;
        session = nullptr;
        if (!privateRuntimeDir.empty()) {
            std::filesystem::remove_all(privateRuntimeDir);
        }
    }

    void SetUp() override {
        ASSERT_TRUE(session->ok()) << session->error();
        ASSERT_TRUE(testing::eventually([] { return accessibility->isListening(); }))
            << "no accessibility bus";
    }

    static std::optional<std::string> focusedRole() {
        const auto element = accessibility->focusedElement();
        return element ? element->role : std::nullopt;
    }

    static bool focusedRoleIs(const std::string& role) { return focusedRole() == role; }

    static inline std::string privateRuntimeDir;
    static inline XvfbSession* session = nullptr;
    static inline AtSpiAccessibility* accessibility = nullptr;
};

TEST_F(AtSpiAccessibilityTest, PasswordFieldIsSecureUntilItGoes) {
    for (const auto& argv : {std::vector<std::string>{"zenity", "--password"},
                             std::vector<std::string>{"zenity", "--entry", "--hide-text"}}) {
        const pid_t dialog = session->spawn(argv);
        ASSERT_GT(dialog, 0);
        EXPECT_TRUE(testing::eventually([] { return focusedRoleIs("password text"); }))
            << argv.back() << ": " << focusedRole().value_or("none");
        EXPECT_FALSE(accessibility->selectedText().has_value()); // never read from a password
        session->end(dialog);
        EXPECT_TRUE(testing::eventually([] { return !focusedRoleIs("password text"); }))
            << argv.back();
    }
}

TEST_F(AtSpiAccessibilityTest, AFieldFocusedBeforeStartingIsFoundAtStart) {
    const pid_t dialog = session->spawn({"zenity", "--password"});
    ASSERT_TRUE(testing::eventually([] { return focusedRoleIs("password text"); }));
    accessibility->stop();
    EXPECT_FALSE(accessibility->focusedElement().has_value());
    // Restarted while the focus stays put: no event will name the field.
    accessibility->start();
    EXPECT_TRUE(testing::eventually([] { return focusedRoleIs("password text"); }))
        << focusedRole().value_or("none");
    session->end(dialog);
}

TEST_F(AtSpiAccessibilityTest, FocusInAnApplicationWithoutAccessibilityEndsTheSecureState) {
    if (!testing::installed("xterm")) {
        GTEST_SKIP() << "xterm is not installed";
    }
    const pid_t dialog = session->spawn({"zenity", "--password"});
    ASSERT_TRUE(testing::eventually([] { return focusedRoleIs("password text"); }));
    const pid_t terminal = session->spawn({"xterm"});
    EXPECT_TRUE(testing::eventually([] { return !focusedRoleIs("password text"); }))
        << focusedRole().value_or("none");
    session->end(terminal);
    session->end(dialog);
}

TEST_F(AtSpiAccessibilityTest, EntryIsATextFieldAndItsSelectionIsReplacedInPlace) {
    int out = -1;
    const pid_t dialog = session->spawnCapturing({"zenity", "--entry"}, {}, &out);
    ASSERT_GT(dialog, 0);
    ASSERT_TRUE(testing::eventually([] { return focusedRoleIs("entry"); }))
        << focusedRole().value_or("none");

    ASSERT_EQ(session->run({"xdotool", "type", "ghbdtn vbh"}), 0);
    EXPECT_FALSE(accessibility->selectedText().has_value()); // a caret is no selection
    ASSERT_EQ(session->run({"xdotool", "key", "ctrl+a"}), 0);
    std::optional<SelectionRead> selection;
    ASSERT_TRUE(testing::eventually([&] {
        selection = accessibility->selectedText();
        return selection.has_value();
    }));
    EXPECT_EQ(selection->text, "ghbdtn vbh");
    EXPECT_EQ(selection->applicationId, "zenity");
    ASSERT_TRUE(selection->writeBack);
    EXPECT_TRUE(selection->writeBack("привет мир"));
    // A second write of the same selection would replace something else.
    EXPECT_FALSE(selection->writeBack("again"));

    ASSERT_EQ(session->run({"xdotool", "key", "Return"}), 0);
    EXPECT_EQ(session->collect(dialog, out, 5000), "привет мир\n");
}

// Qt exposes its widgets only while the desktop's accessibility is on: the switch turns
// it on (and back off), and a Qt password field is then told from an ordinary one.
// Qt often joins the bus after its window took the focus, so no focus event is sent:
// the tracker finds the focus when the application joins.
TEST_F(AtSpiAccessibilityTest, SwitchLetsQtShowItsPasswordFieldAndRestoresTheSetting) {
#ifndef QZ_QT_LINE_EDIT
    GTEST_SKIP() << "built without Qt Widgets";
#else
    const auto setEnabled = [](bool on) {
        return session->run({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                             "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                             "string:org.a11y.Status", "string:IsEnabled",
                             on ? "variant:boolean:true" : "variant:boolean:false"});
    };
    ASSERT_EQ(setEnabled(false), 0);
    ASSERT_FALSE(desktopAccessibilityEnabled());
    {
        AccessibilitySwitch accessibilitySwitch;
        ASSERT_TRUE(accessibilitySwitch.enable());
        EXPECT_TRUE(accessibilitySwitch.changedIt());
        EXPECT_TRUE(desktopAccessibilityEnabled());

        struct Case {
            const char* argument;
            const char* role;
        };
        // The ordinary field is the positive control: Qt answers at all.
        for (const Case c : {Case{"--plain", "entry"}, Case{"--password", "password text"}}) {
            const pid_t app = session->spawn({QZ_QT_LINE_EDIT, c.argument});
            ASSERT_GT(app, 0);
            EXPECT_TRUE(testing::eventually([&] { return focusedRoleIs(c.role); }))
                << c.argument << ": " << focusedRole().value_or("none");
            if (std::string(c.argument) == "--password") {
                EXPECT_FALSE(accessibility->selectedText().has_value());
            }
            session->end(app);
        }
    }
    EXPECT_FALSE(desktopAccessibilityEnabled()); // put back as it was
    {
        // Already on: left alone, and left on.
        AccessibilitySwitch accessibilitySwitch;
        ASSERT_EQ(setEnabled(true), 0);
        EXPECT_TRUE(accessibilitySwitch.enable());
        EXPECT_FALSE(accessibilitySwitch.changedIt());
    }
    EXPECT_TRUE(desktopAccessibilityEnabled());
#endif
}

TEST(AtSpiWithoutBusTest, AnswersNothingAndStopsCleanly) {
    if (atspi_is_initialized()) {
        GTEST_SKIP() << "the library is already connected in this process";
    }
    XvfbSession session;
    ASSERT_TRUE(session.ok()) << session.error();
    ::setenv("DISPLAY", session.display().c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qz-bus", 1);
    ::unsetenv("AT_SPI_BUS_ADDRESS");
    AtSpiAccessibility accessibility(nullptr);
    accessibility.start();
    // Give the connection attempt its chance; it must fail without taking the process down.
    EXPECT_FALSE(testing::eventually([&] { return accessibility.isListening(); },
                                     std::chrono::milliseconds(1000)));
    EXPECT_FALSE(accessibility.focusedElement().has_value());
    EXPECT_FALSE(accessibility.selectedText().has_value());
    EXPECT_FALSE(accessibility.isSecureInputEnabled());
    accessibility.stop();
    // Nothing to switch on without a bus, and nothing to put back.
    AccessibilitySwitch accessibilitySwitch;
    EXPECT_FALSE(accessibilitySwitch.enable());
    EXPECT_FALSE(accessibilitySwitch.changedIt());
}

} // namespace
} // namespace qz::platform::x11
