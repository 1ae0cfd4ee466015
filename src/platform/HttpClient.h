#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace qz::platform {

struct HttpRequest {
    std::string url;
    // Bounds the connection and any silence of the server.
    double timeoutSeconds = 15;
    std::string userAgent;
    // Bounds the whole transfer of a download; 0: only timeoutSeconds applies.
    double totalTimeoutSeconds = 0;
    // A download whose body grows beyond this fails; 0: no bound.
    std::uint64_t maxBytes = 0;
    // When set to true the transfer ends soon with an error (the program is quitting).
    std::shared_ptr<const std::atomic<bool>> cancel;
};

struct HttpResponse {
    // The transport error's description; empty when an answer came.
    std::string error;
    // The HTTP status; 0 when there was no HTTP answer.
    int status = 0;
    // The body of a get(); a download leaves it empty (the body is in the file).
    std::string body;
};

// HTTPS GETs that no cache answers, with certificate verification on.
class HttpClient {
  public:
    using Progress = std::function<void(std::uint64_t received, std::uint64_t total)>;
    virtual ~HttpClient() = default;
    // Sends the request and returns at once; done runs later on a background thread.
    virtual void get(HttpRequest request, std::function<void(HttpResponse)> done) = 0;
    // Writes the body to file and blocks until the transfer ends. total is 0 while unknown.
    virtual HttpResponse download(const HttpRequest& request, const std::filesystem::path& file,
                                  const Progress& progress) = 0;
};

} // namespace qz::platform
