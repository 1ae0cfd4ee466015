#pragma once

#include <string>

namespace qz::engine {

// One conversion, as the Esc undo and the popover need it.
struct LastConversionRecord {
    std::string original;  // as the user typed it
    std::string converted; // what replaced it
    std::string tail;      // boundary characters erased and typed again after the word
    bool toCyrillic = false;
    double timestamp = 0; // seconds of uptime
};

} // namespace qz::engine
