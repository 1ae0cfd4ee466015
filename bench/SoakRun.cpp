#include "SoakRun.h"

#include <algorithm>
#include <cstdio>

namespace qz::bench {

// Esc once the word's conversion shows, as a user who sees it and takes it back.
void SoakRun::escIfConverted(const SoakLine& line, std::size_t i, SoakEditor& editor,
                             std::vector<Expected>& expected, Totals& totals) {
    const auto typed = splitWords(textAt(editor, spaces_.back()));
    if (typed.size() != i + 1 || typed[i] == line.words[i].meant) {
        return; // typed on the right layout, or out of step
    }
    const auto deadline = Clock::now() + 1500ms;
    while (Clock::now() < deadline) {
        const auto now = splitWords(editor.text());
        if (now.size() > i + 1 && now[i] == line.words[i].meant) {
            pumpFor(120ms);
            typist_.tap("Escape", 0);
            // The keys as the layout they were typed on reads them: the snapshot at the
            // Space may lag behind the last letter on a busy machine.
            const Word& w = line.words[i];
            expected[i] = {.kind = Expected::Kind::undone,
                           .undone = w.russian ? w.onUs() : w.onRu()};
            ++totals.undos;
            pumpFor(150ms);
            return;
        }
        pumpFor(10ms);
    }
}

void SoakRun::line(const SoakLine& line, SoakEditor& editor, Totals& totals) {
    std::vector<Expected> expected(line.words.size());
    spaces_.clear();
    editor.forgetHistory();
    const Disturbance d = line.disturbance;
    if (d == Disturbance::heldBackspace) {
        std::string keys;
        for (std::size_t i = 0; i < line.at; ++i) {
            keys += line.words[i].keys + " ";
        }
        type(keys, false);
        pumpFor(300ms);
        // Past the repeat delay, then long enough for every character and more.
        typist_.key("BackSpace", true);
        pumpFor(std::chrono::milliseconds(800 + 50 * (keys.size() + 8)));
        typist_.key("BackSpace", false);
        ++totals.heldBackspaces;
        settle(editor, 300, 3000);
        if (!editor.text().empty()) {
            ++totals.bedFaults;
            std::printf("    held Backspace left «%s»\n", editor.text().c_str());
        }
    }
    std::string segment;
    for (std::size_t i = 0; i < line.words.size(); ++i) {
        const Word& w = line.words[i];
        if (i == line.at && (d == Disturbance::layoutHotkey || d == Disturbance::heldLetter)) {
            type(segment + w.keys.substr(0, d == Disturbance::layoutHotkey ? 2 : 1), true);
            if (d == Disturbance::layoutHotkey) {
                pumpFor(80ms);
                const int group = typist_.group();
                static const std::pair<const char*, bool> hotkey[] = {
                    {"Alt_L", true}, {"Shift_L", true}, {"Shift_L", false}, {"Alt_L", false}};
                for (const auto& [key, down] : hotkey) {
                    typist_.key(key, down);
                    pumpFor(40ms);
                }
                expected[i] = {
                    .kind = Expected::Kind::mixed, .split = 2, .group = group, .undone = {}};
                ++totals.hotkeys;
                segment = w.keys.substr(2) + " ";
            } else {
                typist_.key(std::string(1, w.keys[1]), true);
                pumpFor(1000ms);
                typist_.key(std::string(1, w.keys[1]), false);
                pumpFor(60ms);
                expected[i] = {
                    .kind = Expected::Kind::repeated, .split = 1, .group = 0, .undone = {}};
                ++totals.heldLetters;
                segment = w.keys.substr(2) + " ";
            }
            continue;
        }
        segment += w.keys + " ";
        const bool undoHere = d == Disturbance::escUndo && line.chunkStart[i] && i > 0 &&
                              std::none_of(expected.begin(), expected.end(), [](const auto& e) {
                                  return e.kind == Expected::Kind::undone;
                              });
        if ((d == Disturbance::click && i == line.at) || undoHere) {
            type(segment, true);
            segment.clear();
            if (undoHere) {
                escIfConverted(line, i, editor, expected, totals);
            } else {
                pumpFor(150ms);
                typist_.click(editor.clickX(), editor.clickY());
                ++totals.clicks;
                pumpFor(150ms);
            }
        }
    }
    type(segment, true);
    pumpFor(60ms);
    typist_.key("Return", true);
    pumpFor(40ms);
    typist_.key("Return", false);
    settle(editor, 300, 4000);
    score(line, expected, editor, totals);
    editor.clear();
    const auto deadline = Clock::now() + 3s;
    while (!editor.text().empty() && Clock::now() < deadline) {
        pumpFor(10ms);
    }
}

void SoakRun::score(const SoakLine& line, const std::vector<Expected>& expected, SoakEditor& editor,
                    Totals& totals) {
    const std::string got = editor.text();
    std::vector<std::string> gotWords;
    for (auto& w : splitWords(got)) {
        if (!w.empty()) {
            gotWords.push_back(std::move(w));
        }
    }
    std::vector<int> matched;
    const std::size_t ok = matchWords(line.words, expected, gotWords, matched);
    totals.words += line.words.size();
    totals.garbled += line.words.size() - ok;
    std::string wantKeys;
    std::string meant;
    std::string keys;
    for (std::size_t i = 0; i < line.words.size(); ++i) {
        const Word& w = line.words[i];
        const std::string* as = matched[i] >= 0 ? &gotWords[matched[i]] : &w.meant;
        wantKeys += *as;
        meant += w.meant + " ";
        keys += w.keys + " ";
        if (matched[i] >= 0 && expected[i].kind == Expected::Kind::either && *as == w.twin) {
            ++totals.leftAsTyped;
        }
        if (expected[i].kind == Expected::Kind::repeated && matched[i] >= 0) {
            totals.repeats += characters(*as).size() - characters(w.meant).size();
        }
    }
    std::string gotKeys;
    for (const auto& w : gotWords) {
        gotKeys += w;
    }
    // Each word is followed by its Space.
    wantKeys += std::string(line.words.size(), ' ');
    gotKeys += std::string(static_cast<std::size_t>(std::count(got.begin(), got.end(), ' ')), ' ');
    totals.lostKeys += keysMissing(keysOf(wantKeys), keysOf(gotKeys));
    totals.extraKeys += keysMissing(keysOf(gotKeys), keysOf(wantKeys));
    // Shown as they come, so a long run can be read while it goes on.
    if (ok < line.words.size() && ++totals.garbledLines <= 40) {
        static const char* names[] = {"none",        "Esc undo",       "layout hotkey",
                                      "held letter", "held Backspace", "click"};
        std::printf("    %s, %s at word %zu: meant «%s» keys «%s» got «%s»\n",
                    editor.name().c_str(), names[static_cast<int>(line.disturbance)], line.at,
                    meant.c_str(), keys.c_str(), got.c_str());
        std::fflush(stdout);
    }
    // Space press -> converted word shown, for words that changed to as meant.
    for (std::size_t i = 0; i < spaces_.size() && i < line.words.size(); ++i) {
        if (expected[i].kind != Expected::Kind::either &&
            expected[i].kind != Expected::Kind::undone) {
            continue;
        }
        const auto before = splitWords(textAt(editor, spaces_[i]));
        if (before.size() != i + 1 || before[i] == line.words[i].meant) {
            continue;
        }
        for (const auto& s : editor.history()) {
            const auto words = splitWords(s.text);
            if (s.at > spaces_[i] && words.size() > i + 1 && words[i] == line.words[i].meant) {
                totals.latencyMs.push_back(
                    std::chrono::duration<double, std::milli>(s.at - spaces_[i]).count());
                break;
            }
        }
    }
}

} // namespace qz::bench
