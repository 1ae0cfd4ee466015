#pragma once

// A compositor's control socket played by a test: accepts one client, reads the
// request, then answers with the given pieces (or stays silent until the client leaves).

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qz::testing {

class FakeSocketServer {
  public:
    struct Script {
        std::size_t requestBytes = 0;    // read this much before answering
        std::vector<std::string> answer; // written one piece at a time; none: silence
        bool closeAfterAnswer = false;
    };

    FakeSocketServer(std::filesystem::path path, Script script);
    ~FakeSocketServer();
    FakeSocketServer(const FakeSocketServer&) = delete;
    FakeSocketServer& operator=(const FakeSocketServer&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // What the client sent; complete once the client is gone.
    std::string received();

  private:
    void serve();

    std::filesystem::path path_;
    Script script_;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::mutex mutex_;
    std::string received_;
    std::thread thread_;
};

// Binds a socket at the path and leaves it unanswered: enough for a path check.
void bindSocketFile(const std::filesystem::path& path);

} // namespace qz::testing
