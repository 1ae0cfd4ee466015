/*
 * Fetches over HTTPS with libcurl, using a new easy handle for each request. Both get and download
 * go through perform, which sets the common options and then lets the caller's lambda choose where
 * the body goes: a bounded string or a file. get queues its transfer on the worker, while download
 * blocks the calling thread. A failed transfer is reported as error text; an HTTP status such as
 * 404 is a completed transfer and arrives in status with no error.
 */
#include "update/system/CurlHttpClient.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <memory>

namespace qz::update::system {

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so these three need no check.
struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A manifest is a few hundred bytes; a server that sends megabytes is not answered.
constexpr std::size_t kMaxBodySize = 1024 * 1024;

// libcurl write callback; out is the string set as CURLOPT_WRITEDATA. The size is checked before
// appending, so a body of exactly 1048576 bytes passes and one more byte ends the transfer.
std::size_t appendToString(char* data, std::size_t size, std::size_t count, void* out) {
    auto& body = *static_cast<std::string*>(out);
    if (body.size() + size * count > kMaxBodySize) {
        return 0; // ends the transfer with a write error
    }
    body.append(data, size * count);
    return size * count;
}

// Carries the running count from one writeToFile call to the next. The file is borrowed from
// download, and a maxBytes of 0 means no bound.
struct FileSink {
    std::FILE* file;
    std::uint64_t written = 0;
    std::uint64_t maxBytes = 0;
};

std::size_t writeToFile(char* data, std::size_t size, std::size_t count, void* out) {
    auto& sink = *static_cast<FileSink*>(out);
    sink.written += size * count;
    if (sink.maxBytes != 0 && sink.written > sink.maxBytes) {
        return 0; // a body without a length that outgrows the bound
    }
    // A short write, say 500 of 1024 bytes on a full disk, returns less than libcurl handed over,
    // which makes it stop with a write error.
    return std::fwrite(data, size, count, sink.file) * size;
}

// Borrowed pointers for reportProgress, valid while perform runs; either may be null.
struct Watch {
    const platform::HttpClient::Progress* progress = nullptr;
    const std::atomic<bool>* cancel = nullptr;
};

// Also called about once a second while nothing arrives: a cancel is seen promptly.
int reportProgress(void* data, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    const auto& watch = *static_cast<const Watch*>(data);
    if (watch.cancel && watch.cancel->load()) {
        return 1; // aborts the transfer
    }
    // libcurl passes a total of 0 while the length is unknown, so a progress callback must not
    // divide by it unchecked.
    if (watch.progress && *watch.progress) {
        (*watch.progress)(static_cast<std::uint64_t>(received), static_cast<std::uint64_t>(total));
    }
    return 0;
}

// Runs one GET with the body going wherever configureBody points it.
// The timeout bounds the connection and any silence of the server, as an idle timeout;
// with wholeTransfer it bounds the whole request too (the small manifest), else the
// request's total timeout does.
template <typename Configure>
platform::HttpResponse perform(const platform::HttpRequest& request, bool wholeTransfer,
                               const platform::HttpClient::Progress* progress,
                               Configure configureBody) {
    platform::HttpResponse response;
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        response.error = "curl_easy_init failed";
        return response;
    }
    char errorText[CURL_ERROR_SIZE] = {};
    auto* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    // Keeps libcurl from using signals for its timeouts, which would not suit transfers on a
    // worker thread.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    // A redirect comes back as its 3xx status instead of being followed.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    auto timeoutMs = static_cast<long>(request.timeoutSeconds * 1000);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    // Less than one byte per second for the whole low-speed time counts as silence and ends the
    // transfer. The time is in whole seconds and 0 would turn the check off, hence the minimum of
    // 1.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                     std::max(1L, static_cast<long>(request.timeoutSeconds)));
    if (wholeTransfer) {
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, timeoutMs);
    } else if (request.totalTimeoutSeconds > 0) {
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS,
                         static_cast<long>(request.totalTimeoutSeconds * 1000));
    }
    // Refuses an announced length above the bound before the body is stored; writeToFile counts
    // the bytes of a body that announces none.
    if (request.maxBytes != 0) {
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(request.maxBytes));
    }
    Watch watch{progress, request.cancel.get()};
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, reportProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &watch);
    // Progress calls are off by default; without this neither progress nor cancel would work.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, request.userAgent.c_str());
#ifdef QZ_UPDATE_TEST_HOOKS
    // Test builds only: the tests' own certificate authority.
    if (const char* ca = std::getenv("QZ_RERADUVU_UPDATE_CA"); ca && *ca) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, ca);
        curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    }
#endif
    // No cache between us and the server may answer.
    std::unique_ptr<curl_slist, SlistDeleter> headers(
        curl_slist_append(nullptr, "Cache-Control: no-cache"));
    headers.reset(curl_slist_append(headers.release(), "Pragma: no-cache"));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    configureBody(handle);

    CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK) {
        // libcurl fills the buffer only when it has details, so the generic text for the code
        // stands in otherwise.
        response.error = errorText[0] ? errorText : curl_easy_strerror(code);
        return response;
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    return response;
}

} // namespace

// Paired with the cleanup in the destructor; libcurl counts these calls, so one client's end does
// not undo another's init.
CurlHttpClient::CurlHttpClient(platform::SerialQueue& worker) : worker_(worker) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

CurlHttpClient::~CurlHttpClient() {
    curl_global_cleanup();
}

void CurlHttpClient::get(platform::HttpRequest request,
                         std::function<void(platform::HttpResponse)> done) {
    worker_.async([request = std::move(request), done = std::move(done)] {
        std::string body;
        auto response = perform(request, true, nullptr, [&body](CURL* handle) {
            curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendToString);
            curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
        });
        // Also done after a failed transfer, so the body may be partial whenever error is set.
        response.body = std::move(body);
        done(std::move(response));
    });
}

platform::HttpResponse CurlHttpClient::download(const platform::HttpRequest& request,
                                                const std::filesystem::path& file,
                                                const Progress& progress) {
    // Mode "wb" empties an existing file at once, and a failed transfer leaves what it wrote so
    // far in place.
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(file.c_str(), "wb"));
    if (!out) {
        platform::HttpResponse response;
        response.error = file.string() + ": cannot be written";
        return response;
    }
    FileSink sink{out.get(), 0, request.maxBytes};
    auto response = perform(request, false, &progress, [&](CURL* handle) {
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, writeToFile);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    });
    // The last buffered bytes reach the system only here, so a full disk may first show now. An
    // earlier transfer error is kept, as it came first.
    if (std::fflush(out.get()) != 0 && response.error.empty()) {
        response.error = file.string() + ": cannot be written";
    }
    return response;
}

} // namespace qz::update::system
