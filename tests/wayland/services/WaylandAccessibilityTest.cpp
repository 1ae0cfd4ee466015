// Password fields as the text input describes them, the focused field's own selection,
// and how the Wayland accessibility combines them with AT-SPI and the lock.

#include "platform/wayland/WaylandAccessibility.h"

#include "fakes/FakeAccessibility.h"
#include "platform/wayland/WaylandSelection.h"

#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace qz::platform::wayland {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t normal = 0;
constexpr std::uint32_t terminal = 13;
constexpr std::uint32_t password = 8;
constexpr std::uint32_t pin = 9;
constexpr std::uint32_t hidden = 0x40;
constexpr std::uint32_t sensitive = 0x80;
constexpr std::uint32_t spellcheck = 0x2;

TextField field(std::uint32_t purpose, std::uint32_t hints,
                std::optional<std::string> text = std::nullopt, std::uint32_t cursor = 0,
                std::uint32_t anchor = 0) {
    TextField f;
    f.active = true;
    f.purpose = purpose;
    f.hints = hints;
    if (text) {
        f.surrounding = SurroundingText{*text, cursor, anchor};
    }
    return f;
}

TEST(WaylandAccessibilityTest, TellsPasswordFieldsFromTheirContentTypeAndMasks) {
    struct Case {
        const char* what;
        TextField field;
        bool secure;
    };
    const Case cases[] = {
        {"purpose password", field(password, 0), true},
        {"purpose pin", field(pin, 0), true},
        {"hidden text hint", field(normal, hidden | spellcheck), true},
        {"sensitive data hint", field(normal, sensitive), true},
        {"GTK3 entry with visibility off", field(normal, 0, "●●●●●●", 18, 18), true},
        {"bullets", field(normal, 0, "••", 6, 6), true},
        {"asterisks", field(normal, 0, "****", 4, 4), true},
        {"mixed masks", field(normal, 0, "●*•", 7, 7), true},
        {"plain text", field(normal, 0, "ghbdtn", 6, 6), false},
        {"a mask inside words", field(normal, 0, "5 * 3 ●", 9, 9), false},
        {"empty field", field(normal, 0, "", 0, 0), false},
        {"terminal without surrounding text", field(terminal, 0), false},
        {"spell-checked prose", field(normal, spellcheck, "привет", 12, 12), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSecureTextField(c.field), c.secure) << c.what;
    }
    TextField inactive = field(password, hidden, "●●");
    inactive.active = false;
    EXPECT_FALSE(isSecureTextField(inactive)) << "a text input no longer focused";
}

TEST(WaylandAccessibilityTest, ReadsTheSelectionBetweenAnchorAndCursorInBytes) {
    struct Case {
        const char* what;
        TextField field;
        std::optional<std::string> selection;
    };
    // "привет мир": 12 bytes of "привет", a space, 6 bytes of "мир".
    const std::string text = "привет мир";
    const Case cases[] = {
        {"anchor before cursor", field(normal, 0, text, 19, 13), "мир"},
        {"cursor before anchor", field(normal, 0, text, 0, 12), "привет"},
        {"nothing selected", field(normal, 0, text, 19, 19), std::nullopt},
        {"no surrounding text", field(normal, 0), std::nullopt},
        {"offset inside a letter", field(normal, 0, text, 0, 5), std::nullopt},
        {"offset past the end", field(normal, 0, text, 13, 40), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(selectionInField(c.field), c.selection) << c.what;
    }
}

struct Bed {
    TextFieldFacts facts;
    fakes::FakeAccessibility atSpi;
    bool grab = true;
    bool locked = false;
    WaylandAccessibility accessibility{facts, atSpi, [this] { return grab; },
                                       [this] { return locked; }};
};

TEST(WaylandAccessibilityTest, SecureFromTheTextInputFirstThenAtSpi) {
    Bed bed;
    bed.atSpi.focused = FocusedElement{"text", {}};
    bed.facts.set(field(normal, 0, "●●●", 9, 9));
    EXPECT_EQ(bed.accessibility.focusedElement()->role, Accessibility::secureTextFieldRole);

    // A Qt 6.4 window tells the input method nothing: AT-SPI knows its password field.
    bed.facts.set(TextField{});
    bed.atSpi.focusPasswordField();
    EXPECT_EQ(bed.accessibility.focusedElement()->role, Accessibility::secureTextFieldRole);
    bed.atSpi.focused = FocusedElement{"text", {}};
    EXPECT_EQ(bed.accessibility.focusedElement()->role, "text");
    bed.atSpi.failFocusQuery();
    EXPECT_FALSE(bed.accessibility.focusedElement());
}

TEST(WaylandAccessibilityTest, WhileLockedNothingIsFocusedAndSecureInputIsOn) {
    Bed bed;
    bed.facts.set(field(normal, 0, "ghbdtn", 0, 6));
    EXPECT_FALSE(bed.accessibility.isSecureInputEnabled());
    bed.locked = true;
    EXPECT_TRUE(bed.accessibility.isSecureInputEnabled());
    // AT-SPI still names the window behind the locker.
    EXPECT_FALSE(bed.accessibility.focusedElement());
    EXPECT_FALSE(bed.accessibility.selectedText());
}

TEST(WaylandAccessibilityTest, TrustedOnlyWhileTheGrabIsHeld) {
    Bed bed;
    EXPECT_TRUE(bed.accessibility.isTrusted());
    bed.grab = false;
    EXPECT_FALSE(bed.accessibility.isTrusted());
}

TEST(WaylandAccessibilityTest, SelectionFromAtSpiElseFromTheFieldNeverFromAPassword) {
    Bed bed;
    fakes::FakeTextField atSpiField;
    bed.atSpi.field = &atSpiField;
    atSpiField.type("ntcn");
    atSpiField.selectLast(4);
    bed.facts.set(field(normal, 0, "ghbdtn vbh", 0, 6));
    EXPECT_EQ(bed.accessibility.selectedText()->text, "ntcn");

    bed.atSpi.field = nullptr;
    const auto fromField = bed.accessibility.selectedText();
    ASSERT_TRUE(fromField);
    EXPECT_EQ(fromField->text, "ghbdtn");
    EXPECT_FALSE(fromField->writeBack);

    bed.facts.set(field(password, hidden, "●●●", 0, 9));
    EXPECT_FALSE(bed.accessibility.selectedText());
}

TEST(WaylandAccessibilityTest, PipeReadsEndAtEofAndGiveUpOnSizeOrSilence) {
    struct Case {
        const char* what;
        std::string written;
        bool close;
        std::size_t cap;
        std::optional<std::string> read;
    };
    const Case cases[] = {
        {"whole text", "привет", true, 100, "привет"},
        {"nothing", "", true, 100, ""},
        {"larger than the cap", std::string(5000, 'x'), true, 4096, std::nullopt},
        {"owner never closes", "half", false, 100, std::nullopt},
    };
    for (const auto& c : cases) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        std::thread writer([&] {
            ASSERT_EQ(::write(ends[1], c.written.data(), c.written.size()),
                      static_cast<ssize_t>(c.written.size()));
            if (c.close) {
                ::close(ends[1]);
            }
        });
        writer.join();
        EXPECT_EQ(readAllWithin(ends[0], 50ms, c.cap), c.read) << c.what;
        ::close(ends[0]);
        if (!c.close) {
            ::close(ends[1]);
        }
    }
}

} // namespace
} // namespace qz::platform::wayland
