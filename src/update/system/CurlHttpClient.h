#pragma once

#include "platform/HttpClient.h"
#include "platform/SerialQueue.h"

namespace qz::update::system {

// HTTPS through libcurl with certificate and host verification on, no cache, no redirects
// to other schemes. In test builds (QZ_UPDATE_TEST_HOOKS) QZ_RERADUVU_UPDATE_CA names a CA
// file that replaces the system's trust store; release builds ignore it.
class CurlHttpClient : public platform::HttpClient {
  public:
    // get() runs its transfer and its completion on worker.
    explicit CurlHttpClient(platform::SerialQueue& worker);
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void get(platform::HttpRequest request,
             std::function<void(platform::HttpResponse)> done) override;
    platform::HttpResponse download(const platform::HttpRequest& request,
                                    const std::filesystem::path& file,
                                    const Progress& progress) override;

  private:
    platform::SerialQueue& worker_;
};

} // namespace qz::update::system
