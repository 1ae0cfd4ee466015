/*
 * Drives TextReplacer with fakes for the keyboard, accessibility, selection source and time, all
 * working on one text field. A request only queues work; time.settle() runs the typing queue and
 * the main queue, so tests can look at the state or cancel before it and check the result after.
 * Replacements are judged both by the posted key events and by the text left in the field.
 * Refused, cancelled and empty jobs must still run their completion. The selection tests check
 * where the text is read from and whether it is written back or typed over.
 */
#include "replacement/TextReplacer.h"

#include "fakes/FakeAccessibility.h"
#include "fakes/FakeSelectionSource.h"
#include "fakes/FakeSyntheticKeyboard.h"
#include "fakes/FakeTextField.h"
#include "fakes/RecordingLog.h"
#include "fakes/VirtualTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qz::replacement {
namespace {

using fakes::PostedEvent;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Events = std::vector<PostedEvent>;

// Each Backspace is a press and a release, so backspaces(6) holds twelve events in order.
Events backspaces(int n) {
    Events events;
    for (int i = 0; i < n; ++i) {
        events.push_back(PostedEvent::key(KEY_BACKSPACE, true));
        events.push_back(PostedEvent::key(KEY_BACKSPACE, false));
    }
    return events;
}

// The whole text is expected as a single event; a replacer that split it into pieces would fail
// the comparison even if the field ended up right.
Events typed(const char* text) {
    return {PostedEvent::typed(text)};
}

// The left side is taken by value and extended, so expected sequences can be chained in the order
// they should be posted.
Events operator+(Events a, const Events& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The main thread's queue, noting whether a typing job was open at each post.
class JobWatchingMainQueue : public platform::MainQueue {
  public:
    JobWatchingMainQueue(platform::MainQueue& inner, const fakes::FakeSyntheticKeyboard& keyboard)
        : inner_(inner), keyboard_(keyboard) {}
    void post(Task task) override {
        // The two counters differ exactly while a job is open. The state is noted at the time of
        // posting, before the task is handed on, because by the time the task runs the job may
        // have ended.
        postedInJob.push_back(keyboard_.jobsBegun != keyboard_.jobsEnded);
        inner_.post(std::move(task));
    }
    // Timers, watches and synchronous runs are passed on without a note, so postedInJob has one
    // entry per plain post.
    std::shared_ptr<platform::ScheduledTask> postAfter(double delay, Task task) override {
        return inner_.postAfter(delay, std::move(task));
    }
    std::shared_ptr<platform::ScheduledTask> postRepeating(double period, Task task) override {
        return inner_.postRepeating(period, std::move(task));
    }
    std::unique_ptr<platform::FdWatch> watchReadable(int fd, Task onReadable,
                                                     Buffered alreadyRead) override {
        return inner_.watchReadable(fd, std::move(onReadable), std::move(alreadyRead));
    }
    void runSync(const Task& task) override { inner_.runSync(task); }
    bool isMainThread() const override { return inner_.isMainThread(); }

    std::vector<bool> postedInJob;

  private:
    // Both are borrowed, so the queue and the keyboard must outlive this wrapper.
    platform::MainQueue& inner_;
    const fakes::FakeSyntheticKeyboard& keyboard_;
};

class TextReplacerTest : public ::testing::Test {
  protected:
    TextReplacerTest() {
        keyboard.attachClock(time.clock);
        // Points the selection source at the field the keyboard types into and accessibility
        // reports on, so that they describe the same text.
        selection.field = &field;
    }

    // Asks for the selection and lets the typing queue and the main queue run.
    std::optional<platform::SelectionRead> readSelection() {
        // The callback writes to these locals by reference, so it has to run before this method
        // returns; settle() sees to that. The separate flag is needed because an empty result is
        // also a valid answer: nothing is selected.
        std::optional<platform::SelectionRead> result;
        bool answered = false;
        replacer.readSelectedText([&](std::optional<platform::SelectionRead> read) {
            result = std::move(read);
            answered = true;
        });
        EXPECT_FALSE(answered); // never on the caller's thread
        time.settle();
        EXPECT_TRUE(answered);
        return result;
    }

    TextReplacer::Completion counting() {
        return [this] { ++completions; };
    }

    fakes::ScopedRecordingLog log;
    fakes::VirtualTime time;
    fakes::FakeTextField field;
    fakes::FakeSelectionSource selection;
    fakes::FakeSyntheticKeyboard keyboard{field};
    fakes::FakeAccessibility accessibility{field};
    privacy::SecureInputPolicy policy{accessibility};
    // Declared after the fakes, queues and policy it is built from, since members are initialised
    // in declaration order. It is also destroyed before them.
    TextReplacer replacer{
        {keyboard, time.synthQueue, time.mainQueue, time.clock, policy, accessibility, selection}};
    int completions = 0;
};

TEST_F(TextReplacerTest, ErasesTheWordAndTypesItsReplacementInOneBatch) {
    field.setText("ok ghbdtn");
    // The count is in characters: erasing six removes "ghbdtn" and leaves "ok " in front of the
    // new word.
    replacer.replace(6, "привет", false, counting());
    EXPECT_THAT(keyboard.events, IsEmpty()); // returns at once
    EXPECT_EQ(completions, 0);

    time.settle();
    EXPECT_EQ(field.text(), "ok привет");
    EXPECT_EQ(keyboard.events, backspaces(6) + typed("привет"));
    // No pause anywhere: a pause is where the user's next key lands inside the word.
    EXPECT_THAT(time.clock.sleeps, IsEmpty());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(keyboard.jobsBegun, 1);
    EXPECT_EQ(keyboard.jobsEnded, 1);

    keyboard.clear();
    field.setText("a");
    replacer.replace(0, "b", false, counting());
    time.settle();
    EXPECT_EQ(keyboard.events, typed("b")); // nothing to erase: no Backspace
    EXPECT_EQ(field.text(), "ab");
}

// The completion lets the held keys go: the job's keys, sent when it ends, must be out first.
TEST_F(TextReplacerTest, CompletionsArePostedOnlyOnceTheJobHasEnded) {
    // The fixture's replacer posts straight to time.mainQueue, so this test needs its own, wired
    // to the watching queue. The queue is declared first so that it outlives the replacer using
    // it.
    JobWatchingMainQueue watching{time.mainQueue, keyboard};
    TextReplacer watched{
        {keyboard, time.synthQueue, watching, time.clock, policy, accessibility, selection}};
    field.setText("ghbdtn");
    watched.replace(6, "привет", false, counting());
    time.settle();
    ASSERT_EQ(field.text(), "привет");

    // Given up after the job began: the typed-ahead text erased the word.
    field.setText("ghbdtn");
    watched.replace(2, "пр", std::nullopt, counting(), counting());
    // Two characters were to be erased, and each call reports one of them as already gone. Both
    // calls come before settle(), while the replacement is still waiting.
    ASSERT_TRUE(watched.noteErasedAhead());
    ASSERT_TRUE(watched.noteErasedAhead());
    time.settle();

    // One completion from the first replacement and both callbacks from the second make three. The
    // three entries below show that each was posted on its own, with no job open.
    EXPECT_EQ(completions, 3);
    EXPECT_EQ(watching.postedInJob, (std::vector<bool>{false, false, false}));
}

TEST_F(TextReplacerTest, EmptyJobPostsNothingButStillCompletesLater) {
    replacer.replace(0, "", false, counting());
    EXPECT_EQ(completions, 0);
    time.settle();
    EXPECT_THAT(keyboard.events, IsEmpty());
    EXPECT_EQ(completions, 1);
    replacer.replace(0, "", false, nullptr); // no completion is fine too
    time.settle();
}

TEST_F(TextReplacerTest, LongTextAndCharactersBeyondTheBmpGoWhole) {
    // The samples are 25 Latin letters, 13 Cyrillic letters of two UTF-8 bytes each, and an emoji
    // after 11 letters, which takes two UTF-16 units. Cutting the text by bytes or units could
    // split a character, so each must arrive as one typed event.
    for (const char* text : {"abcdefghijklmnopqrstuvwxy", "абвгдежзийклм", "abcdefghijk😀b"}) {
        keyboard.clear();
        field.setText("");
        replacer.replace(0, text, false, nullptr);
        time.settle();
        EXPECT_EQ(keyboard.typedTexts(), std::vector<std::string>{text}) << text;
        EXPECT_EQ(field.text(), text);
    }
}

TEST_F(TextReplacerTest, TheKeyThatEndedTheWordFollowsTheTextWithItsModifiers) {
    constexpr platform::ModifierFlags shift = platform::Modifier::shift;
    struct Case {
        const char* name;
        std::optional<TrailingKey> then;
        const char* screen;
    };
    const Case cases[] = {
        {"Return", TrailingKey{KEY_ENTER, 0}, "привет\n"},
        {"Shift+Return", TrailingKey{KEY_ENTER, shift}, "привет\n"},
        {"keypad Enter", TrailingKey{KEY_KPENTER, 0}, "привет\n"},
        {"Tab", TrailingKey{KEY_TAB, 0}, "привет\t"},
    };
    for (const auto& c : cases) {
        keyboard.clear();
        field.setText("ghbdtn");
        replacer.replace(6, "привет", c.then, counting());
        time.settle();
        // The flags must be on both the press and the release. The field's text can't show this,
        // since Return and Shift+Return both leave a newline; only the events tell them apart.
        const Events trailing = {PostedEvent::key(c.then->keyCode, true, c.then->flags),
                                 PostedEvent::key(c.then->keyCode, false, c.then->flags)};
        EXPECT_EQ(keyboard.events, backspaces(6) + typed("привет") + trailing) << c.name;
        EXPECT_EQ(field.text(), c.screen) << c.name;
    }
    EXPECT_THAT(time.clock.sleeps, IsEmpty());
    // The counter is not reset between rows, so four rows give four completions.
    EXPECT_EQ(completions, 4);

    // The old form: a plain Return.
    keyboard.clear();
    replacer.replace(0, "", true, counting());
    time.settle();
    EXPECT_EQ(keyboard.events,
              (Events{PostedEvent::key(KEY_ENTER, true), PostedEvent::key(KEY_ENTER, false)}));
}

TEST_F(TextReplacerTest, ACancelledReplacementTypesNothingUnlessItHasStarted) {
    field.setText("ghbdtn ");
    replacer.replace(7, "привет ", false, counting());
    // The job is queued but has not run, as settle() comes later. Cancelling drops the erasing and
    // the typing but not the completion, so a caller waiting for it is not left hanging.
    replacer.cancelPending(); // a click before the job ran
    time.settle();
    EXPECT_THAT(keyboard.events, IsEmpty());
    EXPECT_EQ(field.text(), "ghbdtn ");
    EXPECT_EQ(completions, 1);
    EXPECT_THAT(log.messages(),
                ElementsAre("synth: замена отменена: курсор сдвинулся до её начала"));

    // Positive control, and a cancel after the job ran changes nothing.
    replacer.replace(7, "привет ", false, counting());
    time.settle();
    // The job has already finished, so there is nothing to withdraw: the text stays and the
    // completion does not run a second time.
    replacer.cancelPending();
    time.settle();
    EXPECT_EQ(field.text(), "привет ");
    EXPECT_EQ(completions, 2);
}

TEST_F(TextReplacerTest, RefusedJobsTypeNothingButComplete) {
    struct Case {
        const char* name;
        bool password;
        bool keyboardGrabbed;
        const char* logLine;
    };
    const Case cases[] = {
        {"password field", true, false, "synth: заблокировано SecureInputPolicy"},
        {"foreign grab", false, true, "synth: набор не начат, замена пропущена"},
    };
    for (const auto& c : cases) {
        // Log and counter are cleared for each row, so the checks below see one message and one
        // completion from this row alone.
        log.log().clear();
        completions = 0;
        field.setText("ghbdtn");
        field.isPassword = c.password;
        keyboard.allowJobs = !c.keyboardGrabbed;
        // Asks for a trailing Return as well, so the empty event list proves that it is held back
        // together with the text.
        replacer.replace(6, "привет", true, counting());
        time.settle();
        EXPECT_THAT(keyboard.events, IsEmpty()) << c.name;
        EXPECT_EQ(field.text(), "ghbdtn") << c.name;
        EXPECT_EQ(completions, 1) << c.name;
        EXPECT_THAT(log.messages(), ElementsAre(c.logLine)) << c.name;
    }
}

TEST_F(TextReplacerTest, SelectionFromAccessibilityKeepsWriteBackExceptInSomeApps) {
    field.setText("hello руддщ");
    field.selectLast(5);
    // The text is read in every row; the application id decides only whether a write-back function
    // comes with it.
    const std::pair<const char*, bool> cases[] = {
        {"org.example.editor", true},
        {"org.mozilla.firefox", false},
        {"app.zen-browser.zen", false},
        {"org.mozilla.thunderbird", false},
    };
    for (const auto& [app, writeBack] : cases) {
        accessibility.applicationId = app;
        const auto read = readSelection();
        ASSERT_TRUE(read) << app;
        EXPECT_EQ(read->text, "руддщ");
        EXPECT_EQ(static_cast<bool>(read->writeBack), writeBack) << app;
    }
    EXPECT_THAT(keyboard.events, IsEmpty());
}

// The focused selection first, accessibility second; no key is ever pressed to copy
// (a synthetic Control+C interrupts the program running in a terminal).
TEST_F(TextReplacerTest, SelectionSourcesWithoutAnyKeyPress) {
    field.setText("hello руддщ");
    struct Case {
        const char* name;
        std::size_t selected; // characters selected at the end of the field
        bool focusedSelection;
        bool accessibility;
        std::optional<std::string> text;
        bool writeBack;
        bool inFocusedField; // the field itself reports it
    };
    // Write-back comes from accessibility, so the second row has text but no way to put it back in
    // place. With neither source, or with nothing selected, the answer is none rather than an
    // empty string.
    const Case cases[] = {
        {"both agree: written back in place", 5, true, true, "руддщ", true, true},
        {"focused selection only: typed over", 5, true, false, "руддщ", false, false},
        {"accessibility only", 5, false, true, "руддщ", true, true},
        {"neither", 5, false, false, std::nullopt, false, false},
        {"nothing selected", 0, true, true, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        field.setText("hello руддщ");
        if (c.selected > 0) {
            field.selectLast(c.selected);
        }
        selection.readable = c.focusedSelection;
        accessibility.selectionReadable = c.accessibility;
        const auto read = readSelection();
        // Stops the test when one side has a value and the other has not, so c.text can be
        // dereferenced whenever read holds something.
        ASSERT_EQ(read.has_value(), c.text.has_value()) << c.name;
        if (read) {
            EXPECT_EQ(read->text, *c.text) << c.name;
            EXPECT_EQ(static_cast<bool>(read->writeBack), c.writeBack) << c.name;
            EXPECT_EQ(read->inFocusedField, c.inFocusedField) << c.name;
        }
    }
    EXPECT_THAT(keyboard.events, IsEmpty());
}

TEST_F(TextReplacerTest, FocusedSelectionLimit) {
    // With accessibility off, the focused selection is the only source, and its limit can't be
    // hidden by the second one.
    accessibility.selectionReadable = false;
    // The limit counts characters, not bytes: "ё" takes two bytes in UTF-8, so 2000 of them are
    // 4000 bytes and still accepted. One more and the selection is refused as a whole, not
    // shortened.
    const std::pair<std::size_t, bool> cases[] = {{2000, true}, {2001, false}};
    for (const auto& [characters, accepted] : cases) {
        std::string text;
        for (std::size_t i = 0; i < characters; ++i) {
            text += "ё";
        }
        field.setText(text);
        field.selectLast(characters);
        EXPECT_EQ(readSelection().has_value(), accepted) << characters;
    }
}

TEST_F(TextReplacerTest, ReplaceSelectionPrefersWriteBack) {
    field.setText("hello руддщ");
    field.selectLast(5);
    auto read = readSelection();
    ASSERT_TRUE(read);
    replacer.replaceSelection("hello", read->writeBack, counting());
    EXPECT_EQ(field.text(), "hello руддщ"); // not on the caller's thread
    EXPECT_EQ(completions, 0);
    time.settle();
    EXPECT_EQ(field.text(), "hello hello");
    EXPECT_EQ(completions, 1);
    EXPECT_THAT(keyboard.events, IsEmpty());
}

TEST_F(TextReplacerTest, ReplaceSelectionTypesOverItOtherwise) {
    struct Case {
        const char* name;
        bool writeBackSucceeds;
        bool password;
        const char* screen;
    };
    // In the first row the failed write-back falls back to typing, which gives the same text a
    // working write-back would. In the second the password field blocks the typing, so the text
    // stays as it was.
    const Case cases[] = {
        {"write-back fails", false, false, "hello hello"},
        {"password field", true, true, "hello руддщ"},
    };
    for (const auto& c : cases) {
        keyboard.clear();
        completions = 0;
        field.setText("hello руддщ");
        field.selectLast(5);
        field.isPassword = c.password;
        accessibility.writeBackSucceeds = c.writeBackSucceeds;
        const auto read = readSelection();
        ASSERT_TRUE(read) << c.name;
        // The password row passes no write-back, which leaves typing as the only route and so puts
        // the policy to the test. Reading the selection itself still works there.
        replacer.replaceSelection("hello", c.password ? nullptr : read->writeBack, counting());
        time.settle();
        EXPECT_EQ(field.text(), c.screen) << c.name;
        EXPECT_EQ(keyboard.keyDowns(51), 0) << c.name; // typing replaces the selection
        EXPECT_EQ(completions, 1) << c.name;
    }
    // Neither row logs anything, so a password refusal is silent here, while replace() reports
    // one.
    EXPECT_THAT(log.messages(), IsEmpty());
}

} // namespace
} // namespace qz::replacement
