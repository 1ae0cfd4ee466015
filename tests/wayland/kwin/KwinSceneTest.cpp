// The program as KWin's input method on a headless KWin, in a GTK 3 window: a word
// typed on the wrong layout is converted and the layout switched, a right word and a
// password field are left alone (each with a control showing that a wrong word is
// converted in the same session).

#include "wayland/kwin/KwinBed.h"

#include <gtest/gtest.h>
#include <thread>

namespace qz::testing {
namespace {

class KwinScene : public ::testing::Test {
  protected:
    void SetUp() override {
        bed_ = std::make_unique<KwinBed>();
        ASSERT_TRUE(bed_->ok()) << bed_->error();
        ASSERT_TRUE(bed_->waitForProgram())
            << "KWin did not start the program as its input method\n"
            << bed_->log() << "\n"
            << bed_->kwinLog();
    }
    std::unique_ptr<GtkWindow> window(const std::string& field) {
        auto w = std::make_unique<GtkWindow>(*bed_, field);
        EXPECT_TRUE(w->waitForFocus()) << "GTK window " << field;
        return w;
    }
    // Types usKeys into a fresh field of this kind and returns what it shows.
    std::string typeInto(const std::string& field, const std::string& usKeys) {
        EXPECT_TRUE(bed_->switchLayout(0));
        auto w = window(field);
        bed_->typeKeys(usKeys);
        bed_->sync();
        return w->settledText();
    }
    std::unique_ptr<KwinBed> bed_;
};

TEST_F(KwinScene, WrongLayoutWordIsConvertedAndTheLayoutSwitched) {
    EXPECT_TRUE(bed_->switchLayout(0));
    auto w = window("text");
    bed_->typeKeys("ghbdtn ");
    bed_->sync();
    EXPECT_EQ(w->settledText(), "привет ") << bed_->log();
    EXPECT_EQ(bed_->layout(), 1);
    // The keys of "hello" now give "руддщ": read from its first key on the new layout
    // (the grab learns of the switch only after that key), it is converted back.
    bed_->typeKeys("hello ");
    bed_->sync();
    EXPECT_EQ(w->settledText(), "привет hello ") << bed_->log();
    EXPECT_EQ(bed_->layout(), 0);
}

TEST_F(KwinScene, RightWordStays) {
    EXPECT_EQ(typeInto("entry", "hello world "), "hello world ") << bed_->log();
    EXPECT_EQ(bed_->layout(), 0);
    EXPECT_EQ(typeInto("entry", "ghbdtn "), "привет ") << bed_->log();
}

TEST_F(KwinScene, PasswordFieldIsLeftAlone) {
    EXPECT_EQ(typeInto("password", "ghbdtn "), "ghbdtn ") << bed_->log();
    EXPECT_EQ(bed_->layout(), 0);
    EXPECT_EQ(bed_->log().find("ghbdtn"), std::string::npos);
    EXPECT_EQ(typeInto("entry", "ghbdtn "), "привет ") << bed_->log();
}

} // namespace
} // namespace qz::testing
