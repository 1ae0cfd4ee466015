// The text fixer as a user runs it: real language data, standard input and
// output, options and exit codes.

#include "logsettings/TestSupport.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace {

struct Result {
    std::string out;
    std::string err;
    int status = -1;
};

Result runFixer(const std::string& args, const std::string& input) {
    qz::testing::TempDir dir;
    std::ofstream(dir / "in", std::ios::binary) << input;
    const std::string command = std::string("'") + QZ_FIX_COMMAND + "' " + args + " < '" +
                                (dir / "in").string() + "' > '" + (dir / "out").string() +
                                "' 2> '" + (dir / "err").string() + "'";
    const int raw = std::system(command.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = qz::testing::readFile(dir / "out");
    r.err = qz::testing::readFile(dir / "err");
    return r;
}

TEST(FixCommand, FixesWrongLayoutTextAndLeavesCorrectTextAlone) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ghbdtn vbh\n", "привет мир\n"},
        {"руддщ цщкдв\n", "hello world\n"},
        {"Добрый день, коллеги.\n", "Добрый день, коллеги.\n"},
        {"The quick brown fox jumps over the lazy dog.\n",
         "The quick brown fox jumps over the lazy dog.\n"},
        {"ns pyftim xnj ghjbc[jlbn\n", "ты знаешь что происходит\n"},
        {"  spaced\t\ttext  \r\n", "  spaced\t\ttext  \r\n"},
    };
    for (const auto& [input, expected] : cases) {
        const auto r = runFixer("", input);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expected) << input;
    }
}

#ifdef QZ_FIX_WITH_XKB
TEST(FixCommand, ReadsPunctuationKeysAsTheInstalledLayoutsDo) {
    // On the Russian layout the keys of "?" and "/" type "," and ".".
    const auto r = runFixer("", "ns pyftim? xnj ghjbc[jlbn/\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ты знаешь, что происходит.\n");
    const auto bad = runFixer("--layouts nosuchlayout", "x\n");
    EXPECT_EQ(bad.status, 2);
}
#endif

TEST(FixCommand, StatsAndExceptions) {
    qz::testing::TempDir dir;
    std::ofstream(dir / "exceptions") << "Ghbdtn\n";
    const auto r = runFixer("--stats --exceptions '" + (dir / "exceptions").string() + "'",
                            "ghbdtn vbh руддщ\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "ghbdtn мир hello\n");
    EXPECT_EQ(r.err, "слов: 3, в кириллицу: 1, в латиницу: 1\n");
}

TEST(FixCommand, ErrorsAreClearAndNeverGarbage) {
    const auto badUtf8 = runFixer("", "ghbdtn \xFF\xFE\n");
    EXPECT_EQ(badUtf8.status, 4);
    EXPECT_EQ(badUtf8.out, "");
    EXPECT_NE(badUtf8.err.find("UTF-8"), std::string::npos);

    const auto noData = runFixer("--data /nonexistent", "ghbdtn\n");
    EXPECT_EQ(noData.status, 3);
    EXPECT_NE(noData.err.find("trigrams_ru.json"), std::string::npos);

    const auto unknown = runFixer("--frobnicate", "");
    EXPECT_EQ(unknown.status, 2);
    const auto missingValue = runFixer("--data", "");
    EXPECT_EQ(missingValue.status, 2);
    const auto noExceptions = runFixer("--exceptions /nonexistent/list", "x\n");
    EXPECT_EQ(noExceptions.status, 2);

    const auto help = runFixer("--help", "");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--exceptions"), std::string::npos);
}

} // namespace
