#include "detection/LayoutData.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace qz::detection;
namespace fs = std::filesystem;

namespace {

class DataDirectories : public testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("qz-layoutdata-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "primary");
        fs::create_directories(root_ / "bundle");
    }
    void TearDown() override { fs::remove_all(root_); }

    void write(const std::string& dir, const std::string& name, const std::string& contents) {
        std::ofstream(root_ / dir / name) << contents;
    }
    void writeCompleteSet(const std::string& dir) {
        write(dir, "trigrams_ru.json", R"({" пр": -3.5, "при": -4})");
        write(dir, "trigrams_en.json", R"({" a ": -1.0})");
        write(dir, "words_ru.json", R"(["привет"])");
        write(dir, "words_en.json", R"(["hello", "pass"])");
    }
    std::vector<fs::path> dirs() const { return {root_ / "primary", root_ / "bundle"}; }

    fs::path root_;
};

} // namespace

TEST_F(DataDirectories, LoadsEveryFile) {
    writeCompleteSet("primary");
    const LayoutData data(dirs());
    EXPECT_TRUE(data.isLoaded());
    EXPECT_EQ(data.trigramsRu().size(), 2u);
    EXPECT_DOUBLE_EQ(data.trigramsRu().at("при"), -4.0);
    EXPECT_TRUE(data.wordsEn().contains("pass"));
    EXPECT_TRUE(data.loadProblems().empty());
}

TEST_F(DataDirectories, EachMissingFileFallsBackToTheNextDirectory) {
    writeCompleteSet("bundle");
    write("primary", "words_en.json", R"(["only"])");
    const LayoutData data(dirs());
    EXPECT_TRUE(data.isLoaded());
    EXPECT_TRUE(data.wordsEn().contains("only"));
    EXPECT_FALSE(data.wordsEn().contains("hello"));
    EXPECT_TRUE(data.wordsRu().contains("привет"));
}

TEST_F(DataDirectories, MalformedFilesYieldEmptyCollections) {
    writeCompleteSet("primary");
    write("primary", "words_en.json", R"({"hello": 1})");        // object, not array
    write("primary", "trigrams_ru.json", R"({" пр": "x"})");     // not a number
    write("primary", "words_ru.json", R"(["привет"] trailing)"); // junk after the value
    const LayoutData data(dirs());
    EXPECT_FALSE(data.isLoaded());
    EXPECT_TRUE(data.trigramsRu().empty());
    EXPECT_FALSE(data.wordsEn().contains("hello"));
    EXPECT_TRUE(data.wordsEn().contains("rizz")); // built-in words remain
    EXPECT_FALSE(data.wordsRu().contains("привет"));
    EXPECT_EQ(data.loadProblems().size(), 3u);
}

TEST_F(DataDirectories, NoTrigramFilesMeansNotLoadedAndFlatScores) {
    const LayoutData data(dirs());
    EXPECT_FALSE(data.isLoaded());
    EXPECT_TRUE(data.wordsRu().contains("кринж"));
    EXPECT_DOUBLE_EQ(data.plausibility("что", true), -20.0);
    EXPECT_DOUBLE_EQ(data.plausibility("whatever", false), -20.0);
}

TEST_F(DataDirectories, EnvironmentDirectoryComesFirstAndEmptyValueIsIgnored) {
    ::setenv("QZ_RERADUVU_DATA_DIR", (root_ / "primary").c_str(), 1);
    auto found = LayoutData::defaultSearchDirectories();
    ASSERT_GE(found.size(), 3u);
    EXPECT_EQ(found.front(), root_ / "primary");
    EXPECT_EQ(found.back().filename(), "resources");
    ::setenv("QZ_RERADUVU_DATA_DIR", "", 1);
    found = LayoutData::defaultSearchDirectories();
    EXPECT_NE(found.front(), root_ / "primary");
    ::unsetenv("QZ_RERADUVU_DATA_DIR");
}

TEST(LayoutDataPlausibility, AveragesPaddedTrigrams) {
    const LayoutData data({}, TrigramTable{{" a ", -1.0}, {" ab", -2.0}, {"ab ", -4.0}}, {}, {});
    EXPECT_TRUE(std::isinf(data.plausibility("", true)));
    EXPECT_LT(data.plausibility("", false), 0);
    EXPECT_DOUBLE_EQ(data.plausibility("a", false), -1.0);
    EXPECT_DOUBLE_EQ(data.plausibility("A", false), -1.0);
    EXPECT_DOUBLE_EQ(data.plausibility("ab", false), -3.0);
    EXPECT_DOUBLE_EQ(data.plausibility("zzzzz", false), -20.0);
    // Trigrams are of characters, so a combining mark stays with its letter.
    const LayoutData ru(TrigramTable{{" и\u0306 ", -2.0}}, {}, {}, {});
    EXPECT_DOUBLE_EQ(ru.plausibility("И\u0306", true), -2.0);
}
