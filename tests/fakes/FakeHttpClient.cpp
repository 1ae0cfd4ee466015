/*
 * Plays the server for a test: get() only queues its callback until answer() runs it, while
 * download() blocks its caller and writes the configured body to the file.
 */
#include "fakes/FakeHttpClient.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace qz::fakes {

void FakeHttpClient::get(platform::HttpRequest request,
                         std::function<void(platform::HttpResponse)> done) {
    requests.push_back(std::move(request));
    pending_.push_back(std::move(done));
}

platform::HttpResponse FakeHttpClient::download(const platform::HttpRequest& request,
                                                const std::filesystem::path& file,
                                                const Progress&) {
    ++downloadsStarted;
    // A stalled download ends only through the cancel flag of its request, looked at every
    // millisecond.
    while (stallDownloads && !(request.cancel && request.cancel->load())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Counted in downloadsStarted, but not recorded and without a file.
    if (stallDownloads) {
        return {"Callback aborted", 0, {}};
    }
    downloads.push_back(request);
    downloadFiles.push_back(file);
    std::error_code ec;
    downloadFolderPermissions.push_back(
        std::filesystem::status(file.parent_path(), ec).permissions());
    std::ofstream(file, std::ios::binary) << downloadResponse.body;
    auto response = downloadResponse;
    // The body is in the file, so the response carries only the rest.
    response.body.clear();
    return response;
}

bool FakeHttpClient::answer(platform::HttpResponse response) {
    if (pending_.empty()) {
        return false;
    }
    auto done = std::move(pending_.front());
    // Removed before the call, so the callback may issue another get() without disturbing the
    // queue.
    pending_.erase(pending_.begin());
    done(std::move(response));
    return true;
}

} // namespace qz::fakes
