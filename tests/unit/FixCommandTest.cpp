// The text fixer as a user runs it: real language data, standard input and
// output, options and exit codes.

#include "logsettings/TestSupport.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>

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
    const auto firstLine = r.err.substr(0, r.err.find('\n') + 1);
    EXPECT_EQ(firstLine, "слов: 3, в кириллицу: 1, в латиницу: 1\n");
    EXPECT_NE(r.err.find("загрузка данных: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" слов в секунду; процессорное время "), std::string::npos) << r.err;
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
    // A list that is missing, a folder or endless is refused with a message, never
    // ignored or read without end.
    qz::testing::TempDir dir;
    const struct {
        std::string path;
        std::string message;
    } lists[] = {
        {"/nonexistent/list", "не удалось прочитать файл исключений"},
        {dir.path().string(), "каталог, а не файл исключений"},
        {"/dev/zero", "больше 16 МБ"},
    };
    for (const auto& list : lists) {
        const auto r = runFixer("--exceptions '" + list.path + "'", "ghbdtn\n");
        EXPECT_EQ(r.status, 2) << list.path;
        EXPECT_EQ(r.out, "") << list.path;
        EXPECT_NE(r.err.find(list.message), std::string::npos) << r.err;
    }

    const auto help = runFixer("--help", "");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--exceptions"), std::string::npos);
    EXPECT_NE(help.out.find("это каталог, он больше 16 МБ"), std::string::npos);
}

// A data directory of links to the real files, some of them replaced by a damaged
// copy (or removed, for nullopt). Whatever the damage, the fixer converts nothing,
// names every damaged file and exits 3.
TEST(FixCommand, RefusesDamagedLanguageDataAndNamesEveryProblem) {
    namespace fs = std::filesystem;
    const fs::path real = fs::path(QZ_FIX_COMMAND).parent_path() / ".." / "share" / "qz-reraduvu";
    std::string truncatedRu(200000, '\0');
    std::ifstream(real / "words_ru.json", std::ios::binary).read(truncatedRu.data(), 200000);

    using Files = std::map<std::string, std::optional<std::string>>;
    const auto runWith = [&](const Files& replaced) {
        qz::testing::TempDir dir;
        for (const char* name :
             {"trigrams_ru.json", "trigrams_en.json", "words_ru.json", "words_en.json"}) {
            const auto it = replaced.find(name);
            if (it == replaced.end()) {
                fs::create_symlink(fs::absolute(real / name), dir / name);
            } else if (it->second) {
                std::ofstream(dir / name, std::ios::binary) << *it->second;
            }
        }
        return runFixer("--data '" + dir.path().string() + "'", "ghbdtn vbh\n");
    };

    const auto intact = runWith({});
    EXPECT_EQ(intact.status, 0) << intact.err;
    EXPECT_EQ(intact.out, "привет мир\n");

    struct Case {
        const char* damage;
        Files files;
        std::vector<std::string> named;
    };
    const std::vector<Case> cases = {
        {"truncated word list", {{"words_ru.json", truncatedRu}}, {"words_ru.json"}},
        {"object, not a list", {{"words_en.json", R"({"hello": 1})"}}, {"words_en.json"}},
        {"a number among the words", {{"words_en.json", R"(["hello", 1])"}}, {"words_en.json"}},
        {"bad UTF-8 in a word", {{"words_ru.json", "[\"\xD0\xBF\xD0\"]"}}, {"words_ru.json"}},
        {"empty word list", {{"words_en.json", "[]"}}, {"words_en.json"}},
        {"capitalised words, never matched",
         {{"words_en.json", R"(["hello", "World"])"}},
         {"words_en.json", "\"World\""}},
        {"capitalised Russian word", {{"words_ru.json", R"(["ёлка", "Ёлка"])"}}, {"\"Ёлка\""}},
        {"word list missing", {{"words_ru.json", std::nullopt}}, {"words_ru.json"}},
        {"empty trigram table", {{"trigrams_en.json", "{}"}}, {"trigrams_en.json"}},
        {"two files at once",
         {{"words_ru.json", truncatedRu}, {"trigrams_ru.json", R"({" пр": -3.5)"}},
         {"words_ru.json", "trigrams_ru.json"}},
    };
    for (const auto& c : cases) {
        const auto r = runWith(c.files);
        EXPECT_EQ(r.status, 3) << c.damage;
        EXPECT_EQ(r.out, "") << c.damage;
        for (const auto& name : c.named) {
            EXPECT_NE(r.err.find(name), std::string::npos) << c.damage << ": " << r.err;
        }
    }
}

} // namespace
