#include "http_request.h"

#include "curl_failure_text.h"
#include "http_status.h"
#include "request_address.h"

#include <app_info.h>
#include <support/text_ops.h>

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>

namespace ql {
namespace {

using http_internal::CurlFailure;

constexpr long kMaxRedirects = 5;
// Content-Length is only a hint from the server: memory is reserved up front only up to this.
constexpr curl_off_t kMaxReservedBody = 64 * 1024 * 1024;

// libcurl's global state, set up once for the process before the first transfer, whichever
// thread gets there first.
CURLcode InitCurlOnce() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result;
}

struct EasyHandleCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleCleanup>;

// What libcurl's callbacks share during one transfer. Nothing may be thrown back through
// libcurl, so the callbacks catch and report through their return values.
struct Transfer {
    CURL* handle = nullptr;
    IHTTPRequestCallback* callback = nullptr;
    std::string* body = nullptr;
    std::string reasonPhrase; // of the last status line seen
    std::exception_ptr callbackError;
};

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    try {
        if (transfer.body->empty()) {
            curl_off_t length = -1;
            if (curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
                length > 0)
                transfer.body->reserve(static_cast<size_t>(std::min(length, kMaxReservedBody)));
        }
        transfer.body->append(data, bytes);
    } catch (const std::bad_alloc&) {
        return 0; // libcurl stops with CURLE_WRITE_ERROR
    }
    return bytes;
}

size_t ReadHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    try {
        // Redirects and proxy answers bring status lines of their own; the last one counts.
        if (line.starts_with("HTTP/"))
            transfer.reasonPhrase = http_internal::ReasonPhraseOf(line);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return line.size();
}

// Called by libcurl at least about once a second, also while nothing arrives, which is what
// lets a caller stop a stalled transfer.
int ReportProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                   curl_off_t uploaded) {
    auto& transfer = *static_cast<Transfer*>(user);
    bool cancel = false;
    try {
        transfer.callback->BlockSent(uploaded, uploadTotal, cancel);
        if (!cancel)
            transfer.callback->BlockReceived(downloaded, downloadTotal, cancel);
    } catch (...) {
        transfer.callbackError = std::current_exception();
        return 1;
    }
    return cancel ? 1 : 0; // non-zero makes libcurl stop with CURLE_ABORTED_BY_CALLBACK
}

// Collects the result of the setopt calls: the first failure is the one reported.
class OptionSetter {
  public:
    explicit OptionSetter(CURL* handle) : handle_(handle) {}

    template <typename Value> void operator()(CURLoption option, Value value) {
        const CURLcode code = curl_easy_setopt(handle_, option, value);
        if (result_ == CURLE_OK)
            result_ = code;
    }
    CURLcode Result() const { return result_; }

  private:
    CURL* handle_;
    CURLcode result_ = CURLE_OK;
};

void SetProxyOptions(OptionSetter& set, const ProxyConfig& proxy) {
    switch (proxy.mode) {
    case ProxyConfig::Mode::System:
        // libcurl's own default: http_proxy (lowercase only, for http), https_proxy or
        // HTTPS_PROXY, all_proxy or ALL_PROXY, and no_proxy or NO_PROXY from the environment.
        break;
    case ProxyConfig::Mode::None:
        set(CURLOPT_PROXY, ""); // an empty proxy also overrides the environment
        set(CURLOPT_NOPROXY, "*");
        break;
    case ProxyConfig::Mode::Manual:
        set(CURLOPT_PROXY, http_internal::BuildProxyUrl(proxy).c_str());
        set(CURLOPT_NOPROXY, ""); // every host through it, whatever no_proxy says
        if (!proxy.user.empty()) {
            set(CURLOPT_PROXYUSERNAME, proxy.user.c_str());
            set(CURLOPT_PROXYPASSWORD, proxy.password.c_str());
            // Whatever scheme the proxy asks for (Basic, Digest, NTLM, ...).
            set(CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
        }
        break;
    }
}

// Everything but the proxy: one GET over HTTP/1.1, body kept byte for byte (no
// Accept-Encoding), redirects within http and https, certificates verified (libcurl's
// defaults, never turned off).
void SetTransferOptions(OptionSetter& set, const std::string& url, int32_t timeoutMs,
                        const std::string& agent, Transfer& transfer, char* errorBuffer) {
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_HTTPGET, 1L);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_USERAGENT, agent.c_str());
    // The address built here is always http; https must be allowed as well, since libcurl
    // lets a redirect use only protocols that both lists allow.
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_NOSIGNAL, 1L); // requests run on worker threads
    set(CURLOPT_ERRORBUFFER, errorBuffer);

    // The time-out counts time without progress, not the whole transfer, so a large backup
    // that keeps arriving slowly is not cut off: connecting may take timeoutMs, and then the
    // transfer fails once less than one byte a second arrived for that long.
    if (timeoutMs > 0) {
        set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
        set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        set(CURLOPT_LOW_SPEED_TIME, static_cast<long>((timeoutMs + 999) / 1000));
    }

    set(CURLOPT_WRITEFUNCTION, &CollectBody);
    set(CURLOPT_WRITEDATA, &transfer);
    set(CURLOPT_HEADERFUNCTION, &ReadHeaderLine);
    set(CURLOPT_HEADERDATA, &transfer);
    if (transfer.callback != nullptr) {
        set(CURLOPT_XFERINFOFUNCTION, &ReportProgress);
        set(CURLOPT_XFERINFODATA, &transfer);
        set(CURLOPT_NOPROGRESS, 0L);
    }
}

// What libcurl knows of a failed transfer, for the description.
CurlFailure DescribeFailedTransfer(CURL* handle, CURLcode code, const char* errorBuffer, int32_t timeoutMs) {
    CurlFailure failure;
    failure.code = code;
    failure.detail = errorBuffer;
    while (!failure.detail.empty() &&
           (failure.detail.back() == '\n' || failure.detail.back() == '\r' || failure.detail.back() == ' '))
        failure.detail.pop_back();
    curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &failure.osError);
    curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &failure.proxyStatus);
    char* url = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr) {
        failure.url = url;
        http_internal::SplitUrl(failure.url, failure.host, failure.port);
    }
    // Without a time-out of ours only libcurl's connect limit of 300 seconds applies.
    failure.timeoutSeconds = timeoutMs > 0 ? (timeoutMs + 999) / 1000 : 300;
    failure.maxRedirects = kMaxRedirects;
    return failure;
}

} // namespace

std::string HttpRequest::MakeAgentText() {
    return std::string(kProgramName) + "/" + FormatVersion(kVersionMajor, kVersionMinor, kVersionRevision);
}

bool HttpRequest::Send(const std::string& host, int32_t port, const std::string& target, int32_t timeoutMs,
                       const std::string& agent, IHTTPRequestCallback* callback) {
    failed_ = false;
    failureCode_ = 0;
    httpStatus_ = 0;
    body_.clear();
    failureText_.clear();
    const auto fail = [this](int32_t code, std::string text) {
        failed_ = true;
        failureCode_ = code;
        failureText_ = std::move(text);
        return false;
    };

    if (proxy_.mode == ProxyConfig::Mode::Manual &&
        (proxy_.host.empty() || proxy_.port < 1 || proxy_.port > 65535))
        return fail(CURLE_COULDNT_RESOLVE_PROXY, "The proxy settings give no proxy host and port.");
    if (const CURLcode code = InitCurlOnce(); code != CURLE_OK)
        return fail(code, std::string("Can't start the network library: ") + curl_easy_strerror(code) + ".");

    // The buffer and the transfer outlive the handle, which may use them until its cleanup.
    char errorBuffer[CURL_ERROR_SIZE] = "";
    Transfer transfer;
    transfer.callback = callback;
    transfer.body = &body_;
    const EasyHandle handle(curl_easy_init());
    if (!handle)
        return fail(CURLE_FAILED_INIT, "Can't start the network library.");
    transfer.handle = handle.get();

    const std::string url = http_internal::BuildRequestUrl(host, port, target);
    OptionSetter set(handle.get());
    SetTransferOptions(set, url, timeoutMs, agent, transfer, errorBuffer);
    SetProxyOptions(set, proxy_);
    if (set.Result() != CURLE_OK)
        return fail(set.Result(),
                    std::string("Can't set up the request: ") + curl_easy_strerror(set.Result()) + ".");

    const CURLcode code = curl_easy_perform(handle.get());
    long status = 0;
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
    httpStatus_ = static_cast<int32_t>(status);

    if (code == CURLE_ABORTED_BY_CALLBACK) {
        body_.clear();
        fail(kFailureCancelled, "Stopped.");
        if (transfer.callbackError)
            std::rethrow_exception(transfer.callbackError);
        return false;
    }
    if (code != CURLE_OK) {
        body_.clear(); // only part of an answer, if anything
        return fail(code, http_internal::DescribeCurlFailure(
                              DescribeFailedTransfer(handle.get(), code, errorBuffer, timeoutMs)));
    }
    // A complete answer with an error status: the body stays, the request counts as failed.
    if (httpStatus_ >= 400)
        return fail(1000 + httpStatus_,
                    http_internal::DescribeHttpStatus(httpStatus_, transfer.reasonPhrase));
    return true;
}

std::string DescribeRequestFailure(const HttpRequest& request) {
    return request.FailureText();
}

} // namespace ql
