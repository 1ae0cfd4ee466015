// Engine scenarios: small text files of key presses, virtual time and what the
// user should then see (screen text, active layout, log lines, indicator).
// On failure the expected and the actual transcript are printed side by side.

#include "engine/FakeDesktop.h"
#include "text/UnicodeText.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace qz::testing {
namespace {

namespace fs = std::filesystem;

// Takes only the .scn files directly inside QZ_SCENARIO_DIR; the iterator does not descend into
// subfolders and throws if the folder is missing.
std::vector<fs::path> scenarioFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(QZ_SCENARIO_DIR)) {
        if (entry.path().extension() == ".scn") {
            files.push_back(entry.path());
        }
    }
    // A directory is listed in no particular order, so sorting keeps the order of the tests the
    // same from run to run and between machines.
    std::sort(files.begin(), files.end());
    return files;
}

std::string unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            // Stepping i here uses up the escaped character. In \\n the first two characters give
            // a backslash, and the n that follows stays a letter.
            const char n = s[++i];
            out += n == 'n' ? '\n' : n == 't' ? '\t' : n;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Keeps a text of several lines on one transcript line, so that each check still fills exactly one
// line.
std::string escape(std::string_view s) {
    std::string out;
    for (const char c : s) {
        out += c == '\n' ? std::string("\\n") : c == '\t' ? std::string("\\t") : std::string(1, c);
    }
    return out;
}

// The text between the first and the last double quote.
std::string quoted(const std::string& rest) {
    // Searching from both ends lets the text hold quotes of its own: "a "b" c" gives a "b" c.
    const auto first = rest.find('"');
    const auto last = rest.rfind('"');
    // With a single quote both searches stop at the same place, so it is refused like a text
    // without quotes. An empty pair passes and gives an empty text, the length being last - first
    // - 1 = 0.
    if (first == std::string::npos || last == first) {
        throw std::runtime_error("expected a quoted text: " + rest);
    }
    return unescape(std::string_view(rest).substr(first + 1, last - first - 1));
}

// The result is in seconds: "250ms" gives 0.25 and "2s" gives 2. A number without a unit is
// refused.
double duration(const std::string& text) {
    // Must be tested before "s", which "250ms" also ends with. There stod would read 250, ignore
    // the m, and the wait would last 250 seconds.
    if (text.ends_with("ms")) {
        return std::stod(text.substr(0, text.size() - 2)) / 1000.0;
    }
    if (text.ends_with("s")) {
        return std::stod(text.substr(0, text.size() - 1));
    }
    throw std::runtime_error("bad duration: " + text);
}

// Built on the first call and then shared by parseChord, which looks up by name, and chordName,
// which searches by code. A key needs an entry here before a scenario can press it by name.
const std::map<std::string, platform::KeyCode>& namedKeys() {
    static const std::map<std::string, platform::KeyCode> keys = {
        {"space", KEY_SPACE},   {"tab", KEY_TAB},     {"return", KEY_ENTER},
        {"enter", KEY_KPENTER}, {"esc", KEY_ESC},     {"backspace", KEY_BACKSPACE},
        {"left", KEY_LEFT},     {"right", KEY_RIGHT}, {"up", KEY_UP},
        {"down", KEY_DOWN},     {"home", KEY_HOME},   {"end", KEY_END},
        {"delete", KEY_DELETE}, {"a", KEY_A},         {"c", KEY_C},
        {"l", KEY_L},           {"r", KEY_R},         {"v", 9}};
    return keys;
}

// "alt+space", "ctrl+shift+l", "super+v", "shift+left"
std::pair<platform::KeyCode, platform::ModifierFlags> parseChord(const std::string& chord) {
    platform::ModifierFlags mods = 0;
    std::string rest = chord;
    // Each pass takes the modifier in front of the first plus. "ctrl+shift+l" gives ctrl, then
    // shift, and leaves "l", which has no plus and ends the loop. The flags are or-ed, so their
    // order in the scenario does not matter.
    for (;;) {
        const auto plus = rest.find('+');
        if (plus == std::string::npos) {
            break;
        }
        const std::string mod = rest.substr(0, plus);
        rest = rest.substr(plus + 1);
        if (mod == "shift") {
            mods |= platform::Modifier::shift;
        } else if (mod == "ctrl") {
            mods |= platform::Modifier::control;
        } else if (mod == "alt") {
            mods |= platform::Modifier::alt;
        } else if (mod == "super") {
            mods |= platform::Modifier::super;
        } else {
            throw std::runtime_error("unknown modifier: " + mod);
        }
    }
    // Whatever is left must be a known key, so a chord that ends in a plus fails here with an
    // empty key name.
    const auto key = namedKeys().find(rest);
    if (key == namedKeys().end()) {
        throw std::runtime_error("unknown key: " + rest);
    }
    return {key->second, mods};
}

// Writes a chord the way parseChord reads it, but always in the order ctrl, alt, super, shift. A
// "sent" check compares text, so it must use that order: "shift+ctrl+l" would not match
// "ctrl+shift+l". A key missing from namedKeys is written as its number.
std::string chordName(platform::KeyCode key, platform::ModifierFlags mods) {
    std::string name;
    for (const auto& [flag, prefix] : {std::pair{platform::Modifier::control, "ctrl+"},
                                       std::pair{platform::Modifier::alt, "alt+"},
                                       std::pair{platform::Modifier::super, "super+"},
                                       std::pair{platform::Modifier::shift, "shift+"}}) {
        if ((mods & flag) != 0) {
            name += prefix;
        }
    }
    for (const auto& [keyName, code] : namedKeys()) {
        if (code == key) {
            return name + keyName;
        }
    }
    return name + std::to_string(key);
}

// Takes "name=value", both from "given set" before the start and from "set" while the program
// runs. An unknown name throws, so a misspelt setting fails the scenario instead of being ignored.
void applySetting(settings::AppSettings& s, const std::string& assignment) {
    const auto eq = assignment.find('=');
    const std::string name = assignment.substr(0, eq);
    const std::string value = assignment.substr(eq + 1);
    // Any value other than "on" or "true" switches off. The hotkey, exception and exclusion
    // settings use the text itself instead.
    const bool on = value == "on" || value == "true";
    if (name == "autoSwitchEnabled") {
        s.set(&settings::PersistedConfig::autoSwitchEnabled, on);
    } else if (name == "escUndoEnabled") {
        s.set(&settings::PersistedConfig::escUndoEnabled, on);
    } else if (name == "doubleShiftEnabled") {
        s.set(&settings::PersistedConfig::doubleShiftEnabled, on);
    } else if (name == "showSwitchHUD") {
        s.set(&settings::PersistedConfig::showSwitchHUD, on);
    } else if (name == "playSound") {
        s.set(&settings::PersistedConfig::playSound, on);
    } else if (name == "secondaryHotkey") {
        const auto hotkey = settings::secondaryHotkeyFromRaw(value);
        if (!hotkey) {
            throw std::runtime_error("unknown hotkey: " + value);
        }
        s.set(&settings::PersistedConfig::secondaryHotkey, *hotkey);
    } else if (name == "addException") {
        s.addUserException(value);
    } else if (name == "exclude") {
        s.toggleExcludedApp(value);
    } else {
        throw std::runtime_error("unknown setting: " + name);
    }
}

// Plays one scenario file on a desktop of its own. Commands either act on that desktop or add one
// line to both transcripts, which are compared only at the end, so a failed check does not stop
// the run and its neighbours give it context. A command that cannot be carried out throws and ends
// the scenario at once.
class Scenario {
  public:
    explicit Scenario(const fs::path& file) : file_(file) {}

    void run() {
        std::ifstream in(file_);
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            // Blank lines and comments count too, so the number in a failure message is the line
            // an editor shows.
            ++number;
            // getline leaves the carriage return of a Windows line ending, which would otherwise
            // become part of the command or its argument.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            const auto start = line.find_first_not_of(" \t");
            if (start == std::string::npos || line[start] == '#') {
                continue;
            }
            // Only leading blanks go. Trailing ones belong to the argument, so "type hello " also
            // types the space.
            line = line.substr(start);
            // The first space alone separates command and argument; a second one is already part
            // of the text to type.
            const auto space = line.find(' ');
            const std::string command = line.substr(0, space);
            const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
            try {
                execute(command, rest);
            } catch (const std::exception& e) {
                ADD_FAILURE() << file_.filename().string() << ":" << number << ": " << e.what();
                // Later lines would act on a desktop that is not in the state they were written
                // for, so the rest is skipped, the comparison included.
                return;
            }
        }
        // A scenario that checks nothing passes whatever the engine does.
        if (expected_.empty()) {
            ADD_FAILURE() << file_.filename().string() << ": no expectation";
        }
        // Checked for each scenario that gets this far, whether or not it asks about dropped keys.
        for (const auto key : desktop_.impossibleDrops()) {
            ADD_FAILURE() << file_.filename().string() << ": the engine dropped key " << key
                          << ", which the desktop had not grabbed";
        }
        EXPECT_EQ(expected_, actual_) << "in " << file_.filename().string();
    }

  private:
    // Starts the program on first use. Each command but "given" comes through here, so the first
    // of them ends the set-up phase.
    FakeDesktop& desktop() {
        if (!started_) {
            desktop_.start();
            started_ = true;
        }
        return desktop_;
    }

    // Both transcripts grow by one line per check, which keeps them aligned when they are printed
    // for comparison.
    void expect(const std::string& line, const std::string& actualLine) {
        expected_ += line + "\n";
        actual_ += actualLine + "\n";
    }

    // The whole message must be equal, unlike "no-log", which compares the beginning, and
    // "log-never", which looks anywhere in the line.
    bool logged(const std::string& message) const {
        const auto messages = desktop_.log.messages();
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }

    // The last log line that matches; empty when none does.
    template <class Match> std::string lastLogLine(Match match) const {
        std::string found;
        for (const auto& m : desktop_.log.messages()) {
            if (match(m)) {
                found = m;
            }
        }
        return found;
    }

    // Runs one command. Errors are reported by throwing, also from helpers such as quoted(),
    // duration() and std::stoul; run() adds the file name and line number.
    void execute(const std::string& command, const std::string& rest) {
        // Set-up that must happen before the program starts.
        if (command == "given") {
            if (started_) {
                throw std::runtime_error("'given' after the program started");
            }
            given(rest);
            return;
        }
        // Has to stay below the "given" branch, because this call starts the program and set-up is
        // refused from then on.
        auto& d = desktop();
        if (command == "type") {
            d.type(unescape(rest));
        } else if (command == "keys") {
            // The first word is passed on as it is; the rest is the text, which may contain spaces
            // and escapes.
            const auto space = rest.find(' ');
            d.typeKeysOf(rest.substr(0, space), unescape(rest.substr(space + 1)));
        } else if (command == "press") {
            const auto [key, mods] = parseChord(rest);
            d.press(key, mods);
        } else if (command == "shift-tap") {
            // Anything but "right", also no argument at all, taps the left shift.
            d.tapShift(rest == "right" ? KEY_RIGHTSHIFT : KEY_LEFTSHIFT);
        } else if (command == "held-key") {
            // The key repeats in the application: it gets these characters more.
            d.field.type(unescape(rest));
            d.hook.unseenTyping();
        } else if (command == "click") {
            d.click();
        } else if (command == "wait") {
            d.wait(duration(rest));
        } else if (command == "hold-typing") {
            d.time.holdSynth = true;
        } else if (command == "release-typing") {
            d.time.holdSynth = false;
            d.time.settle();
        } else if (command == "set") {
            applySetting(d.settings(), rest);
            // As the settings window does: a new hotkey is claimed at once.
            d.engine().keyRouter().syncHotkey();
        } else if (command == "selection-readers") {
            // Which ways of reading the selection work: all, primary, accessibility, none.
            d.selection.readable = rest == "all" || rest == "primary";
            d.accessibility.selectionReadable = rest == "all" || rest == "accessibility";
        } else if (command == "highlight-elsewhere") {
            d.selection.highlightElsewhere = quoted(rest);
        } else if (command == "select") {
            d.field.selectLast(std::stoul(rest));
        } else if (command == "app") {
            // The first word is the identifier and the rest, spaces included, the name, the same
            // pair as in FakeWorkspace's default. Without a second word the name is empty.
            const auto space = rest.find(' ');
            d.workspace.activate(
                {rest.substr(0, space), space == std::string::npos ? "" : rest.substr(space + 1)});
            d.time.settle();
        } else if (command == "password") {
            if (rest == "on") {
                d.accessibility.focusPasswordField();
            } else {
                // Puts an ordinary control in focus instead of clearing the element, since an
                // empty one stands for a failed query.
                d.accessibility.focused = platform::FocusedElement{"entry", {}};
            }
        } else if (command == "secure-input" || command == "keyboard-grab") {
            // On X11 another program's keyboard grab (a screen locker, a password prompt).
            d.accessibility.secureInput = rest == "on";
        } else if (command == "switch-layout") {
            d.sources.switchTo(rest);
            d.time.settle();
        } else if (command == "input-access") {
            d.hook.allowStart = rest == "on";
        } else if (command == "hold-keys") {
            // "off": the user types through a device the hook cannot hold (remote desktops).
            d.hook.canHold = rest != "off";
        } else if (command == "hook-off") {
            d.hook.disableSilently();
        } else if (command == "pause") {
            d.engine().setPaused(rest == "on");
        } else if (command == "screen") {
            // The expected text is unescaped and escaped again, so both sides use the same
            // notation however the scenario wrote it: \" and a plain quote compare equal.
            expect("screen \"" + escape(quoted(rest)) + "\"",
                   "screen \"" + escape(d.field.text()) + "\"");
        } else if (command == "word") {
            expect("word \"" + quoted(rest) + "\"",
                   "word \"" + d.engine().buffer().currentWord() + "\"");
        } else if (command == "layout") {
            expect("layout " + rest, "layout " + d.activeLayout());
        } else if (command == "dropped" || command == "passed" || command == "held") {
            // The expected line is the command itself. Held is asked first, so a press that is
            // both held and dropped counts as "held".
            expect(command, d.lastPressHeld()      ? "held"
                            : d.lastPressDropped() ? "dropped"
                                                   : "passed");
        } else if (command == "log") {
            const auto message = quoted(rest);
            // A missing message puts "no log" in the actual transcript, so the difference shows at
            // the place of this check.
            expect("log \"" + message + "\"",
                   logged(message) ? "log \"" + message + "\"" : "no log \"" + message + "\"");
        } else if (command == "no-log") {
            // No line starting with this text.
            const auto prefix = quoted(rest);
            // The line found goes into the actual transcript, so a failure shows what was logged
            // and not just that something was.
            const std::string found =
                lastLogLine([&](const std::string& m) { return m.starts_with(prefix); });
            expect("no-log \"" + prefix + "\"",
                   found.empty() ? "no-log \"" + prefix + "\"" : "log \"" + found + "\"");
        } else if (command == "log-never") {
            // No line contains this text.
            const auto text = quoted(rest);
            const std::string found = lastLogLine(
                [&](const std::string& m) { return m.find(text) != std::string::npos; });
            expect("log-never \"" + text + "\"",
                   found.empty() ? "log-never \"" + text + "\"" : "log \"" + found + "\"");
        } else if (command == "hud") {
            // Looks at the latest indicator only, written as "from → to", with " (undo)" added for
            // an undo, or "none" if there was none. Use "hud-count" to check how many were shown.
            const std::string actual = d.hud.shown.empty()
                                           ? "none"
                                           : d.hud.shown.back().fromWord + " → " +
                                                 d.hud.shown.back().toWord +
                                                 (d.hud.shown.back().isUndo ? " (undo)" : "");
            expect("hud " + rest, "hud " + actual);
        } else if (command == "sent") {
            // The last key our keyboard pressed, as a chord: "shift+return".
            std::string actual = "none";
            // Goes through all the events so that the last key press wins; releases and other
            // kinds of event are passed over.
            for (const auto& e : d.keyboard.events) {
                if (e.kind == fakes::PostedEvent::Kind::key && e.down) {
                    actual = chordName(e.keyCode, e.flags);
                }
            }
            expect("sent " + rest, "sent " + actual);
        } else if (command == "hud-count") {
            expect("hud-count " + rest, "hud-count " + std::to_string(d.hud.shown.size()));
        } else if (command == "exceptions") {
            const auto& list = d.settings().userExceptions();
            std::string joined;
            for (const auto& w : list) {
                // Joined by commas without spaces and in the order of the list, so the scenario
                // must write it the same way. An empty list matches "exceptions" with no argument.
                joined += (joined.empty() ? "" : ",") + w;
            }
            expect("exceptions " + rest, "exceptions " + joined);
        } else if (command == "conversions") {
            expect("conversions " + rest,
                   "conversions " + std::to_string(d.settings().totalConversions()));
        } else if (command == "copy-presses") {
            // Synthetic presses of the C key (a copy shortcut).
            expect("copy-presses " + rest,
                   "copy-presses " + std::to_string(d.keyboard.keyDowns(KEY_C)));
        } else if (command == "sound") {
            expect("sound " + rest, "sound " + std::to_string(d.sound.played.size()));
        } else {
            // Without this a misspelt check would be skipped and the scenario could pass without
            // it.
            throw std::runtime_error("unknown command: " + command);
        }
    }

    // Changes desktop_ directly, because desktop() would start the program that this set-up has to
    // precede.
    void given(const std::string& rest) {
        if (rest == "no-input-access") {
            desktop_.hook.allowStart = false;
        } else if (rest == "untrusted") {
            desktop_.accessibility.trusted = false;
        } else if (rest.starts_with("layouts ")) {
            std::stringstream ids(rest.substr(8));
            std::string id;
            // The default layouts go first, so only the listed ones are installed, in the order
            // the scenario names them.
            desktop_.sources.sources.clear();
            for (bool first = true; std::getline(ids, id, ','); first = false) {
                for (const auto& s :
                     {fakes::FakeInputSources::us(), fakes::FakeInputSources::ru(),
                      fakes::FakeInputSources::ruPhonetic(), fakes::FakeInputSources::de(),
                      fakes::FakeInputSources::gr(), fakes::FakeInputSources::ua()}) {
                    if (s.id == id) {
                        desktop_.sources.sources.push_back(s);
                    }
                }
                // The first layout listed is the active one when the program starts.
                if (first) {
                    desktop_.sources.currentId = id;
                }
            }
        } else if (rest == "hotkey-taken") {
            desktop_.hook.hotkeyAvailable = false;
        } else if (rest.starts_with("set ")) {
            // No hotkey sync follows here, unlike in the "set" command, as the engine is not
            // running yet.
            applySetting(desktop_.settings(), rest.substr(4));
        } else if (rest.starts_with("app ")) {
            // The one argument serves as both identifier and name. Setting the member instead of
            // calling activate() notifies no observer.
            desktop_.workspace.frontmost = platform::Application{rest.substr(4), rest.substr(4)};
        } else {
            throw std::runtime_error("unknown given: " + rest);
        }
    }

    fs::path file_;
    FakeDesktop desktop_;
    bool started_ = false;
    std::string expected_;
    std::string actual_;
};

// Carries nothing but the path of the scenario, which makes each file a test with its own name and
// result.
class EngineScenario : public ::testing::TestWithParam<fs::path> {};

TEST_P(EngineScenario, Runs) {
    Scenario(GetParam()).run();
}

INSTANTIATE_TEST_SUITE_P(
    Files, EngineScenario, ::testing::ValuesIn(scenarioFiles()), [](const auto& info) {
        std::string name = info.param.stem().string();
        // GoogleTest accepts only letters, digits and underscores in these names, so
        // "esc-undo.scn" runs as "esc_undo". Names must also be unique: "a-b.scn" and "a_b.scn"
        // cannot stand side by side.
        std::replace_if(
            name.begin(), name.end(),
            [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

} // namespace
} // namespace qz::testing
