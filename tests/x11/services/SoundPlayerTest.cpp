// Which player plays a sound, and that playing leaves no zombie behind. The players are
// scripts in a made-up PATH that record their arguments.

#include "platform/x11/SoundPlayer.h"

#include "x11/services/ServiceTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qz::platform::x11 {
namespace {

namespace fs = std::filesystem;

// Gives each test a directory with bin for fake players and resources for sounds, and makes bin
// the whole PATH, so players installed on the machine are not found.
class SoundPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("qz-sound-" + std::to_string(::getpid()));
        fs::create_directories(root / "bin");
        fs::create_directories(root / "resources" / "sounds");
        const char* path = std::getenv("PATH");
        savedPath = path != nullptr ? path : "";
        ::setenv("PATH", (root / "bin").c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", savedPath.c_str(), 1);
        fs::remove_all(root);
    }

    // A player that writes its arguments to <root>/<program>.args.
    void addPlayer(const std::string& program) {
        const auto script = root / "bin" / program;
        // The script still works with PATH reduced to bin: its interpreter is an absolute path and
        // echo is built into the shell.
        std::ofstream(script) << "#!/bin/sh\necho \"$@\" > '" << (root / program).string()
                              << ".args'\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    void addSound(const fs::path& relative) {
        // Four bytes are enough, since the fake players only record their arguments and never open
        // the file.
        std::ofstream(root / "resources" / relative) << "RIFF";
    }

    // Empty while the file is missing or has no text yet, so a caller can poll until the player
    // has written its arguments.
    std::string recorded(const std::string& program) {
        std::ifstream in(root / (program + ".args"));
        std::string line;
        std::getline(in, line);
        return line;
    }

    fs::path root;
    std::string savedPath;
};

// Each row gives the installed players, the bundled sound and the command expected for "Tink". A
// bundled file should go to paplay, or else to aplay; canberra-gtk-play is expected, with a theme
// sound, when there is no file or neither of those two. With paplay alone and no file, or with no
// player, no command is expected.
TEST_F(SoundPlayerTest, PrefersABundledSoundThenTheSoundTheme) {
    struct Case {
        std::vector<std::string> players;
        std::optional<fs::path> sound;                    // relative to resources
        std::optional<std::vector<std::string>> expected; // with <root> for the temp dir
    };
    const std::vector<Case> cases = {
        {{"paplay", "aplay", "canberra-gtk-play"},
         fs::path("Tink.wav"),
         std::vector<std::string>{"bin/paplay", "resources/Tink.wav"}},
        {{"aplay", "canberra-gtk-play"},
         fs::path("sounds/tink.wav"),
         std::vector<std::string>{"bin/aplay", "-q", "resources/sounds/tink.wav"}},
        {{"paplay", "canberra-gtk-play"},
         std::nullopt,
         std::vector<std::string>{"bin/canberra-gtk-play", "--id=message"}},
        {{"canberra-gtk-play"},
         fs::path("Tink.wav"),
         std::vector<std::string>{"bin/canberra-gtk-play", "--id=message"}},
        {{"paplay"}, std::nullopt, std::nullopt},
        {{}, fs::path("Tink.wav"), std::nullopt},
    };
    for (const auto& c : cases) {
        // Without a fresh start, paplay from the first row would still be there in the second,
        // which expects aplay.
        fs::remove_all(root / "bin");
        fs::remove_all(root / "resources");
        fs::create_directories(root / "bin");
        fs::create_directories(root / "resources" / "sounds");
        for (const auto& p : c.players) {
            addPlayer(p);
        }
        if (c.sound) {
            addSound(*c.sound);
        }
        std::optional<std::vector<std::string>> expected;
        if (c.expected) {
            expected.emplace();
            for (const auto& part : *c.expected) {
                // A part with a slash becomes a path under root, as bin/aplay does; -q and
                // --id=message stay as written.
                expected->push_back(part.find('/') != std::string::npos ? (root / part).string()
                                                                        : part);
            }
        }
        EXPECT_EQ(SoundPlayer(root / "resources").commandFor("Tink"), expected)
            << c.players.size() << " players";
    }
}

// Looks through /proc for a process in state Z whose parent is this one. An entry without a
// readable status file leaves parent empty, which cannot match.
bool hasZombieChild() {
    const std::string me = std::to_string(::getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream status(entry.path() / "status");
        std::string line;
        std::string state;
        std::string parent;
        while (std::getline(status, line)) {
            if (line.rfind("State:", 0) == 0) {
                state = line;
            } else if (line.rfind("PPid:", 0) == 0) {
                // Starts after the five characters of "PPid:" and skips the blanks, leaving the
                // bare number to compare.
                parent = line.substr(line.find_first_not_of(" \t", 5));
            }
        }
        if (parent == me && state.find('Z') != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST_F(SoundPlayerTest, PlaysWithoutWaitingAndReapsThePlayer) {
    addPlayer("paplay");
    addSound("Tink.wav");
    SoundPlayer player(root / "resources");
    player.play("Tink");
    EXPECT_TRUE(testing::eventually([&] { return !recorded("paplay").empty(); }));
    EXPECT_EQ(recorded("paplay"), (root / "resources" / "Tink.wav").string());
    // The player ends in its own time, so a zombie may show up briefly; the check fails only if
    // one is still seen when the limit has passed.
    EXPECT_TRUE(testing::eventually([] { return !hasZombieChild(); }));
}

} // namespace
} // namespace qz::platform::x11
