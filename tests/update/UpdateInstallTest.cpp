// The updater against a real HTTPS server on 127.0.0.1 (a test certificate authority that
// only this process trusts), with archives built and signed here: the offer, every way the
// archive can be refused, the installation with its backup, the administrator copy and the
// restart.

#include "fakes/FakeHostSystem.h"
#include "fakes/FakeIdleTime.h"
#include "fakes/RecordingLog.h"
#include "fakes/RecordingProcessRunner.h"
#include "fakes/VirtualTime.h"
#include "update/AdminInstall.h"
#include "update/Base64.h"
#include "update/Manifest.h"
#include "update/TreeSignature.h"
#include "update/UpdateManager.h"
#include "update/system/CurlHttpClient.h"
#include "update/system/OpenSslCrypto.h"
#include "update/system/PosixProcessRunner.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves the declaration of environ to the program. Child hands it to posix_spawnp, so
// variables set with setenv before the start reach the process.
extern char** environ;

namespace qz::update {
namespace {

namespace fs = std::filesystem;

// Returns the bytes unchanged. A file that cannot be opened gives an empty string, which the
// restart test relies on while it polls for a marker that does not exist yet.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates missing parent folders and replaces earlier content. The stream is a temporary, so the
// file is flushed and closed by the end of the statement, before a caller signs, zips or hashes
// it.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Runs a tool that must succeed.
void runOk(const std::vector<std::string>& argv) {
    system::PosixProcessRunner runner;
    auto result = runner.run(argv);
    // A fatal assertion returns from the function it stands in, which is why this helper returns
    // void. The text after it shows the tool's own error output.
    ASSERT_TRUE(result.started) << argv[0] << ": " << result.error;
    ASSERT_EQ(result.exitStatus, 0) << argv[0] << ": " << result.errorOutput;
}

// A child process started by the test and ended by its id.
class Child {
  public:
    Child() = default;
    // Starts argv[0], looked up through PATH. With stdoutRead the standard output of the process
    // goes into a pipe, and the caller receives the read end and has to close it.
    explicit Child(const std::vector<std::string>& argv, int* stdoutRead = nullptr) {
        int fds[2] = {-1, -1};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (stdoutRead) {
            // Both pipe ends are closed when the new program starts. The copy that dup2 makes on
            // descriptor 1 does not inherit the flag, so the program keeps just its standard
            // output.
            EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
            posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        }
        // posix_spawnp takes an array of mutable pointers that ends with a null pointer. The
        // pointers refer to the strings in argv, which outlive the call.
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        EXPECT_EQ(posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The parent gives up its copy of the write end. While it stayed open, a read would not
        // see end of file after the process has died, and SetUpTestSuite would hang on a server
        // that failed to start.
        if (stdoutRead) {
            ::close(fds[1]);
            *stdoutRead = fds[0];
        }
    }
    ~Child() { end(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // Ends the process held so far, then takes over the other id and clears it there, so a process
    // has one owner that ends it. The server gets into Bed this way: Child() is empty until the
    // assignment.
    Child& operator=(Child&& other) noexcept {
        end();
        pid_ = other.pid_;
        other.pid_ = 0;
        return *this;
    }
    pid_t pid() const { return pid_; }
    // Asks the process to stop and waits for it, so no zombie is left and the id no longer counts
    // as running. Clearing pid_ makes a second call harmless, such as the destructor's after an
    // explicit end(); otherwise the signal could hit a later process with the same id.
    void end() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
    }

  private:
    // 0 means that no process is held. end() has to skip it, because kill() with 0 signals the
    // caller's whole process group.
    pid_t pid_ = 0;
};

// The server, the certificate authority and the signing keys, shared by every test.
struct Bed {
    fs::path root;
    // The folder handed to the HTTPS server. Each test publishes into a subfolder named after
    // itself.
    fs::path served;
    // Written by the server for the whole suite; requests() picks out the lines of one test.
    fs::path requestLog;
    fs::path key;
    // A valid Ed25519 key whose public half the manager is not given, so trees signed with it must
    // be refused.
    fs::path otherKey;
    // Base64 of the public half of key, in the form UpdateOptions and the helper's environment
    // variable take it.
    std::string publicKey;
    int port = 0;
    Child server;
};
// Exists from SetUpTestSuite to TearDownTestSuite. The default key of Tree reads it, so a Tree can
// be built only between the two.
Bed* bed = nullptr;

// What goes into a published application tree.
struct Tree {
    std::string folder = "qz-reraduvu";
    // Used twice in the tree: in the name of the metainfo file and as the id inside it.
    std::string identifier = "forge.qz.reraduvu";
    std::string version = "1.3.0";
    fs::path key = bed->key;
    // Rewrites data.txt once the signature has been made, so the signature is genuine but no
    // longer fits the tree.
    bool tamperAfterSigning = false;
    // Signed here with exactly these release lines instead of by the signing tool.
    std::optional<SignedRelease> signedAs;
    // What the manifest offers, when not the version.
    std::string offered;
};

// Runs one UpdateManager per test against the shared server. The usual course is publishRelease(),
// check(), install(), then a look at the status, the alerts, the log and the folders. Network and
// installation work sit in queues that the test empties by hand, so their steps run in a fixed
// order. The installation and the temporary files live under a work folder of the test's own.
class UpdateInstallTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        bed = new Bed;
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/qz-update-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        bed->root = pattern;
        bed->served = bed->root / "served";
        bed->requestLog = bed->root / "requests.log";
        fs::create_directories(bed->served);
        auto p = [](const char* name) { return (bed->root / name).string(); };
        // The tests connect to an IP address, and a certificate is matched against an address
        // through an IP entry. The DNS entry lets the localhost address differ from the good one
        // by its host name alone.
        writeFile(bed->root / "server.ext",
                  "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
        // A self-signed authority valid for two days. -nodes leaves the private key unencrypted;
        // otherwise openssl would ask for a passphrase and the run would stall.
        runOk({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
               "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", p("ca.key"), "-out",
               p("ca.pem"), "-days", "2", "-subj", "/CN=QZ updater test CA"});
        runOk({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
               "-nodes", "-keyout", p("server.key"), "-out", p("server.csr"), "-subj",
               "/CN=127.0.0.1"});
        // Signs the server's request with the authority made above, so this step needs the output
        // of both earlier ones. -CAcreateserial makes the serial number file that a new authority
        // does not have yet.
        runOk({"openssl", "x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey",
               p("ca.key"), "-CAcreateserial", "-out", p("server.pem"), "-days", "2", "-extfile",
               p("server.ext")});
        bed->key = bed->root / "release.pem";
        bed->otherKey = bed->root / "other.pem";
        runOk({"openssl", "genpkey", "-algorithm", "ed25519", "-out", bed->key.string()});
        runOk({"openssl", "genpkey", "-algorithm", "ed25519", "-out", bed->otherKey.string()});
        std::string error;
        auto signer = system::loadSigner(bed->key, error);
        ASSERT_TRUE(signer) << error;
        bed->publicKey = base64Encode(signer->publicKey);
        ::setenv("QZ_RERADUVU_UPDATE_CA", p("ca.pem").c_str(), 1);

        int out = -1;
        bed->server = Child({"python3", QZ_HTTPS_SERVER, bed->served.string(), p("server.pem"),
                             p("server.key"), bed->requestLog.string()},
                            &out);
        // The first line the server prints is its port, and reading it also waits for the server
        // to start. If the server dies, read() meets end of file, the line stays empty, atoi gives
        // 0 and the assertion below stops the suite.
        std::string line;
        char c;
        while (::read(out, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        ::close(out);
        bed->port = std::atoi(line.c_str());
        ASSERT_GT(bed->port, 0) << "the HTTPS server did not start";
    }

    // The server is ended before the folder it serves and logs into is removed. The error_code
    // overload keeps a failed removal from throwing.
    static void TearDownTestSuite() {
        bed->server.end();
        std::error_code ec;
        fs::remove_all(bed->root, ec);
        ::unsetenv("QZ_RERADUVU_UPDATE_CA");
        delete bed;
        bed = nullptr;
    }

    UpdateInstallTest() : idle(time.clock) {
        name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The test name becomes both a folder name and a part of the URL, so other characters turn
        // into dashes. The cast is needed because isalnum is undefined for negative char values.
        for (auto& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '-';
            }
        }
        caseDir = bed->served / name;
        work = bed->root / "cases" / name;
        fs::create_directories(caseDir);
        fs::create_directories(work / "tmp");
        host = std::make_unique<fakes::FakeHostSystem>(work, work / "home");
        // The running program is placed inside the tree to be replaced. No program file is there
        // until installOldVersion() writes one, so a test without that call covers a first
        // installation.
        installed = host->home / ".local/opt/qz-reraduvu";
        host->executable = installed / "bin/qz-reraduvu";
        ownUser(*host);
    }

    // The stand-in of the administrator copy runs as this user: chown to anyone else fails.
    static void ownUser(fakes::FakeHostSystem& fake) {
        fake.uid = ::getuid();
        fake.gid = ::getgid();
    }

    // Ends with a slash, so a file name can be appended directly. With localhost it names the same
    // server under another host, which the offer test expects to be refused.
    std::string baseUrl(const std::string& hostName = "127.0.0.1") const {
        return "https://" + hostName + ":" + std::to_string(bed->port) + "/" + name + "/";
    }

    // Builds the manager on the first call, so a test that replaces host or changes limits has to
    // do it before. The running version is fixed at 1.2.0, the number that decides what counts as
    // newer.
    UpdateManager& manager() {
        if (!manager_) {
            UpdateServices services{
                time.mainQueue,      installQueue,        http, processes, crypto, *host, idle,
                [] { return true; }, [] { return false; }};
            manager_ = std::make_unique<UpdateManager>(
                services, UpdateOptions{baseUrl(), bed->publicKey, "1.2.0", limits});
            manager_->setAlertPresenter([this](const std::string& title, const std::string& text) {
                alerts.push_back(title + ": " + text);
            });
            // Counts the requests to quit instead of ending the test program.
            manager_->setTerminator([this] { ++terminations; });
        }
        return *manager_;
    }

    // Builds, signs and zips an application tree; returns the archive's SHA-256.
    std::string publishArchive(const Tree& tree, const std::string& archiveName) {
        // The stage folder is rebuilt from nothing, so files of an earlier case cannot slip in. It
        // remains after the call: some tests change it and zip it again with zipStage().
        auto stage = work / "stage";
        fs::remove_all(stage);
        auto app = stage / tree.folder;
        // The program is a shell script that writes its arguments into the file named by
        // QZ_UPDATE_TEST_MARKER. That is how the restart test learns that it ran and with which
        // argument.
        writeFile(app / "bin/qz-reraduvu",
                  "#!/bin/sh\necho \"started $*\" > \"$QZ_UPDATE_TEST_MARKER\"\n");
        fs::permissions(app / "bin/qz-reraduvu",
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        writeFile(app / "share/metainfo" / (tree.identifier + ".metainfo.xml"),
                  "<?xml version=\"1.0\"?>\n<component type=\"desktop-application\">\n  <id>" +
                      tree.identifier + "</id>\n  <name>QZ Reraduvu</name>\n</component>\n");
        writeFile(app / "share/qz-reraduvu/data.txt", "data of " + tree.version + "\n");
        // The signing tool gets the version of the tree. signTree() takes whatever release lines a
        // test needs, such as another application, a version that differs from the offer, or empty
        // ones.
        if (tree.signedAs) {
            signTree(app, tree.key, *tree.signedAs);
        } else {
            runOk({QZ_SIGN_TOOL, tree.key.string(), app.string(), tree.version});
        }
        if (tree.tamperAfterSigning) {
            writeFile(app / "share/qz-reraduvu/data.txt", "data of someone else\n");
        }
        return zipStage(stage, archiveName);
    }

    // Zips the stage folder as it is (links stored as links); returns the SHA-256.
    std::string zipStage(const fs::path& stage, const std::string& archiveName) {
        auto archive = caseDir / archiveName;
        fs::remove(archive); // zip would add to it
        // The folder and the archive reach the script as $1 and $2, so spaces or quotes in the
        // paths do no harm. Changing into the stage folder makes the entry names start with the
        // application folder, as in qz-reraduvu/bin/qz-reraduvu.
        runOk({"/bin/sh", "-c", "cd \"$1\" && zip -q -r -y \"$2\" .", "zip", stage.string(),
               archive.string()});
        std::string error;
        return crypto.sha256File(archive, error);
    }

    // Lists the tree, joins the release lines and the entries into one text, signs that text and
    // writes signature and text into the tree. It must come after the last file of a good tree is
    // written, since a file added later is not in the signed list.
    void signTree(const fs::path& app, const fs::path& keyFile, const SignedRelease& release) {
        std::string error;
        auto signer = system::loadSigner(keyFile, error);
        ASSERT_TRUE(signer) << error;
        auto entries = listTree(app, crypto, error);
        ASSERT_TRUE(entries) << error;
        auto text = formatSignedText(release, *entries);
        auto signature = system::signEd25519(*signer, text, error);
        ASSERT_FALSE(signature.empty()) << error;
        writeFile(app / kSignatureFileName, formatSignatureFile(signature, text));
    }

    // The installed tree's own administrator helper, as the archive installs it.
    fs::path installHelper() {
        // Has to follow the choice of installed, because the helper's path is derived from it. A
        // copy left there before is replaced.
        auto helper = installed / kAdminHelper;
        fs::create_directories(helper.parent_path());
        fs::copy_file(QZ_UPDATE_HELPER, helper, fs::copy_options::overwrite_existing);
        return helper;
    }

    void publishManifest(const std::string& version, const std::string& url,
                         const std::string& sha) {
        // The plain version field stays at 0.0.1, below the running 1.2.0, so an offer can only
        // come from linux_version. The arguments are pasted in as they are and must not need JSON
        // escaping.
        writeFile(caseDir / "version.json", R"({"version": "0.0.1", "linux_version": ")" + version +
                                                R"(", "linux_zip": ")" + url +
                                                R"(", "linux_sha256": {")" + linuxArchiveName() +
                                                R"(": ")" + sha + R"("}, "release_notes": "n"})");
    }

    // A good release 1.3.0 on the server; returns its archive URL.
    std::string publishRelease(const Tree& tree = Tree(), const std::string& query = "") {
        auto sha = publishArchive(tree, linuxArchiveName());
        auto url = baseUrl() + linuxArchiveName() + query;
        // With offered left empty the manifest names the version of the tree. Setting it makes the
        // manifest promise something the signed tree does not hold.
        publishManifest(tree.offered.empty() ? tree.version : tree.offered, url, sha);
        return url;
    }

    // Carries a check through to its end: the first settle() handles what the call has queued, the
    // worker then does the transfer for http, and the second settle() brings the answer back.
    // Status and offer can be read once this returns.
    void check() {
        manager().checkForUpdates(true);
        time.settle();
        checkWorker.runAll();
        time.settle();
    }

    // Needs an offer from an earlier check(). With silent set, a failure is expected in the status
    // but not as an alert, and a target without write access is refused instead of asking for
    // administrator rights.
    void install(bool silent) {
        manager().installAvailableUpdate(silent);
        installQueue.runAll();
        time.settle();
    }

    // Its data.txt differs from the published one, so reading that file tells which tree is in
    // place. The tree has no signature file, so it states no signed version.
    void installOldVersion() {
        writeFile(installed / "bin/qz-reraduvu", "old program\n");
        writeFile(installed / "share/qz-reraduvu/data.txt", "old data\n");
    }

    // The name carries the running version, 1.2.0, and the time of the fake host, so the test can
    // work it out exactly.
    fs::path backup() const {
        return host->home / ".local/share/QZ Reraduvu/backups" /
               ("qz-reraduvu-1.2.0-" + std::to_string(host->time));
    }

    // Downloads and unpacked trees are kept below this folder while an installation runs. It must
    // be empty afterwards, whether the installation succeeded or failed.
    bool workFoldersGone() const { return fs::is_empty(host->temporary); }

    std::vector<std::string> requests() const {
        std::vector<std::string> out;
        std::ifstream in(bed->requestLog);
        for (std::string line; std::getline(in, line);) {
            // The slashes on both sides keep a test from picking up the requests of another whose
            // name merely contains its own.
            if (line.find("/" + name + "/") != std::string::npos) {
                out.push_back(line);
            }
        }
        return out;
    }

    // Compares whole messages, so additional text at the end of a log line makes the search fail.
    bool logged(const std::string& message) const {
        auto all = log.messages();
        return std::find(all.begin(), all.end(), message) != all.end();
    }

    // The order of these members matters. They are built from top to bottom, and http, processes
    // and idle take checkWorker, realProcesses and the clock of time, which therefore come first.
    // manager_ is last, so it is destroyed before the services it was given.
    fakes::ScopedRecordingLog log;
    fakes::VirtualTime time;
    fakes::ManualSerialQueue checkWorker;
    fakes::ManualSerialQueue installQueue;
    system::CurlHttpClient http{checkWorker};
    system::OpenSslCrypto crypto;
    system::PosixProcessRunner realProcesses;
    // Wraps the real runner and records the calls in runs, so archives are really unpacked. The
    // administrator tool is named apart: a test can set its answer in adminAnswer.
    fakes::RecordingProcessRunner processes{realProcesses, kPkexecTool};
    fakes::FakeIdleTime idle;
    std::unique_ptr<fakes::FakeHostSystem> host;
    std::string name;
    fs::path caseDir;
    fs::path work;
    fs::path installed;
    ArchiveLimits limits;
    std::vector<std::string> alerts;
    int terminations = 0;
    std::unique_ptr<UpdateManager> manager_;
};

TEST_F(UpdateInstallTest, OfferIsMadeOnlyForANewerValidRelease) {
    // 64 hex digits are enough here. A check reads only the manifest, so the archive does not have
    // to exist.
    const std::string sha(64, 'c');
    const auto port = std::to_string(bed->port);
    struct Case {
        std::string why;
        std::string version;
        std::string url;
        std::string sha;
        bool offered;
    };
    // Measured against the running 1.2.0, both 1.2.1 and 1.3.0 are newer, while 1.2.0 itself is
    // not. The last four rows offer a newer version and are refused for their host, scheme, user
    // info or checksum; g is not a hex digit.
    const Case cases[] = {
        {"newer", "1.3.0", baseUrl() + "a.zip", sha, true},
        {"upper-case checksum", "1.2.1", baseUrl() + "a.zip", std::string(64, 'C'), true},
        {"older", "1.1.0", baseUrl() + "a.zip", sha, false},
        {"equal", "1.2.0", baseUrl() + "a.zip", sha, false},
        {"other host", "1.3.0", baseUrl("localhost") + "a.zip", sha, false},
        {"plain http", "1.3.0", "http://127.0.0.1:" + port + "/a.zip", sha, false},
        {"user info", "1.3.0", "https://me@127.0.0.1:" + port + "/a.zip", sha, false},
        {"malformed checksum", "1.3.0", baseUrl() + "a.zip", std::string(64, 'g'), false},
    };
    for (const auto& c : cases) {
        // One manager goes through the rows in turn, so the third row also shows that an offer
        // made before is withdrawn when the manifest no longer supports it.
        publishManifest(c.version, c.url, c.sha);
        check();
        EXPECT_FALSE(manager().isChecking()) << c.why;
        EXPECT_EQ(manager().availableUpdate().has_value(), c.offered) << c.why;
        // A refused manifest reads as being up to date, not as an error.
        EXPECT_EQ(manager().statusMessage(), c.offered ? "Доступно обновление v" + c.version
                                                       : "Установлена актуальная версия v1.2.0")
            << c.why;
    }
    auto lines = requests();
    ASSERT_FALSE(lines.empty());
    // The log line holds the path with its query and then the agent string, which names the
    // running version.
    EXPECT_NE(lines[0].find("GET /" + name + "/version.json?t=1700000000 QZ-Reraduvu/1.2.0"),
              std::string::npos)
        << lines[0];
}

TEST_F(UpdateInstallTest, MissingArchiveEntryMeansNoOffer) {
    // The version is newer and the checksum well formed, but it is listed under another archive
    // name. The lookup by linuxArchiveName() finds nothing, and without a checksum there is no
    // offer; the log still names the remote version.
    writeFile(caseDir / "version.json",
              R"({"linux_version": "1.3.0", "linux_zip": ")" + baseUrl() +
                  R"(a.zip", "linux_sha256": {"qz-reraduvu-linux-other.zip": ")" +
                  std::string(64, 'c') + "\"}}");
    check();
    EXPECT_FALSE(manager().availableUpdate());
    EXPECT_EQ(manager().statusMessage(), "Установлена актуальная версия v1.2.0");
    EXPECT_TRUE(logged("updater: версия v1.2.0 актуальна (remote=1.3.0)"));
}

TEST_F(UpdateInstallTest, MissingManifestIsAnHttpError) {
    check(); // nothing published in this case's folder
    EXPECT_FALSE(manager().availableUpdate());
    // A failed request must not be taken for being up to date, so the status gives the HTTP code.
    EXPECT_EQ(manager().statusMessage(), "Не удалось проверить: HTTP 404");
    EXPECT_TRUE(logged("updater: ошибка проверки (HTTP 404)"));
}

TEST_F(UpdateInstallTest, ChecksumOffByOneByteStopsBeforeUnpacking) {
    publishRelease();
    check();
    ASSERT_TRUE(manager().availableUpdate());
    auto archive = caseDir / linuxArchiveName();
    auto bytes = readFile(archive);
    // Flips one bit in the middle of the file. The length stays the same and the manifest keeps
    // the checksum of the unchanged archive, so the difference shows in the hash alone.
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
    writeFile(archive, bytes);

    install(false);
    EXPECT_FALSE(manager().isInstalling());
    EXPECT_EQ(manager().statusMessage(),
              "Ошибка обновления: Контрольная сумма SHA-256 архива не совпала.");
    EXPECT_TRUE(processes.runs.empty()); // nothing unpacked
    EXPECT_TRUE(workFoldersGone());
    EXPECT_EQ(alerts, std::vector<std::string>{
                          "Не удалось установить обновление: Контрольная сумма SHA-256 архива "
                          "не совпала."});
    EXPECT_TRUE(logged("updater: ошибка установки — Контрольная сумма SHA-256 архива не совпала."));
    // The offer survives the failure, so the installation can be tried again without a new check.
    EXPECT_TRUE(manager().availableUpdate());
    EXPECT_FALSE(fs::exists(installed));
}

TEST_F(UpdateInstallTest, ArchiveThatIsNotAZipFailsToUnpack) {
    auto archive = caseDir / linuxArchiveName();
    writeFile(archive, "not a zip archive\n");
    std::string error;
    // The checksum is taken from this very text, so the download passes that test and the failure
    // has to come from reading the zip directory.
    publishManifest("1.3.0", baseUrl() + linuxArchiveName(), crypto.sha256File(archive, error));
    check();
    ASSERT_TRUE(manager().availableUpdate());
    install(true);
    EXPECT_EQ(manager().statusMessage(), "Ошибка обновления: Ошибка распаковки архива.");
    EXPECT_TRUE(processes.runs.empty()); // its directory was read first
    EXPECT_TRUE(workFoldersGone());
}

TEST_F(UpdateInstallTest, ArchivesThatAreNotThisApplicationAreRefused) {
    struct Case {
        std::string why;
        Tree tree;
        std::string message;
    };
    // Each of these trees departs from the good one in a single property. The manifest carries the
    // right checksum for them, so the refusal comes from what is found after unpacking.
    Tree otherFolder;
    otherFolder.folder = "qz-reraduvu-1.3.0";
    Tree otherKey;
    otherKey.key = bed->otherKey;
    Tree tampered;
    tampered.tamperAfterSigning = true;
    Tree otherIdentifier;
    otherIdentifier.identifier = "org.example.other";
    const Case cases[] = {
        {"application under another name", otherFolder, "В архиве отсутствует qz-reraduvu."},
        {"signed by another key", otherKey, "Подпись приложения в архиве повреждена."},
        {"changed after signing", tampered, "Подпись приложения в архиве повреждена."},
        {"another identifier", otherIdentifier, "Неверный идентификатор приложения в архиве."},
    };
    for (const auto& c : cases) {
        publishRelease(c.tree);
        check();
        ASSERT_TRUE(manager().availableUpdate()) << c.why;
        install(true);
        EXPECT_EQ(manager().statusMessage(), "Ошибка обновления: " + c.message) << c.why;
        EXPECT_FALSE(manager().isInstalling());
        EXPECT_TRUE(workFoldersGone()) << c.why;
        EXPECT_FALSE(fs::exists(installed)) << c.why;
    }
    EXPECT_TRUE(alerts.empty()); // silent
    // The positive control: the same bed installs a good release.
    publishRelease();
    check();
    install(true);
    EXPECT_EQ(readFile(installed / "share/qz-reraduvu/data.txt"), "data of 1.3.0\n");
}

TEST_F(UpdateInstallTest, InstallsWithBackupAndRestartsAfterTheOldProcessEnds) {
    installOldVersion();
    publishRelease();
    check();
    // This process plays the running program: the host reports its id, and the restart has to wait
    // for it. Thirty seconds is far longer than the steps up to oldProcess.end() should take.
    Child oldProcess({"sleep", "30"});
    host->pid = oldProcess.pid();
    auto marker = work / "restarted";
    ::setenv("QZ_UPDATE_TEST_MARKER", marker.c_str(), 1);
    // Has the restart command really started and not just recorded, since the marker file is the
    // evidence below. The variable is set before this because a process gets its environment when
    // it starts.
    processes.startDetached = true;

    // Calls the manager directly instead of using install(), because the first status has to be
    // read before the queue runs.
    manager().installAvailableUpdate(true);
    EXPECT_EQ(manager().statusMessage(), "Скачиваю v1.3.0…");
    installQueue.runAll();
    time.settle();

    EXPECT_EQ(readFile(installed / "share/qz-reraduvu/data.txt"), "data of 1.3.0\n");
    EXPECT_EQ(readFile(backup() / "share/qz-reraduvu/data.txt"), "old data\n");
    EXPECT_TRUE(workFoldersGone());
    EXPECT_TRUE(
        logged("updater: успешно установлено v1.3.0 → " + installed.string() + ", перезапуск"));
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(manager().statusMessage(), "Устанавливаю v1.3.0…");
    // Success does not reset the state. The program is about to quit, and leaving it marked as
    // installing keeps the status at the last step.
    EXPECT_TRUE(manager().isInstalling()); // until the program ends
    ASSERT_EQ(processes.detached.size(), 1u);
    EXPECT_EQ(processes.detached[0].back(), (installed / "bin/qz-reraduvu").string());
    EXPECT_TRUE(alerts.empty());

    // Leaves time for a restart that does not wait to give itself away. Only after that is the old
    // process ended, which must release the new one.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(fs::exists(marker)) << "started while the old process still ran";
    oldProcess.end();
    // Polls for up to 50 times 100 ms, five seconds. It waits for content and not for the file,
    // because the shell creates the file before echo writes into it.
    for (int i = 0; i < 50 && readFile(marker).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(readFile(marker), "started --after-update\n");
    ::unsetenv("QZ_UPDATE_TEST_MARKER");

    auto lines = requests();
    // One request for the manifest and one for the archive.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(
        lines[1].find("GET /" + name + "/" + linuxArchiveName() + "?v=1.3.0 QZ-Reraduvu/1.2.0"),
        std::string::npos)
        << lines[1];
}

TEST_F(UpdateInstallTest, DownloadUrlWithAQueryGetsTheVersionAppended) {
    publishRelease({}, "?channel=stable");
    check();
    install(true);
    auto lines = requests();
    ASSERT_EQ(lines.size(), 2u);
    // An address that already has a query gets the version after &, where the plain one gets
    // ?v=1.3.0. The space at the end of the pattern pins the end of the address, so nothing may
    // follow the version.
    EXPECT_NE(lines[1].find("/" + linuxArchiveName() + "?channel=stable&v=1.3.0 "),
              std::string::npos)
        << lines[1];
    EXPECT_EQ(terminations, 1);
}

TEST_F(UpdateInstallTest, SilentInstallIntoAReadOnlyTargetAsksNothing) {
    installOldVersion();
    // Swapping a folder for another changes its parent, so both are marked as not writable.
    host->readOnly = {installed.parent_path(), installed};
    publishRelease();
    check();
    install(true);
    EXPECT_EQ(manager().statusMessage(), "Ошибка обновления: Нет прав на запись в " +
                                             installed.string() + "; установите вручную из меню.");
    EXPECT_EQ(requests().size(), 1u); // the manifest: nothing downloaded
    EXPECT_FALSE(processes.ranAdminTool());
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(readFile(installed / "share/qz-reraduvu/data.txt"), "old data\n");
    EXPECT_TRUE(workFoldersGone());
    EXPECT_EQ(terminations, 0);
}

TEST_F(UpdateInstallTest, AdministratorCopyRunsTheInstalledHelperAndKeepsThePreviousTree) {
    // The home folder has a space and an apostrophe in its name, which a command line with
    // careless quoting would split. The new host is set before manager() is first called, and the
    // paths derived from its home are worked out again.
    host = std::make_unique<fakes::FakeHostSystem>(work, work / "it's home");
    ownUser(*host);
    installed = host->home / ".local/opt/qz-reraduvu";
    host->executable = installed / "bin/qz-reraduvu";
    installOldVersion();
    auto helper = installHelper();
    // Without write access the installation has to go through the administrator tool, and as it is
    // not silent this time, it may ask.
    host->readOnly = {installed.parent_path(), installed};
    ::setenv("QZ_RERADUVU_UPDATE_KEY", bed->publicKey.c_str(), 1); // the helper's, test builds
    publishRelease();
    check();
    install(false);
    ::unsetenv("QZ_RERADUVU_UPDATE_KEY");

    ASSERT_TRUE(processes.ranAdminTool()) << manager().statusMessage();
    const auto& argv = processes.runs.back();
    ASSERT_EQ(argv.size(), 6u);
    EXPECT_EQ(argv[0], kPkexecTool);
    // The helper that gets the rights comes from the tree already installed, not from the one just
    // downloaded.
    EXPECT_EQ(argv[1], helper.string());
    EXPECT_EQ(argv[2], "install");
    // The source lies in a temporary folder whose name the test does not know, so only the last
    // part of the path is compared.
    EXPECT_EQ(fs::path(argv[3]).filename(), "qz-reraduvu");
    EXPECT_EQ(argv[4], installed.string());
    EXPECT_EQ(argv[5], "1.3.0");
    EXPECT_EQ(readFile(installed / "share/qz-reraduvu/data.txt"), "data of 1.3.0\n");
    // The helper keeps the replaced tree next to the new one under .previous. The .new folder it
    // fills first must be gone by the end.
    EXPECT_EQ(readFile(installed.string() + ".previous/share/qz-reraduvu/data.txt"), "old data\n");
    EXPECT_FALSE(fs::exists(installed.string() + ".new"));
    // The archive was built with mode 0750 for the program, so 0755 shows that the copy sets the
    // modes itself: programs can be run and data read by other users too.
    EXPECT_EQ(fs::status(installed / "bin/qz-reraduvu").permissions() & fs::perms::all,
              static_cast<fs::perms>(0755));
    EXPECT_EQ(fs::status(installed / "share/qz-reraduvu/data.txt").permissions() & fs::perms::all,
              static_cast<fs::perms>(0644));
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(UpdateInstallTest, HelperTakesOnlyItsOwnInstallationAndPlainPaths) {
    installOldVersion();
    auto source = work / "unpacked/qz-reraduvu";
    fs::create_directories(source);
    // Has the expected folder name, so it can be refused only for being a different place from the
    // installation.
    fs::create_directories(work / "other/qz-reraduvu");
    fs::create_symlink(installed, work / "link-to-installed");
    fs::create_symlink(source, work / "unpacked/linked");
    const std::string root = installed.string();
    struct Case {
        const char* why;
        std::vector<std::string> args;
        bool accepted;
    };
    // One accepted call and variations of it. The target with .. leads back to the installation
    // itself and is still refused, as a path has to be plain in its spelling and not only in its
    // result.
    const Case cases[] = {
        {"plain", {"install", source.string(), root, "1.3.0"}, true},
        {"another command", {"remove", source.string(), root, "1.3.0"}, false},
        {"missing version", {"install", source.string(), root}, false},
        {"another installation",
         {"install", source.string(), (work / "other/qz-reraduvu").string(), "1.3.0"},
         false},
        {"target through a link",
         {"install", source.string(), (work / "link-to-installed").string(), "1.3.0"},
         false},
        {"target with ..", {"install", source.string(), root + "/../qz-reraduvu", "1.3.0"}, false},
        {"relative source", {"install", "unpacked/qz-reraduvu", root, "1.3.0"}, false},
        {"source through a link",
         {"install", (work / "unpacked/linked").string(), root, "1.3.0"},
         false},
        {"source of another name", {"install", (work / "unpacked").string(), root, "1.3.0"}, false},
        {"version with a space", {"install", source.string(), root, "1.3 .0"}, false},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(parseAdminArguments(c.args, installed, error).has_value(), c.accepted)
            << c.why << ": " << error;
    }
}

TEST_F(UpdateInstallTest, HelperLeavesTheInstallationAloneWhenTheCopyFailsItsCheck) {
    installOldVersion();
    auto stage = work / "stage";
    auto app = stage / "qz-reraduvu";
    writeFile(app / "bin/qz-reraduvu", "new program\n");
    writeFile(app / "share/qz-reraduvu/data.txt", "data of 1.3.0\n");
    signTree(app, bed->key, {kAppIdentifier, "1.3.0"});
    auto key = *decodeEd25519PublicKey(bed->publicKey);
    AdminInstallRequest request{app, installed, "1.3.0"};
    struct Case {
        const char* why;
        // Run just before the request, on the tree signed above.
        std::function<void()> spoil;
        std::string version;
    };
    const Case cases[] = {
        {"changed after its check by the user", [&] { writeFile(app / "extra", "x"); }, "1.3.0"},
        {"another version than asked for", [] {}, "1.4.0"},
    };
    for (const auto& c : cases) {
        c.spoil();
        request.version = c.version;
        // The signature is checked on the copy and not only on the source, because the source
        // belongs to the user and can change between the first check and the copy.
        EXPECT_EQ(adminInstall(request, key, crypto),
                  "Проверка подписи после копирования не пройдена.")
            << c.why;
        EXPECT_EQ(readFile(installed / "share/qz-reraduvu/data.txt"), "old data\n") << c.why;
        EXPECT_FALSE(fs::exists(installed.string() + ".new")) << c.why;
        EXPECT_FALSE(fs::exists(installed.string() + ".previous")) << c.why;
    }
    // Installed 1.3.0 (signed as such) is not replaced by 1.3.0 again.
    fs::remove(app / "extra");
    request.version = "1.3.0";
    // An empty string means success. The tree replaced here has no signature and so no version to
    // compare with. After this call a signed 1.3.0 is in place, and the same request is then
    // refused as not newer.
    ASSERT_EQ(adminInstall(request, key, crypto), "");
    EXPECT_EQ(readFile(installed / "share/qz-reraduvu/data.txt"), "data of 1.3.0\n");
    EXPECT_EQ(adminInstall(request, key, crypto), "Версия 1.3.0 не новее установленной 1.3.0.");
}

TEST_F(UpdateInstallTest, FailedAdministratorCopyReportsWhatItSaid) {
    installOldVersion();
    installHelper();
    host->readOnly = {installed.parent_path(), installed};
    publishRelease();
    // The user reads Russian: pkexec's refusals are mapped and their words go to the log;
    // the helper's own problems are Russian already.
    struct Case {
        int exitStatus;
        std::string errorOutput;
        std::string message;
        // What the log line adds after the message; an empty string means that nothing follows.
        std::string logged;
    };
    const std::string copyFailed =
        "Не удалось скопировать приложение в " + installed.string() + ".";
    // Status 126 is reported as cancelled and 127 as rights not granted, whatever the tool wrote.
    // Status 1 comes from the helper, whose text is shown without its line break. The \xff\xfe row
    // shows that output which is not valid UTF-8 stays out of the log.
    const Case cases[] = {
        {126, "Error executing command as another user: Request dismissed\n", "Отменено",
         " (Error executing command as another user: Request dismissed)"},
        {126, "\xff\xfe broken\n", "Отменено", ""},
        {127, "Error executing command as another user: Not authorized\n",
         "Права администратора не получены.",
         " (Error executing command as another user: Not authorized)"},
        {1, copyFailed + "\n", copyFailed, ""},
    };
    for (const auto& c : cases) {
        alerts.clear();
        // The first two rows share a message, so entries of the row before are removed to keep
        // them from answering for this one.
        log.log().clear();
        // With an answer set, the copy is not carried out, so the old tree has to be intact in
        // each row.
        processes.adminAnswer = platform::ProcessResult{true, {}, c.exitStatus, c.errorOutput};
        check();
        install(false);
        EXPECT_EQ(manager().statusMessage(), "Ошибка обновления: " + c.message);
        EXPECT_EQ(alerts,
                  std::vector<std::string>{"Не удалось установить обновление: " + c.message});
        EXPECT_TRUE(logged("updater: ошибка установки — " + c.message + c.logged)) << c.message;
        EXPECT_EQ(readFile(installed / "share/qz-reraduvu/data.txt"), "old data\n");
    }
}

TEST_F(UpdateInstallTest, TheSignatureDecidesTheVersionAndTheApplication) {
    const std::string wrongIdentifier = "Неверный идентификатор приложения в архиве.";
    const std::string wrongVersion =
        "Версия в подписи архива не та, что предложена, или не новее установленной.";
    struct Case {
        std::string why;
        std::optional<SignedRelease> signedAs;
        std::string version;
        // Empty means that the manifest offers the same version the tree has.
        std::string offered;
        // Changes the signed text after signing and zips the tree again.
        bool editVersionLine;
        std::string message;
    };
    // The signed version must equal the offer and be newer than the running 1.2.0. The signatures
    // for 1.1.0, 1.2.0 and 1.4.0 are genuine, but none of them matches the offered 1.3.0. In the
    // last row the edited line does match the offer of 1.9.0, so only the broken signature can
    // stop it.
    const Case cases[] = {
        {"another application", SignedRelease{"org.example.other", "1.3.0"}, "1.3.0", "", false,
         wrongIdentifier},
        {"signed without release lines", SignedRelease{}, "1.3.0", "", false, wrongIdentifier},
        {"an old release offered as new", SignedRelease{kAppIdentifier, "1.1.0"}, "1.1.0", "1.3.0",
         false, wrongVersion},
        {"the running version again", SignedRelease{kAppIdentifier, "1.2.0"}, "1.2.0", "1.3.0",
         false, wrongVersion},
        {"another version than offered", SignedRelease{kAppIdentifier, "1.4.0"}, "1.4.0", "1.3.0",
         false, wrongVersion},
        {"version line raised after signing", std::nullopt, "1.3.0", "1.9.0", true,
         "Подпись приложения в архиве повреждена."},
    };
    for (const auto& c : cases) {
        Tree tree;
        tree.signedAs = c.signedAs;
        tree.version = c.version;
        tree.offered = c.offered;
        auto sha = publishArchive(tree, linuxArchiveName());
        if (c.editVersionLine) {
            auto signature = work / "stage/qz-reraduvu/SIGNATURE";
            auto text = readFile(signature);
            // 13 is the length of "version 1.3.0". If the line were missing, find() would return
            // npos and replace() would throw, so the case cannot pass without its edit.
            text.replace(text.find("version 1.3.0"), 13, "version 1.9.0");
            writeFile(signature, text);
            // The checksum is taken again from the edited archive; with the old one the case would
            // end at the checksum and not reach the signature.
            sha = zipStage(work / "stage", linuxArchiveName());
        }
        publishManifest(c.offered.empty() ? c.version : c.offered, baseUrl() + linuxArchiveName(),
                        sha);
        check();
        ASSERT_TRUE(manager().availableUpdate()) << c.why;
        install(true);
        EXPECT_EQ(manager().statusMessage(), "Ошибка обновления: " + c.message) << c.why;
        EXPECT_FALSE(fs::exists(installed)) << c.why;
        EXPECT_TRUE(workFoldersGone()) << c.why;
    }
}

TEST_F(UpdateInstallTest, ArchivesBeyondTheLimitsOrOutsideTheirFolderAreNeverUnpacked) {
    const std::string tooBig = "Архив обновления больше допустимого.";
    struct Case {
        std::string why;
        ArchiveLimits limits;
        // Changes the staged tree before it is zipped; null leaves it as published.
        std::function<void(const fs::path& stage)> add;
        std::string message;
    };
    // The limits are, in order, the bytes downloaded, the bytes unpacked and the number of
    // entries. Each of the first three rows sets one of them low and leaves the others ample: the
    // tree has four files plus its folders, more than 4 entries, and its metainfo file alone is
    // over 50 bytes.
    const Case cases[] = {
        {"download over its bound",
         {200, 1 << 20, 100},
         nullptr,
         // the transport says so in English: the log keeps it
         "Не удалось скачать архив обновления."},
        {"too many entries",
         {1 << 20, 1 << 20, 4},
         nullptr,
         "В архиве обновления слишком много файлов."},
        {"unpacked size over its bound", {1 << 20, 50, 100}, nullptr, tooBig},
        {"a link",
         {},
         [](const fs::path& stage) {
             // zipStage() stores the link as a link, so its target is not read. The entry's own
             // name lies inside the application folder; it is refused for being a link.
             fs::create_symlink("/etc/passwd", stage / "qz-reraduvu/share/link");
         },
         "Недопустимый путь в архиве обновления: qz-reraduvu/share/link"},
    };
    for (const auto& c : cases) {
        // The limits are handed over when the manager is built, so the old one is dropped and
        // check() builds another with the limits of this row.
        manager_.reset();
        processes.runs.clear();
        limits = c.limits;
        publishArchive(Tree(), linuxArchiveName());
        if (c.add) {
            c.add(work / "stage");
        }
        // Zips again after the possible change, and the manifest takes the checksum of this last
        // archive. The refusal then comes from the limits or the link, not from the checksum.
        auto sha = zipStage(work / "stage", linuxArchiveName());
        publishManifest("1.3.0", baseUrl() + linuxArchiveName(), sha);
        check();
        ASSERT_TRUE(manager().availableUpdate()) << c.why;
        install(true);
        EXPECT_EQ(manager().statusMessage(), "Ошибка обновления: " + c.message) << c.why;
        EXPECT_TRUE(processes.runs.empty()) << c.why; // unzip never ran
        EXPECT_FALSE(fs::exists(installed)) << c.why;
        EXPECT_TRUE(workFoldersGone()) << c.why;
    }
}

} // namespace
} // namespace qz::update
