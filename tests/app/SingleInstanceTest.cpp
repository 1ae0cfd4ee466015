// The single-instance socket: one copy per user and display, an error that is not taken
// for a second copy, and a restarted copy that waits for its predecessor.

#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace qz::app {
namespace {

using Claim = SingleInstance::Claim;

class SingleInstanceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "SingleInstanceTest";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/qz-si-XXXXXX")};
};

TEST_F(SingleInstanceTest, SocketNameFollowsTheDisplay) {
    struct Case {
        QString runtime;
        QString display;
        QString expected;
    };
    const Case cases[] = {
        {"/run/user/1000", ":0", "/run/user/1000/qz-reraduvu-_0.sock"},
        {"/run/user/1000", ":1", "/run/user/1000/qz-reraduvu-_1.sock"},
        {"/run/user/1000", "localhost:10.0", "/run/user/1000/qz-reraduvu-localhost_10.0.sock"},
        {"/run/user/1000", "wayland-0", "/run/user/1000/qz-reraduvu-wayland-0.sock"},
        {"/run/user/1000", "../../x/:0", "/run/user/1000/qz-reraduvu-.._.._x__0.sock"},
        {"/run/user/1000", "", "/run/user/1000/qz-reraduvu-none.sock"},
        {"", ":0", "/tmp/qz-reraduvu-1000-_0.sock"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SingleInstance::socketPathFor(c.runtime, "/tmp", 1000, c.display), c.expected)
            << c.display.toStdString();
    }
}

TEST_F(SingleInstanceTest, SecondCopyOnTheSameDisplayHandsOverAndAnotherDisplayRunsItsOwn) {
    SingleInstance first(path("qz-reraduvu-_0.sock"));
    int activations = 0;
    const auto counting = first.onActivationRequest.subscribe([&] { ++activations; });
    std::string error;
    ASSERT_EQ(first.claim(error), Claim::owner) << error;

    SingleInstance otherDisplay(path("qz-reraduvu-_1.sock"));
    EXPECT_EQ(otherDisplay.claim(error), Claim::owner) << error;

    SingleInstance second(path("qz-reraduvu-_0.sock"));
    EXPECT_EQ(second.claim(error), Claim::otherRunning);
    QElapsedTimer waited;
    waited.start();
    while (activations == 0 && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(activations, 1);
}

TEST_F(SingleInstanceTest, FailureToListenIsAnErrorNotASecondCopy) {
    // Longer than a Unix socket address allows.
    SingleInstance instance(path(QString(200, u'x') + QStringLiteral(".sock")));
    std::string error;
    EXPECT_EQ(instance.claim(error), Claim::failed);
    EXPECT_FALSE(error.empty());

    SingleInstance missingFolder(path(QStringLiteral("no/such/folder/qz.sock")));
    error.clear();
    EXPECT_EQ(missingFolder.claim(error), Claim::failed);
    EXPECT_NE(error.find("no/such/folder"), std::string::npos) << error;
}

TEST_F(SingleInstanceTest, RestartedCopyWaitsUntilThePredecessorLetsGo) {
    // The predecessor: a listening socket that closes 300 ms from now, as a process ending.
    const QString socketFile = path(QStringLiteral("qz-reraduvu-_0.sock"));
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = socketFile.toLocal8Bit();
    ASSERT_LT(static_cast<std::size_t>(bytes.size()), sizeof address.sun_path);
    std::copy(bytes.begin(), bytes.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 8), 0);
    std::atomic<bool> closed{false};
    std::thread predecessor([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::close(fd);
        closed = true;
    });

    SingleInstance restarted(socketFile);
    std::string error;
    EXPECT_EQ(restarted.claim(error, 15000), Claim::owner) << error;
    EXPECT_TRUE(closed);
    predecessor.join();
}

} // namespace
} // namespace qz::app
