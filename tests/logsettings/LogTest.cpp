/*
 * Follows a log line from qzLog to the bytes on disk, and checks the serial queue that carries the
 * writes. qzLog stamps the text and hands it to the sink last given to installLogSink; a
 * RotatingLogFile sink passes it on to a queue, and the file is touched only when the queued job
 * runs. Cases about file contents call appendLogLine directly, while those about order or threads
 * go through a queue. The installed sink is shared by the whole process, so a case that installs
 * one takes it out again before the queue behind it is destroyed.
 */
#include "log/Log.h"

#include "TestSupport.h"
#include "fakes/RecordingLog.h"
#include "fakes/VirtualTime.h"
#include "log/RotatingLogFile.h"
#include "platform/ThreadSerialQueue.h"

#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qz {
namespace {

using testing::readFile;
using testing::ScopedEnv;
using testing::TempDir;
using testing::writeFile;

// Used with regex_match, so the whole string must be one stamped line ending in a newline. Group 1
// is the message without its stamp; the dot does not match a newline, so two lines run together
// fail.
const std::regex stampedLine(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] (.*)\n)");

// getline strips the newline and the loop puts it back, because stampedLine requires one.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line + "\n");
    }
    return lines;
}

TEST(LogLine, IsStampedWithTheLocalTimeOfTheCall) {
    // These live outside the block because they are checked after the zone is restored. time_t
    // counts seconds independently of the zone, so the comparison still holds there.
    std::time_t before = 0;
    std::time_t after = 0;
    std::string line;
    std::tm parsed{};
    std::time_t stamped = 0;
    {
        // Far from UTC, so a line stamped in UTC would be hours off.
        ScopedEnv tz("TZ", "QZT-14");
        ::tzset();
        // The same clock the stamp reads: time() uses a coarse clock that can
        // still show the previous second.
        before = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        line = formatLogLine("проверка");
        after = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        // The + 1 skips the opening bracket. strptime stops in front of the milliseconds and
        // returns that position; null means the date or time did not parse.
        ASSERT_NE(::strptime(line.c_str() + 1, "%Y-%m-%d %H:%M:%S", &parsed), nullptr) << line;
        // A negative value makes mktime work out daylight saving from the zone itself. mktime
        // reads the fields as local time, so it has to run while TZ is still overridden.
        parsed.tm_isdst = -1;
        stamped = std::mktime(&parsed);
    }
    ::tzset();

    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, stampedLine)) << line;
    EXPECT_EQ(match[1], "проверка");

    // All three values are whole seconds, so equality is allowed. A call at 100.9 is stamped 100,
    // with before at 100 and after at 100 or 101.
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, after);
}

TEST(LogLine, GoesToTheInstalledSinkAndIsDroppedWithoutOne) {
    // Clears any sink left by an earlier case, so the next call really has nowhere to go.
    installLogSink(nullptr);
    qzLog("nobody hears this");
    {
        fakes::ScopedRecordingLog recording;
        qzLog("первое");
        qzLog("second");
        // messages() gives the bare texts, while lines() below holds what the sink received, stamp
        // included.
        EXPECT_EQ(recording.messages(), (std::vector<std::string>{"первое", "second"}));
        ASSERT_EQ(recording.log().lines().size(), 2u);
        EXPECT_TRUE(std::regex_match(recording.log().lines()[0], stampedLine));
    }
    // Nothing is asserted here: the call only has to return normally once the recorder has gone
    // out of scope.
    qzLog("after removal");
}

TEST(RotatingLogFile, FirstLineCreatesTheFolderAndFileOnTheLogQueue) {
    TempDir temp;
    // Neither folder level exists yet, so the first write has to create both.
    const LogFilePaths paths{temp / "state/QZ Reraduvu"};
    // Jobs wait here until runAll, which makes the moment before the write observable without a
    // second thread.
    fakes::ManualSerialQueue queue;
    RotatingLogFile sink(queue, paths);

    const std::string line = formatLogLine("start");
    sink.write(line);
    EXPECT_FALSE(std::filesystem::exists(paths.logFile())) << "written on the caller's thread";

    queue.runAll();
    // The sink writes the line as given, adding neither a second stamp nor another newline.
    EXPECT_EQ(readFile(paths.logFile()), line);
    EXPECT_FALSE(std::filesystem::exists(paths.previousLogFile()));
    // Nothing but the log itself is left in the folder (no temporary files).
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(paths.directory),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(RotatingLogFile, RotatesOnlyAFileLargerThanTheThreshold) {
    TempDir temp;
    const LogFilePaths paths{temp.path()};
    constexpr std::uintmax_t threshold = 10;

    // The size is compared before the new line is added, and only a larger file rotates. 10 is not
    // above 10, so the two bytes of "a\n" are appended and the file grows to 12.
    writeFile(paths.logFile(), "0123456789"); // exactly the threshold: kept
    appendLogLine(paths, "a\n", threshold);
    EXPECT_EQ(readFile(paths.logFile()), "0123456789a\n");
    EXPECT_FALSE(std::filesystem::exists(paths.previousLogFile()));

    appendLogLine(paths, "b\n", threshold); // 12 bytes now: rotated first
    EXPECT_EQ(readFile(paths.previousLogFile()), "0123456789a\n");
    EXPECT_EQ(readFile(paths.logFile()), "b\n");

    writeFile(paths.logFile(), "the second big file\n");
    appendLogLine(paths, "c\n", threshold); // the older previous log is replaced
    EXPECT_EQ(readFile(paths.previousLogFile()), "the second big file\n");
    EXPECT_EQ(readFile(paths.logFile()), "c\n");
}

TEST(RotatingLogFile, WritesCyrillicAsUtf8) {
    TempDir temp;
    const LogFilePaths paths{temp.path()};
    // The arrow takes three bytes in UTF-8 and each of the six Cyrillic letters two, which the
    // expected literal spells out.
    appendLogLine(paths, "ghbdtn → привет\n", RotatingLogFile::defaultRotateBytes);
    EXPECT_EQ(readFile(paths.logFile()), "ghbdtn \xE2\x86\x92 \xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2"
                                         "\xD0\xB5\xD1\x82\n");
}

TEST(RotatingLogFile, UnwritableFolderIsIgnored) {
    TempDir temp;
    // A regular file stands where a parent folder is needed. Creating the folder then fails for
    // every user, root included, which permission bits would not ensure.
    writeFile(temp / "plain-file", "x");
    const LogFilePaths paths{temp / "plain-file/QZ Reraduvu"};
    appendLogLine(paths, "lost\n", 10);
    appendLogLine(paths, "lost again\n", 10);
    EXPECT_FALSE(std::filesystem::exists(paths.logFile()));
    EXPECT_EQ(readFile(temp / "plain-file"), "x");
}

// A link planted at the log's name is neither written through nor rotated; stderr hears of
// it once.
TEST(RotatingLogFile, ALinkAtTheLogsNameIsRefused) {
    TempDir temp;
    const LogFilePaths paths{temp / "log"};
    // Nine bytes, above the threshold of 4 used below, so a size check that followed the link
    // would trigger a rotation.
    writeFile(temp / "victim", "precious\n");
    std::filesystem::create_directories(paths.directory);
    std::filesystem::create_symlink(temp / "victim", paths.logFile());
    // The previous name is a link too. A rename onto it would replace the link, and the
    // read_symlink check would notice.
    std::filesystem::create_symlink(temp / "nowhere", paths.previousLogFile());

    ::testing::internal::CaptureStderr();
    appendLogLine(paths, "line\n", 4);
    appendLogLine(paths, "line\n", 4);
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(readFile(temp / "victim"), "precious\n");
    EXPECT_TRUE(std::filesystem::is_symlink(paths.logFile()));
    EXPECT_EQ(std::filesystem::read_symlink(paths.previousLogFile()), temp / "nowhere");
    EXPECT_NE(told.find(paths.logFile().string()), std::string::npos) << told;
    // The first and last occurrence being the same, after the check that there is one, proves that
    // two refused writes gave one message.
    EXPECT_EQ(told.find(paths.logFile().string()), told.rfind(paths.logFile().string())) << told;

    // A dangling link does not create its target either.
    std::filesystem::remove(paths.logFile());
    std::filesystem::create_symlink(temp / "created", paths.logFile());
    appendLogLine(paths, "line\n", 4);
    EXPECT_FALSE(std::filesystem::exists(temp / "created"));
}

TEST(RotatingLogFile, TwoThreadsThroughTheRealQueueGiveWholeOrderedLines) {
    TempDir temp;
    const LogFilePaths paths{temp.path()};
    constexpr int perThread = 300;
    {
        platform::ThreadSerialQueue queue(RotatingLogFile::queueLabel);
        installLogSink(std::make_shared<RotatingLogFile>(queue, paths));
        auto writer = [](const char* name) {
            for (int i = 0; i < perThread; ++i) {
                // The long run of equal signs makes a torn or interleaved write easy to catch. 600
                // lines of about 84 bytes come to some 50 KB, far below the default threshold, so
                // no rotation splits the output.
                qzLog(std::string(name) + " " + std::to_string(i) + " " + std::string(40, '=') +
                      " конец");
            }
        };
        std::thread a(writer, "A");
        std::thread b(writer, "B");
        a.join();
        b.join();
        // Removing the sink before the block ends keeps later qzLog calls away from a queue that
        // no longer exists.
        installLogSink(nullptr);
    } // the queue drains before it is gone

    const std::regex body(R"(([AB]) (\d+) =+ конец)");
    int next[2] = {0, 0};
    const auto lines = splitLines(readFile(paths.logFile()));
    ASSERT_EQ(lines.size(), 2u * perThread);
    for (const auto& line : lines) {
        std::smatch stamped;
        ASSERT_TRUE(std::regex_match(line, stamped, stampedLine)) << line;
        const std::string text = stamped[1];
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(text, parts, body)) << line;
        const int writer = parts[1] == "A" ? 0 : 1;
        // The threads may interleave freely; next holds the number expected from each one, so only
        // the order within a thread is checked.
        EXPECT_EQ(std::stoi(parts[2]), next[writer]++);
    }
}

TEST(RotatingLogFile, EnvironmentChoosesFolderAndThreshold) {
    {
        // This variable names the folder itself, with no application subfolder added, unlike the
        // two fallbacks below.
        ScopedEnv dir("QZ_RERADUVU_LOG_DIR", "/tmp/qz logs");
        EXPECT_EQ(LogFilePaths::fromEnvironment().logFile(), "/tmp/qz logs/QZ-Reraduvu.log");
        EXPECT_EQ(LogFilePaths::fromEnvironment().previousLogFile(),
                  "/tmp/qz logs/QZ-Reraduvu.prev.log");
    }
    {
        ScopedEnv dir("QZ_RERADUVU_LOG_DIR", std::nullopt);
        ScopedEnv state("XDG_STATE_HOME", "/xdg/state");
        EXPECT_EQ(LogFilePaths::fromEnvironment().directory, "/xdg/state/QZ Reraduvu");
    }
    {
        // Each fallback is reached only when the stronger variables are unset, so they are cleared
        // explicitly and not left to the machine running the test.
        ScopedEnv dir("QZ_RERADUVU_LOG_DIR", std::nullopt);
        ScopedEnv state("XDG_STATE_HOME", std::nullopt);
        ScopedEnv home("HOME", "/home/u");
        EXPECT_EQ(LogFilePaths::fromEnvironment().directory, "/home/u/.local/state/QZ Reraduvu");
    }

    // The whole text must be a non-negative number: "12x" is not read as 12 but gives the default.
    // "0" is a valid setting, and not a request for the default.
    const struct {
        std::optional<std::string> value;
        std::uintmax_t expected;
    } cases[] = {
        {std::nullopt, 2'000'000}, {"", 2'000'000},   {"500", 500}, {"0", 0},
        {"12x", 2'000'000},        {"-5", 2'000'000},
    };
    for (const auto& c : cases) {
        ScopedEnv bytes("QZ_RERADUVU_LOG_ROTATE_BYTES", c.value);
        EXPECT_EQ(RotatingLogFile::rotateBytesFromEnvironment(), c.expected)
            << c.value.value_or("(unset)");
    }
}

TEST(ThreadSerialQueue, RunsJobsInOrderAndDrainsOnDestruction) {
    std::vector<int> seen; // touched only by the worker until the queue is gone
    {
        platform::ThreadSerialQueue queue("test");
        for (int i = 0; i < 1000; ++i) {
            queue.async([&seen, i] { seen.push_back(i); });
        }
        // An exception must end only its own job. If it stopped the worker, 1000 and 1001 would be
        // missing below.
        queue.async([] { throw std::runtime_error("a failing job"); });
        queue.async([&] {
            seen.push_back(1000);
            queue.async([&seen] { seen.push_back(1001); }); // queued while draining
        });
    }
    // 1000 loop jobs plus the two later ones make 1002. ASSERT stops here on a short vector,
    // before the loop could index past its end.
    ASSERT_EQ(seen.size(), 1002u);
    for (int i = 0; i < 1002; ++i) {
        ASSERT_EQ(seen[i], i);
    }
}

} // namespace
} // namespace qz
