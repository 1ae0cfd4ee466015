/*
 * Keeps an editable list of layouts and the id of the active one, which current() looks up in that
 * list. select() records the request, can be told to fail, and notifies observers later through
 * the attached queue; switchTo() sets the id unchecked and notifies them at once.
 */
#include "fakes/FakeInputSources.h"

#include <algorithm>

namespace qz::fakes {

platform::InputSource FakeInputSources::us() {
    return {"xkb:us", "English (US)", {"en"}, true, true, true};
}

platform::InputSource FakeInputSources::ru() {
    return {"xkb:ru", "Russian", {"ru"}, false, true, true};
}

platform::InputSource FakeInputSources::ruPhonetic() {
    return {"xkb:ru(phonetic)", "Russian (phonetic)", {"ru"}, false, true, true};
}

platform::InputSource FakeInputSources::de() {
    return {"xkb:de", "German", {"de"}, true, true, true};
}

platform::InputSource FakeInputSources::gr() {
    return {"xkb:gr", "Greek", {"el"}, false, true, true};
}

platform::InputSource FakeInputSources::ua() {
    return {"xkb:ua", "Ukrainian", {"uk"}, false, true, true};
}

void FakeInputSources::useUsRu() {
    sources = {us(), ru()};
    currentId = "xkb:us";
}

const platform::InputSource* FakeInputSources::find(const std::string& id) const {
    const auto it =
        std::find_if(sources.begin(), sources.end(), [&](const auto& s) { return s.id == id; });
    // The pointer leads into sources and is valid only until that list changes.
    return it != sources.end() ? &*it : nullptr;
}

std::optional<platform::InputSource> FakeInputSources::current() {
    if (!currentId) {
        return std::nullopt;
    }
    const auto* source = find(*currentId);
    // An active id that is no longer in the list also gives nullopt.
    return source ? std::optional(*source) : std::nullopt;
}

int FakeInputSources::select(const std::string& id) {
    selectCalls.push_back(id);
    // The forced status comes before the lookup, so even an unknown id returns it.
    if (selectStatus != 0) {
        return selectStatus;
    }
    if (find(id) == nullptr) {
        return -50; // no such layout: the desktop's parameter error
    }
    // Selecting the layout that is already active succeeds without a notification. The posted task
    // captures this, so the object must still exist when the queue runs it.
    if (selectHasEffect && currentId != id) {
        currentId = id;
        if (notifyVia != nullptr) {
            notifyVia->post([this] { fireChange(); });
        }
    }
    return 0;
}

void FakeInputSources::switchTo(const std::string& id) {
    currentId = id;
    fireChange();
}

void FakeInputSources::fireChange() {
    observers_.notify();
}

} // namespace qz::fakes
