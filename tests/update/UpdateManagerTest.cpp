// The update check and the automatic installation, in virtual time against a fake server.

#include "update/UpdateManager.h"

#include "fakes/FakeHostSystem.h"
#include "fakes/FakeHttpClient.h"
#include "fakes/FakeIdleTime.h"
#include "fakes/RecordingLog.h"
#include "fakes/VirtualTime.h"
#include "platform/ThreadSerialQueue.h"
#include "update/Base64.h"
#include "update/Manifest.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace qz::update {
namespace {

// Sixty-four hex digits is the form isHexSHA256 accepts, so the default offer passes the checksum
// format check. Nothing is ever hashed to this value.
const std::string kSha(64, 'a');

// Builds the answer to a version check. The checksum sits under linuxArchiveName(), because an
// entry under another archive name counts as no checksum. The default URL shares its host with the
// server URL given in manager(), as an offer must.
std::string manifest(const std::string& version,
                     const std::string& url = "https://up.example.org/a.zip",
                     const std::string& sha = kSha) {
    return R"({"linux_version": ")" + version + R"(", "linux_zip": ")" + url +
           R"(", "linux_sha256": {")" + linuxArchiveName() + R"(": ")" + sha + R"("}})";
}

// The fields are transport error, status and body; an empty error means the exchange itself went
// through.
platform::HttpResponse ok(std::string body) {
    return {{}, 200, std::move(body)};
}

// Nothing but the check runs here: no process, no digest.
class NoProcesses : public platform::ProcessRunner {
  public:
    platform::ProcessResult run(const std::vector<std::string>&) override { return {}; }
    bool spawnDetached(const std::vector<std::string>&, std::string&) override { return true; }
};
class NoCrypto : public platform::UpdateCrypto {
  public:
    std::string sha256File(const std::filesystem::path&, std::string&) override { return {}; }
    // No signature passes here, so none of these tests can depend on an update being accepted as
    // signed.
    bool verifyEd25519(std::string_view, std::string_view, std::string_view) override {
        return false;
    }
};

class UpdateManagerTest : public ::testing::Test {
  protected:
    // The idle time is measured on time.clock, so time.advance() also ages the last key press.
    // Members are initialised in declaration order, so time must stay declared before idle.
    UpdateManagerTest() : idle(time.clock), host("/nonexistent", "/home/u") {}

    // Builds the manager on first use, so a test can change host or key beforehand. After
    // manager_.reset() the next call builds a new one with the key as it is then.
    UpdateManager& manager() {
        if (!manager_) {
            // Both lambdas read the fixture's fields when called, so a test can flip autoCheck or
            // autoInstall while a manager is alive.
            UpdateServices services{time.mainQueue,
                                    installQueue,
                                    http,
                                    processes,
                                    crypto,
                                    host,
                                    idle,
                                    [this] { return autoCheck; },
                                    [this] { return autoInstall; }};
            // 1.2.0 is the running version that the offered ones are compared with: 1.3.0 is an
            // update, 1.2.0 and 1.1.9 are not.
            manager_ = std::make_unique<UpdateManager>(
                services, UpdateOptions{"https://up.example.org/qz/", key, "1.2.0", {}});
            counting_ = manager_->onChange.subscribe([this] { ++changes; });
        }
        return *manager_;
    }

    // A finished check that found version (and scheduled whatever it schedules).
    void checkFinds(const std::string& version, bool manual = false) {
        // The first settle() lets the request go out, so that there is something to answer; the
        // second brings the answer back to the manager. Without either, the offer would not be
        // there when the test looks.
        manager().checkForUpdates(manual);
        time.settle();
        // A fatal assertion in a helper leaves only the helper; the calling test carries on with
        // its next line.
        ASSERT_TRUE(http.answer(ok(manifest(version))));
        time.settle();
    }

    std::vector<std::string> messages() const { return log.messages(); }
    // Compares whole messages, not parts. A check that something was not logged therefore means
    // something only while its text matches the updater's wording exactly.
    bool logged(const std::string& message) const {
        auto all = messages();
        return std::find(all.begin(), all.end(), message) != all.end();
    }

    fakes::ScopedRecordingLog log;
    fakes::VirtualTime time;
    // Jobs wait here until runAll(), so a started installation stays in progress for as long as a
    // test needs, and pending() shows how many were queued.
    fakes::ManualSerialQueue installQueue;
    fakes::FakeHttpClient http;
    fakes::FakeIdleTime idle;
    fakes::FakeHostSystem host;
    NoProcesses processes;
    // Thirty-two bytes is the length of an Ed25519 public key. With a key of another length
    // canInstall() is false and the installation tests would never start a job.
    NoCrypto crypto;
    // A stand-in release key: nothing here is ever signed.
    std::string key = base64Encode(std::string(32, 'k'));
    bool autoCheck = true;
    bool autoInstall = false;
    int changes = 0;
    std::unique_ptr<UpdateManager> manager_;
    // Declared after manager_, so at the end of a test the subscription is destroyed first, then
    // the manager, then the fakes handed to it.
    platform::Subscription counting_;
};

TEST_F(UpdateManagerTest, ChecksEightSecondsAfterStartThenEverySixHours) {
    // The host's clock supplies the t parameter of the request below; it is separate from the
    // virtual time that drives the timers.
    host.time = 1700000123;
    manager().startBackgroundChecks();
    time.advance(7.9);
    EXPECT_TRUE(http.requests.empty());
    time.advance(0.1);
    ASSERT_EQ(http.requests.size(), 1u);
    EXPECT_EQ(http.requests[0].url, "https://up.example.org/qz/version.json?t=1700000123");
    EXPECT_EQ(http.requests[0].userAgent, "QZ-Reraduvu/1.2.0");
    EXPECT_EQ(http.requests[0].timeoutSeconds, 15);
    EXPECT_TRUE(manager().isChecking());
    http.answer(ok(manifest("1.2.0")));
    time.settle();
    EXPECT_FALSE(manager().isChecking());

    // The six hours run from the start, not from the first check: 8 s have passed, 21591 more make
    // 21599, and the next second reaches 21600.
    time.advance(21600 - 8 - 1);
    EXPECT_EQ(http.requests.size(), 1u);
    time.advance(1);
    EXPECT_EQ(http.requests.size(), 2u);
    http.answer(ok(manifest("1.2.0")));
    time.settle();

    autoCheck = false; // the setting is read at each tick
    // The next tick falls 43200 s after the start, and the request count stays at two.
    time.advance(21600);
    EXPECT_EQ(http.requests.size(), 2u);
}

TEST_F(UpdateManagerTest, NoCheckWhenAutomaticChecksAreOff) {
    autoCheck = false;
    manager().startBackgroundChecks();
    // Two whole intervals cover the early check at 8 s as well as two six-hour ticks.
    time.advance(21600 * 2);
    EXPECT_TRUE(http.requests.empty());
}

TEST_F(UpdateManagerTest, ManualCheckReportsOfferAndUpToDate) {
    manager().checkForUpdates(true);
    time.settle();
    // A manual check shows its progress before the server has answered.
    EXPECT_EQ(manager().statusMessage(), "Проверяю обновления…");
    http.answer(ok(manifest("1.3.0")));
    time.settle();
    ASSERT_TRUE(manager().availableUpdate());
    // The last field holds the release notes, which manifest() leaves out.
    EXPECT_EQ(*manager().availableUpdate(),
              (AvailableUpdate{"1.3.0", "https://up.example.org/a.zip", kSha, ""}));
    EXPECT_EQ(manager().statusMessage(), "Доступно обновление v1.3.0");
    EXPECT_TRUE(logged("updater: найдено обновление v1.3.0"));
    EXPECT_GT(changes, 0);

    // A successful check that finds nothing newer withdraws the earlier offer; a failed one, in
    // the next test, leaves it standing.
    checkFinds("1.2.0", true);
    EXPECT_FALSE(manager().availableUpdate());
    EXPECT_EQ(manager().statusMessage(), "Установлена актуальная версия v1.2.0");
    EXPECT_TRUE(logged("updater: версия v1.2.0 актуальна (remote=1.2.0)"));
}

TEST_F(UpdateManagerTest, FailedChecksKeepTheOfferAndSpeakOnlyWhenManual) {
    checkFinds("1.3.0");
    // A row without a third value shows the user the same text as the log. The initialiser may use
    // message because that field is declared, and so set, before shown.
    struct Case {
        platform::HttpResponse response;
        std::string message;
        std::string shown = message; // the transport's English reaches the log only
    };
    // A body that does not decode is reported by its status, hence "HTTP 200" for broken JSON and
    // for a numeric version. A response with neither error nor status gives "HTTP 0".
    const Case cases[] = {
        {{{}, 404, "not here"}, "HTTP 404"},
        {{{}, 200, "{not json"}, "HTTP 200"},
        {{{}, 200, R"({"version": 3})"}, "HTTP 200"},
        {{"Could not resolve host: up.example.org", 0, ""},
         "Could not resolve host: up.example.org",
         "нет связи с сервером обновлений"},
        {{{}, 0, ""}, "HTTP 0"},
    };
    for (const auto& c : cases) {
        for (bool manual : {false, true}) {
            // Starting from an empty log lets the comparison below demand exactly one line, for
            // silent and manual checks alike.
            log.log().clear();
            // A silent failure must leave the status as it was. In the second row's silent round
            // that is still the "HTTP 404" text left by the first row's manual round.
            auto before = manager().statusMessage();
            manager().checkForUpdates(manual);
            time.settle();
            http.answer(c.response);
            time.settle();
            EXPECT_FALSE(manager().isChecking());
            EXPECT_TRUE(manager().availableUpdate()) << c.message;
            EXPECT_EQ(messages(),
                      std::vector<std::string>{"updater: ошибка проверки (" + c.message + ")"});
            EXPECT_EQ(manager().statusMessage(),
                      manual ? "Не удалось проверить: " + c.shown : before);
        }
    }
}

TEST_F(UpdateManagerTest, InvalidOffersAreTreatedAsNoNewerVersion) {
    struct Case {
        const char* why;
        std::string body;
    };
    // Each row spoils one thing in an otherwise good offer. A missing version parses as 0.0.0,
    // which is below 1.2.0 just as 1.1.9 is.
    const Case cases[] = {
        {"other host", manifest("1.3.0", "https://evil.example.org/a.zip")},
        {"plain http", manifest("1.3.0", "http://up.example.org/a.zip")},
        {"user info", manifest("1.3.0", "https://me@up.example.org/a.zip")},
        {"malformed checksum", manifest("1.3.0", "https://up.example.org/a.zip", "abc")},
        {"older", manifest("1.1.9")},
        {"no archive entry",
         R"({"linux_version": "1.3.0", "linux_zip": "https://up.example.org/a.zip",
                                 "linux_sha256": {"other.zip": ")" +
             kSha + R"("}})"},
        {"no version", R"({"linux_zip": "https://up.example.org/a.zip"})"},
    };
    for (const auto& c : cases) {
        // Every round first puts a good offer in place, so its absence afterwards shows that the
        // second answer withdrew it. The second check is silent, yet the status still changes,
        // unlike after a failed check.
        checkFinds("1.3.0");
        ASSERT_TRUE(manager().availableUpdate());
        manager().checkForUpdates(false);
        time.settle();
        http.answer(ok(c.body));
        time.settle();
        EXPECT_FALSE(manager().availableUpdate()) << c.why;
        EXPECT_EQ(manager().statusMessage(), "Установлена актуальная версия v1.2.0") << c.why;
    }
}

TEST_F(UpdateManagerTest, PlatformVersionWinsOverTheGenericOne) {
    manager().checkForUpdates(true);
    time.settle();
    // The platform's 1.2.1 is lower than the generic 2.0.0, so choosing the higher of the two
    // would fail here.
    http.answer(ok(
        R"({"version": "2.0.0", "linux_version": "1.2.1", "linux_zip": "https://up.example.org/a.zip",
                       "linux_sha256": {")" +
        linuxArchiveName() + R"(": ")" + kSha + R"("}})"));
    time.settle();
    ASSERT_TRUE(manager().availableUpdate());
    EXPECT_EQ(manager().availableUpdate()->version, "1.2.1");
}

TEST_F(UpdateManagerTest, AutomaticInstallWaitsUntilTheUserStopsTyping) {
    autoInstall = true;
    idle.keyPressed();
    time.advance(5); // typed 5 s ago
    checkFinds("1.3.0");
    EXPECT_TRUE(logged("updater: отложена автоустановка (идёт ввод текста)"));
    EXPECT_FALSE(manager().isInstalling());

    // The postponed installation is looked at again every 30 s. These 20 s and the next 10 reach
    // the first tick, with the last key press only 10 s old.
    time.advance(20);
    idle.keyPressed(); // still typing: 10 s idle at the first tick
    time.advance(10);
    EXPECT_FALSE(manager().isInstalling());
    // At 39.9 s idle nothing has started, because the typing pause is looked at on ticks only, and
    // the second one comes 60 s after the postponement.
    time.advance(29.9);
    EXPECT_FALSE(manager().isInstalling());
    time.advance(0.1); // second tick: 40 s idle
    EXPECT_TRUE(manager().isInstalling());
    EXPECT_EQ(manager().statusMessage(), "Скачиваю v1.3.0…");
    EXPECT_EQ(installQueue.pending(), 1u);
    time.advance(300);
    EXPECT_EQ(installQueue.pending(), 1u); // the timer is gone
}

TEST_F(UpdateManagerTest, AutomaticInstallStartsAtOnceWhenIdleAndStopsWhenSwitchedOff) {
    autoInstall = true;
    checkFinds("1.3.0"); // no key pressed yet: 9999 s idle
    EXPECT_TRUE(manager().isInstalling());
    EXPECT_FALSE(logged("updater: отложена автоустановка (идёт ввод текста)"));

    // The first manager stays in the installing state, since its queued job is never run, so the
    // second half needs a new one.
    manager_.reset();
    idle.keyPressed();
    checkFinds("1.3.0");
    EXPECT_TRUE(logged("updater: отложена автоустановка (идёт ввод текста)"));
    autoInstall = false;
    // Four ticks pass with the setting off. Switching it back on afterwards tells a timer that
    // ended from one that merely skipped its turns.
    time.advance(120);
    EXPECT_FALSE(manager().isInstalling());
    autoInstall = true;
    time.advance(120); // the waiting timer ended with the setting
    EXPECT_FALSE(manager().isInstalling());
}

TEST_F(UpdateManagerTest, ManualCheckNeverInstalls) {
    // With no key pressed the user counts as idle and the setting is on, so the manual flag alone
    // holds the installation back. The 120 s also rule out a postponed start.
    autoInstall = true;
    checkFinds("1.3.0", true);
    time.advance(120);
    EXPECT_FALSE(manager().isInstalling());
    EXPECT_TRUE(manager().availableUpdate());
}

TEST_F(UpdateManagerTest, NothingIsCheckedWhileInstalling) {
    checkFinds("1.3.0");
    // The job is queued but never run, so the manager keeps installing for the rest of the test
    // and no folder is touched.
    manager().installAvailableUpdate(false);
    ASSERT_TRUE(manager().isInstalling());
    manager().checkForUpdates(true);
    time.settle();
    // The single request is the one checkFinds() made; the manual check sent none.
    EXPECT_EQ(http.requests.size(), 1u);
    manager().installAvailableUpdate(false); // a second install does nothing either
    EXPECT_EQ(installQueue.pending(), 1u);
}

TEST_F(UpdateManagerTest, PackageManagedInstallationOnlyAnnounces) {
    // Set before the first manager() call. A program in /usr/bin belongs to the package manager,
    // so neither the automatic installation nor the direct call below may queue a job.
    host.executable = "/usr/bin/qz-reraduvu";
    autoInstall = true;
    checkFinds("1.3.0");
    EXPECT_FALSE(manager().canInstall());
    EXPECT_TRUE(manager().availableUpdate());
    EXPECT_EQ(manager().statusMessage(), "Доступно обновление v1.3.0");
    manager().installAvailableUpdate(false);
    EXPECT_FALSE(manager().isInstalling());
    EXPECT_EQ(installQueue.pending(), 0u);
}

// A home and a temporary folder of the test's own, removed at the end.
class ScratchHome {
  public:
    // Redirects the fake host into a new folder, so the tests build it before their first
    // manager() call.
    explicit ScratchHome(fakes::FakeHostSystem& host) {
        // mkdtemp() writes the chosen name over the X's, so this has to be a writable array, and
        // root can be read from it only afterwards.
        char pattern[] = "/tmp/qz-update-manager-XXXXXX";
        EXPECT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        host.temporary = root / "tmp";
        host.home = root / "home";
        host.executable = host.home / ".local/opt/qz-reraduvu/bin/qz-reraduvu";
        // The installed tree is two levels above the program: home/.local/opt/qz-reraduvu for
        // bin/qz-reraduvu inside it.
        target = host.executable.parent_path().parent_path();
        std::filesystem::create_directories(target);
        std::filesystem::create_directories(host.temporary);
    }
    // Runs on every way out of a test, including a failed ASSERT.
    ~ScratchHome() { std::filesystem::remove_all(root); }
    std::filesystem::path root;
    std::filesystem::path target;
};

TEST_F(UpdateManagerTest, DownloadWithoutAUsableAnswerFailsInAPrivateWorkFolder) {
    ScratchHome scratch(host);
    struct Case {
        platform::HttpResponse response;
        std::string message;
        std::string logged; // the user reads Russian; the transport's words go to the log
    };
    // A refused download and an empty body give the same message. Only a transport error adds its
    // own words, in brackets, to the log line.
    const Case cases[] = {
        {{{}, 404, "missing"}, "Сервер не отдал архив обновления.", ""},
        {{{}, 200, ""}, "Сервер не отдал архив обновления.", ""},
        {{"Operation timed out after 120000 milliseconds", 0, ""},
         "Не удалось скачать архив обновления.",
         " (Operation timed out after 120000 milliseconds)"},
    };
    // One check serves all rounds, because a failed installation keeps the offer for the next
    // attempt.
    checkFinds("1.3.0");
    for (const auto& c : cases) {
        log.log().clear();
        http.downloadResponse = c.response;
        manager().installAvailableUpdate(true);
        // The job runs here, and settle() then lets the manager take in its result; the status is
        // final only after both.
        installQueue.runAll();
        time.settle();
        EXPECT_EQ(manager().statusMessage(), "Ошибка обновления: " + c.message);
        EXPECT_TRUE(logged("updater: ошибка установки — " + c.message + c.logged));
        EXPECT_FALSE(manager().isInstalling());
        ASSERT_FALSE(http.downloadFiles.empty());
        // The work folder is already gone, so its name comes from the path the fake recorded, and
        // its permissions from what was noted during the download.
        auto folder = http.downloadFiles.back().parent_path();
        EXPECT_EQ(folder.parent_path(), host.temporary);
        // rfind() from position 0 can match only at the start, so this tests the prefix and leaves
        // the rest of the name free.
        EXPECT_EQ(folder.filename().string().rfind("qz-sw-upd-", 0), 0u);
        EXPECT_EQ(http.downloadFiles.back().filename(), "update.zip");
        EXPECT_EQ(http.downloadFolderPermissions.back() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
        EXPECT_TRUE(std::filesystem::is_empty(host.temporary));
    }
    const auto& download = http.downloads.back();
    EXPECT_EQ(download.url, "https://up.example.org/a.zip?v=1.3.0");
    EXPECT_EQ(download.timeoutSeconds, 120);
    EXPECT_EQ(download.userAgent, "QZ-Reraduvu/1.2.0");
    // Bounded in time and size, and cancellable.
    EXPECT_EQ(download.totalTimeoutSeconds, 900);
    EXPECT_EQ(download.maxBytes, ArchiveLimits{}.maxArchiveBytes);
    EXPECT_TRUE(download.cancel);
}

TEST_F(UpdateManagerTest, WithoutAReleaseKeyAnUpdateIsAnnouncedButNeverDownloaded) {
    ScratchHome scratch(host);
    const std::string raw(32, 'k');
    // The length is given because the prefix ends in a zero byte, which a plain C string would
    // lose. With the key it makes 12 + 32 = 44 bytes.
    const std::string spki =
        std::string("\x30\x2a\x30\x05\x06\x03\x2b\x65\x70\x03\x21\x00", 12) + raw;
    struct Case {
        const char* why;
        std::string key;
        bool installs;
    };
    // The row with another algorithm's key info is also 2 + 42 = 44 bytes long, so the length
    // alone cannot be what refuses it.
    const Case cases[] = {
        {"none", "", false},
        {"not base64", "not a key!", false},
        {"31 bytes", base64Encode(std::string(31, 'k')), false},
        {"another algorithm's key info", base64Encode("\x30\x2a" + std::string(42, 'x')), false},
        {"raw base64", base64Encode(raw), true},
        {"PEM",
         "-----BEGIN PUBLIC KEY-----\n" + base64Encode(spki) + "\n-----END PUBLIC KEY-----\n",
         true},
    };
    autoInstall = true;
    for (const auto& c : cases) {
        // The key is handed over when a manager is built, so each row needs a new one.
        manager_.reset();
        key = c.key;
        checkFinds("1.3.0");
        EXPECT_TRUE(manager().availableUpdate()) << c.why;
        EXPECT_EQ(manager().statusMessage(),
                  c.installs ? "Скачиваю v1.3.0…" : "Доступно обновление v1.3.0")
            << c.why;
        EXPECT_EQ(manager().canInstall(), c.installs) << c.why;
        EXPECT_EQ(manager().isInstalling(), c.installs) << c.why; // the automatic install
        manager().installAvailableUpdate(false);                  // does nothing either way
        EXPECT_EQ(installQueue.pending(), c.installs ? 1u : 0u) << c.why;
        // Empties the queue; otherwise the job from the raw key's row would be counted again in
        // the PEM row.
        installQueue.runAll();
        time.settle();
    }
    EXPECT_TRUE(logged("updater: ключ подписи выпусков не задан — обновления только объявляются"));
}

TEST_F(UpdateManagerTest, InstallWithoutWriteAccessStopsBeforeDownloading) {
    ScratchHome scratch(host);
    // Only the fake host calls these folders read-only. On disk they stay writable, so the outcome
    // does not depend on the account running the tests and the clean-up still works.
    host.readOnly = {scratch.target.parent_path(), scratch.target};
    struct Case {
        bool silent;
        std::string message;
    };
    const Case cases[] = {
        {true, "Нет прав на запись в " + scratch.target.string() + "; установите вручную из меню."},
        {false, "Нет прав на запись в " + scratch.target.string() +
                    ", и программы установки с правами администратора там нет; установите "
                    "вручную."},
    };
    checkFinds("1.3.0");
    // The refusal is silent or not by the argument alone: the first message points to the menu,
    // the second says that no installer with administrator rights is there.
    for (const auto& c : cases) {
        manager().installAvailableUpdate(c.silent);
        installQueue.runAll();
        time.settle();
        EXPECT_EQ(manager().statusMessage(), "Ошибка обновления: " + c.message);
        EXPECT_FALSE(manager().isInstalling());
    }
    EXPECT_EQ(http.downloadsStarted, 0);
    EXPECT_TRUE(std::filesystem::is_empty(host.temporary));
}

TEST_F(UpdateManagerTest, QuittingDuringADownloadEndsItAndRemovesTheWorkFolder) {
    ScratchHome scratch(host);
    http.stallDownloads = true;
    // The stalled download blocks the thread it runs on. On the manual queue that would be the
    // test's own thread, which could then never destroy the manager.
    auto worker = std::make_unique<platform::ThreadSerialQueue>("test.update.install");
    {
        // No setting functions are given; this test checks and installs by direct calls only.
        UpdateServices services{time.mainQueue, *worker, http,    processes, crypto,
                                host,           idle,    nullptr, nullptr};
        UpdateManager quitting(services,
                               UpdateOptions{"https://up.example.org/qz/", key, "1.2.0", {}});
        quitting.checkForUpdates(true);
        time.settle();
        ASSERT_TRUE(http.answer(ok(manifest("1.3.0"))));
        time.settle();
        quitting.installAvailableUpdate(false);
        // The worker is a real thread, which virtual time cannot move, so this polls in real time:
        // up to 30000 waits of 1 ms, at least 30 s before giving up.
        for (int i = 0; i < 30000 && http.downloadsStarted == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(http.downloadsStarted, 1);
    }               // the manager goes while the download hangs
    worker.reset(); // returns only once the job has ended
    // Handles whatever the job left for the main queue. The folder can be examined only now, since
    // before the worker ended it might still have been in use.
    time.settle();
    EXPECT_TRUE(std::filesystem::is_empty(host.temporary));
    EXPECT_TRUE(logged("updater: ошибка установки — Отменено"));
}

TEST_F(UpdateManagerTest, ResultArrivingAfterTheManagerIsGoneDoesNothing) {
    manager().checkForUpdates(true);
    time.settle();
    manager_.reset();
    // The request outlives the manager and still takes an answer, so the late result really is
    // delivered and has to find nobody there.
    EXPECT_TRUE(http.answer(ok(manifest("1.3.0"))));
    time.settle();
    EXPECT_FALSE(logged("updater: найдено обновление v1.3.0"));
}

} // namespace
} // namespace qz::update
