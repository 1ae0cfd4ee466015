/*
 * Both posting calls lead to record(), which stamps the event with the clock, stores it, shows it
 * to onPost and finally applies it to the attached field. apply() reacts to text, Backspace, Enter
 * and Tab; other keys are recorded but change nothing on screen.
 */
#include "fakes/FakeSyntheticKeyboard.h"

namespace qz::fakes {
namespace {

// Shift is not in this set: Shift with Backspace still erases, while Control with Backspace leaves
// the field alone.
constexpr platform::ModifierFlags editingModifiers =
    platform::Modifier::super | platform::Modifier::control | platform::Modifier::alt;

} // namespace

bool FakeSyntheticKeyboard::beginJob() {
    // Refused jobs are counted too.
    ++jobsBegun;
    return allowJobs;
}

void FakeSyntheticKeyboard::postKey(platform::KeyCode keyCode, bool down,
                                    platform::ModifierFlags flags) {
    record(PostedEvent::key(keyCode, down, flags));
}

void FakeSyntheticKeyboard::postText(const std::string& text) {
    record(PostedEvent::typed(text));
}

void FakeSyntheticKeyboard::record(PostedEvent event) {
    if (clock_ != nullptr) {
        event.time = clock_->now();
    }
    events.push_back(event);
    // The input hook sees an event before the application does.
    if (onPost) {
        // Receives the local event, not the stored one, because a callback that posts again may
        // reallocate events.
        onPost(event);
    }
    apply(event);
}

void FakeSyntheticKeyboard::apply(const PostedEvent& event) {
    // Ignoring key releases makes a down and up pair edit the field once.
    if (!event.down || field_ == nullptr) {
        return;
    }
    if (event.kind == PostedEvent::Kind::text) {
        field_->type(event.text);
        return;
    }
    if ((event.flags & editingModifiers) != 0) {
        return;
    }
    if (event.keyCode == KEY_BACKSPACE) {
        field_->backspace();
    } else if (event.keyCode == KEY_ENTER || event.keyCode == KEY_KPENTER) {
        field_->type("\n");
    } else if (event.keyCode == KEY_TAB) {
        field_->type("\t");
    }
}

std::vector<std::string> FakeSyntheticKeyboard::typedTexts() const {
    std::vector<std::string> texts;
    for (const auto& e : events) {
        if (e.kind == PostedEvent::Kind::text) {
            texts.push_back(e.text);
        }
    }
    return texts;
}

int FakeSyntheticKeyboard::keyDowns(platform::KeyCode keyCode) const {
    int n = 0;
    for (const auto& e : events) {
        n += e.kind == PostedEvent::Kind::key && e.down && e.keyCode == keyCode ? 1 : 0;
    }
    return n;
}

} // namespace qz::fakes
