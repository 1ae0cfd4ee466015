/*
 * Records each replacement request, even a refused one, and carries out accepted ones as
 * backspaces followed by typing.
 */
#include "fakes/FakeOwnTextField.h"

namespace qz::fakes {

bool FakeOwnTextField::replaceBeforeCaret(int deleteCount, const std::string& text) {
    calls.push_back({deleteCount, text});
    if (!accepts) {
        return false;
    }
    for (int i = 0; i < deleteCount; ++i) {
        field_.backspace();
    }
    field_.type(text);
    return true;
}

} // namespace qz::fakes
