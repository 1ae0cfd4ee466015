#pragma once

// An HTTP client whose answers the test gives: get() requests wait until answered,
// download() writes the configured body.

#include "platform/HttpClient.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace qz::fakes {

class FakeHttpClient : public platform::HttpClient {
  public:
    void get(platform::HttpRequest request,
             std::function<void(platform::HttpResponse)> done) override;
    platform::HttpResponse download(const platform::HttpRequest& request,
                                    const std::filesystem::path& file,
                                    const Progress& progress) override;

    // Answers the oldest unanswered get() (on the caller's thread); false when none waits.
    bool answer(platform::HttpResponse response);
    std::size_t waiting() const { return pending_.size(); }

    std::vector<platform::HttpRequest> requests;  // every get(), in order
    std::vector<platform::HttpRequest> downloads; // every download(), in order
    // Where each download was written, and that folder's permissions at the time.
    std::vector<std::filesystem::path> downloadFiles;
    std::vector<std::filesystem::perms> downloadFolderPermissions;
    platform::HttpResponse downloadResponse{{}, 200, "archive"};
    // Makes download() hang, as a stalled server would, until its request is cancelled.
    bool stallDownloads = false;
    std::atomic<int> downloadsStarted{0};

  private:
    std::vector<std::function<void(platform::HttpResponse)>> pending_;
};

} // namespace qz::fakes
