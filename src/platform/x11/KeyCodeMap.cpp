#include "platform/x11/KeyCodeMap.h"

#include <X11/X.h>
#include <utility>

namespace qz::platform::x11::KeyCodeMap {
namespace {

constexpr unsigned evdevToX = 8;

// (macOS virtual key code, evdev code)
constexpr std::pair<KeyCode, unsigned> kPairs[] = {
    // Letter, digit and punctuation positions 0..50.
    {0, 30},
    {1, 31},
    {2, 32},
    {3, 33},
    {4, 35},
    {5, 34},
    {6, 44},
    {7, 45},
    {8, 46},
    {9, 47},
    {10, 86},
    {11, 48},
    {12, 16},
    {13, 17},
    {14, 18},
    {15, 19},
    {16, 21},
    {17, 20},
    {18, 2},
    {19, 3},
    {20, 4},
    {21, 5},
    {22, 7},
    {23, 6},
    {24, 13},
    {25, 10},
    {26, 8},
    {27, 12},
    {28, 9},
    {29, 11},
    {30, 27},
    {31, 24},
    {32, 22},
    {33, 26},
    {34, 23},
    {35, 25},
    {36, 28},
    {37, 38},
    {38, 36},
    {39, 40},
    {40, 37},
    {41, 39},
    {42, 43},
    {43, 51},
    {44, 53},
    {45, 49},
    {46, 50},
    {47, 52},
    {48, 15},
    {49, 57},
    {50, 41},
    // Editing and navigation.
    {51, 14},
    {53, 1},
    {76, 96},
    {123, 105},
    {124, 106},
    {125, 108},
    {126, 103},
    {115, 102},
    {119, 107},
    {116, 104},
    {121, 109},
    {117, 111},
    {114, 110},
    // Modifiers: Shift, Control, Option (Alt), Command (Super), Caps Lock.
    {56, 42},
    {60, 54},
    {59, 29},
    {62, 97},
    {58, 56},
    {61, 100},
    {55, 125},
    {54, 126},
    {57, 58},
    // Function keys.
    {122, 59},
    {120, 60},
    {99, 61},
    {118, 62},
    {96, 63},
    {97, 64},
    {98, 65},
    {100, 66},
    {101, 67},
    {109, 68},
    {103, 87},
    {111, 88},
    // Keypad.
    {82, 82},
    {83, 79},
    {84, 80},
    {85, 81},
    {86, 75},
    {87, 76},
    {88, 77},
    {89, 71},
    {91, 72},
    {92, 73},
    {65, 83},
    {67, 55},
    {69, 78},
    {75, 98},
    {78, 74},
    {81, 117},
    {71, 69},
};

} // namespace

std::optional<unsigned> xKeycode(KeyCode macKeyCode) {
    for (const auto& [mac, evdev] : kPairs) {
        if (mac == macKeyCode) {
            return evdev + evdevToX;
        }
    }
    return std::nullopt;
}

std::optional<KeyCode> macKeyCode(unsigned xKeycode) {
    for (const auto& [mac, evdev] : kPairs) {
        if (evdev + evdevToX == xKeycode) {
            return mac;
        }
    }
    return std::nullopt;
}

KeyCode macKeyCodeOrUnmapped(unsigned xKeycode) {
    return macKeyCode(xKeycode).value_or(static_cast<KeyCode>(unmappedBase + xKeycode));
}

ModifierFlags flagsFromState(unsigned xState) {
    ModifierFlags flags = 0;
    if ((xState & ShiftMask) != 0) {
        flags |= Modifier::shift;
    }
    if ((xState & ControlMask) != 0) {
        flags |= Modifier::control;
    }
    if ((xState & Mod1Mask) != 0) {
        flags |= Modifier::alt;
    }
    if ((xState & Mod4Mask) != 0) {
        flags |= Modifier::super;
    }
    return flags;
}

unsigned stateFromFlags(ModifierFlags flags) {
    unsigned state = 0;
    if ((flags & Modifier::shift) != 0) {
        state |= ShiftMask;
    }
    if ((flags & Modifier::control) != 0) {
        state |= ControlMask;
    }
    if ((flags & Modifier::alt) != 0) {
        state |= Mod1Mask;
    }
    if ((flags & Modifier::super) != 0) {
        state |= Mod4Mask;
    }
    return state;
}

const std::array<unsigned, 26>& letterKeycodes() {
    // evdev codes of A..Z.
    static const std::array<unsigned, 26> codes = [] {
        constexpr unsigned evdev[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                        49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
        std::array<unsigned, 26> out{};
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = evdev[i] + evdevToX;
        }
        return out;
    }();
    return codes;
}

} // namespace qz::platform::x11::KeyCodeMap
