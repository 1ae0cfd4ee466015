#pragma once

// A text field of our own window in the fake desktop: it answers as told and,
// when it accepts, edits the on-screen field directly.

#include "fakes/FakeTextField.h"
#include "platform/OwnTextField.h"

#include <string>
#include <vector>

namespace qz::fakes {

class FakeOwnTextField : public platform::OwnTextField {
  public:
    struct Call {
        int deleteCount;
        std::string text;
        bool operator==(const Call&) const = default;
    };

    explicit FakeOwnTextField(FakeTextField& field) : field_(field) {}

    bool replaceBeforeCaret(int deleteCount, const std::string& text) override;

    bool accepts = true; // false: the focus is not an editable own field
    std::vector<Call> calls;

  private:
    FakeTextField& field_;
};

} // namespace qz::fakes
