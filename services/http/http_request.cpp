#include "services/http/http_request.h"

#include "services/http/curl_failure_text.h"
#include "services/http/hop_rules.h"
#include "services/http/host_name.h"
#include "services/http/http_status.h"
#include "services/http/request_address.h"

#include "services/app_info.h"
#include "services/support/text_ops.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>

namespace ql {
namespace {

using http_internal::CurlFailure;
using Clock = std::chrono::steady_clock;

constexpr int32_t kMaxRedirects = 5;
// A transfer that stays under this many bytes a second for the time-out is given up.
constexpr long kLowSpeedBytes = 100;
// Content-Length is only a hint from the server: memory is reserved up front only up to this.
constexpr curl_off_t kMaxReservedBody = 64 * 1024 * 1024;
// What of a refused redirect's address a message shows at most.
constexpr size_t kMaxShownAddress = 200;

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

struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// What libcurl's callbacks share during one request, over all its hops. Nothing may be thrown
// back through libcurl, so the callbacks catch and report through their return values.
struct Transfer {
    CURL* handle = nullptr;
    IHTTPRequestCallback* callback = nullptr;
    IResponseBodySink* sink = nullptr;
    std::string* body = nullptr;
    std::exception_ptr callbackError;
    std::string sinkError;    // why the sink refused a piece
    bool skippedBody = false; // the body of a redirect or an error answer was left unread
    size_t errorBodyLimit = 0;
    std::string errorBody; // the start of the last error answer's body, up to the limit
    std::vector<std::pair<std::string, std::string>> headers; // of the last answer
    std::string location;    // the Location header of the last answer, as the server sent it
    bool headEnded = false;  // the last answer's header arrived whole (its empty line came)
    bool anyArrival = false; // bytes came in the current hop
    Clock::time_point lastArrival;
    // The address connected to, checked where no proxy is used.
    bool direct = true;
    bool firstHop = true;
    bool firstHostLocal = false;    // the first request went to this computer or a private network
    bool refusedLocal = false;      // a redirect led there, and the connect was refused
    bool refuseFirstLocal = false;  // the first request may not go there either
    bool refusedFirstLocal = false; // it led there, and the connect was refused
};

void NoteArrival(Transfer& transfer) {
    transfer.anyArrival = true;
    transfer.lastArrival = Clock::now();
}

size_t TakeBody(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    NoteArrival(transfer);
    long status = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300) {
        // Not the answer: a redirect or an error, which the status says all about. A proxy's
        // request for a login is read on, since libcurl answers it on the same connection.
        if (status == 407)
            return bytes;
        if (status >= 400 && transfer.errorBody.size() < transfer.errorBodyLimit) {
            const size_t room = transfer.errorBodyLimit - transfer.errorBody.size();
            transfer.errorBody.append(data, std::min(room, bytes));
            if (bytes <= room)
                return bytes;
        }
        transfer.skippedBody = true;
        return 0; // libcurl stops with CURLE_WRITE_ERROR
    }
    if (transfer.sink != nullptr) {
        Status written = transfer.sink->Write(data, bytes);
        if (written)
            return bytes;
        transfer.sinkError = written.ErrorText();
        return 0;
    }
    // A libcurl callback: no exception may cross libcurl's C code.
    try {
        if (transfer.body->empty()) {
            curl_off_t length = -1;
            if (curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
                length > 0)
                transfer.body->reserve(static_cast<size_t>(std::min(length, kMaxReservedBody)));
        }
        transfer.body->append(data, bytes);
    } catch (const std::bad_alloc&) {
        transfer.sinkError = "Not enough memory for the server's answer.";
        return 0;
    }
    return bytes;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() &&
           (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The Location header is kept here: the redirect's body is left unread, and libcurl works out
// the redirect's address only for a transfer it completed.
size_t ReadHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    NoteArrival(transfer);
    // A libcurl callback: no exception may cross libcurl's C code.
    try {
        if (line.starts_with("HTTP/")) {
            transfer.location.clear(); // a new answer (after a proxy's or a 100 Continue)
            transfer.headers.clear();
            transfer.errorBody.clear();
            transfer.headEnded = false;
        } else if (line == "\r\n" || line == "\n") {
            transfer.headEnded = true;
        } else if (const size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
            std::string name(line.substr(0, colon));
            for (char& c : name)
                c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            std::string value(Trimmed(line.substr(colon + 1)));
            if (name == "location")
                transfer.location = value;
            transfer.headers.emplace_back(std::move(name), std::move(value));
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return line.size();
}

// Every connection of the request is opened here, which is where the address a name led to
// is known for certain.
curl_socket_t OpenSocket(void* user, curlsocktype purpose, curl_sockaddr* address) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (purpose == CURLSOCKTYPE_IPCXN && transfer.direct) {
        const bool local = http_internal::IsLocalAddress(&address->addr);
        if (transfer.firstHop && local && transfer.refuseFirstLocal) {
            transfer.refusedFirstLocal = true;
            return CURL_SOCKET_BAD;
        }
        if (transfer.firstHop) {
            transfer.firstHostLocal = transfer.firstHostLocal || local;
        } else if (local && !transfer.firstHostLocal) {
            transfer.refusedLocal = true;
            return CURL_SOCKET_BAD;
        }
    }
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Called by libcurl at least about once a second, also while nothing arrives, which is what
// lets a caller stop a stalled transfer.
int ReportProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                   curl_off_t uploaded) {
    auto& transfer = *static_cast<Transfer*>(user);
    bool cancel = false;
    // A libcurl callback: the caller's exception is kept and thrown again from Send, past
    // libcurl's C code.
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

// The proxy of every hop is given explicitly ("" for none), so that neither no_proxy nor a
// scheme without a proxy of its own can send a later hop another way.
void SetProxyOptions(OptionSetter& set, const ProxyConfig& proxy, const std::string& hopProxy) {
    set(CURLOPT_PROXY, hopProxy.c_str()); // an empty proxy also overrides the environment
    set(CURLOPT_NOPROXY, "");
    // A user whose password is not known is not sent with an empty one: the proxy then asks
    // for a login, and the caller can say that the password is missing.
    if (proxy.mode == ProxyConfig::Mode::Manual && !proxy.user.empty() && !proxy.passwordUnknown) {
        set(CURLOPT_PROXYUSERNAME, proxy.user.c_str());
        set(CURLOPT_PROXYPASSWORD, proxy.password.c_str());
        // Whatever scheme the proxy asks for (Basic, Digest, NTLM, ...).
        set(CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_ANY));
    }
}

// Everything but the address and the proxy: one GET over HTTP/1.1, body kept byte for byte
// (no Accept-Encoding), http and https only, redirects followed by Send itself, certificates
// verified (libcurl's defaults, never turned off).
void SetTransferOptions(OptionSetter& set, int32_t timeoutMs, const std::string& agent, Transfer& transfer,
                        char* errorBuffer) {
    set(CURLOPT_HTTPGET, 1L);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_USERAGENT, agent.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_NOSIGNAL, 1L); // requests run on worker threads
    set(CURLOPT_ERRORBUFFER, errorBuffer);

    // The time-out counts time without enough progress, not the whole transfer, so a large
    // backup that keeps arriving is not cut off, while one that trickles in is.
    if (timeoutMs > 0) {
        set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
        set(CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
        set(CURLOPT_LOW_SPEED_TIME, static_cast<long>((timeoutMs + 999) / 1000));
    }

    set(CURLOPT_WRITEFUNCTION, &TakeBody);
    set(CURLOPT_WRITEDATA, &transfer);
    set(CURLOPT_HEADERFUNCTION, &ReadHeaderLine);
    set(CURLOPT_HEADERDATA, &transfer);
    set(CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
    set(CURLOPT_OPENSOCKETDATA, &transfer);
    if (transfer.callback != nullptr) {
        set(CURLOPT_XFERINFOFUNCTION, &ReportProgress);
        set(CURLOPT_XFERINFODATA, &transfer);
        set(CURLOPT_NOPROGRESS, 0L);
    }
}

// What libcurl knows of a failed transfer, for the description. typedHost stands for its
// ASCII form, so that a message names the host as the user wrote it.
CurlFailure DescribeFailedTransfer(CURL* handle, CURLcode code, const char* errorBuffer, int32_t timeoutMs,
                                   const Transfer& transfer, const std::string& typedHost,
                                   const std::string& asciiHost) {
    CurlFailure failure;
    failure.code = code;
    failure.detail = errorBuffer;
    while (!failure.detail.empty() &&
           (failure.detail.back() == '\n' || failure.detail.back() == '\r' || failure.detail.back() == ' '))
        failure.detail.pop_back();
    curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &failure.osError);
    char* url = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr) {
        failure.url = url;
        http_internal::SplitUrl(failure.url, failure.host, failure.port);
        if (failure.host == asciiHost)
            failure.host = typedHost;
    }
    // Without a time-out of ours only libcurl's connect limit of 300 seconds applies.
    failure.timeoutSeconds = timeoutMs > 0 ? (timeoutMs + 999) / 1000 : 300;
    failure.trickling = code == CURLE_OPERATION_TIMEDOUT && transfer.anyArrival &&
                        Clock::now() - transfer.lastArrival < std::chrono::milliseconds(timeoutMs);
    failure.lowSpeedBytes = kLowSpeedBytes;
    failure.maxRedirects = kMaxRedirects;
    failure.headUnfinished = !transfer.headEnded;
    return failure;
}

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Printable ASCII only, and not too long: a server chose this text.
std::string Shown(std::string text) {
    std::erase_if(text, [](char c) { return c < ' ' || c > '~'; });
    if (text.size() > kMaxShownAddress)
        text = text.substr(0, kMaxShownAddress) + "...";
    return text;
}

struct RedirectTarget {
    std::string scheme;
    std::string host; // "" when the address names none
    std::string port; // "" when it names none
};

// The address a Location header leads to from url (it may be relative); "" when it is none.
std::string ResolveRedirect(const std::string& url, const std::string& location) {
    const std::unique_ptr<CURLU, UrlCleanup> parts(curl_url());
    if (!parts || curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_set(parts.get(), CURLUPART_URL, location.c_str(),
                     CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK)
        return {};
    char* text = nullptr;
    std::string resolved;
    if (curl_url_get(parts.get(), CURLUPART_URL, &text, 0) == CURLUE_OK && text != nullptr)
        resolved = text;
    curl_free(text);
    return resolved;
}

RedirectTarget ParseRedirect(const std::string& url) {
    RedirectTarget target;
    const std::unique_ptr<CURLU, UrlCleanup> parts(curl_url());
    if (!parts ||
        curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return target;
    for (auto [part, value] :
         {std::pair{CURLUPART_SCHEME, &target.scheme}, std::pair{CURLUPART_HOST, &target.host},
          std::pair{CURLUPART_PORT, &target.port}}) {
        char* text = nullptr;
        if (curl_url_get(parts.get(), part, &text, 0) == CURLUE_OK && text != nullptr)
            *value = Lower(text);
        curl_free(text);
    }
    return target;
}

// Where a redirect pointed, for a message: its scheme, host and port only, so that a server
// cannot put a text of its own into the message through the rest of the address.
std::string WhereTo(const RedirectTarget& target, const std::string& url) {
    if (target.scheme.empty())
        return "\"" + Shown(url) + "\"";
    if (target.host.empty())
        return "a " + Shown(target.scheme) + ": address";
    // A host with letters outside ASCII is named by its ASCII form, which Shown keeps whole.
    const Result<std::string> host = HostNameToAscii(target.host);
    return Shown(target.scheme + "://" + (host ? host.Value() : target.host) +
                 (target.port.empty() ? "" : ":" + target.port));
}

std::string RefusedRedirect(const std::string& where, const std::string& why) {
    return "Redirect refused: the server pointed to " + where + ", " + why + ".";
}

constexpr const char* kLocalAddress = "an address on this computer or a private network";
constexpr const char* kLocalRefused =
    "The address is on this computer or a private network, which is not reached for a backup's pictures.";

// Why a redirect to url may not be followed; "" when it may. Checked before any connection.
std::string RedirectProblem(const ProxyConfig& proxy, const std::string& url, const std::string& hopProxy,
                            bool firstHostLocal) {
    const RedirectTarget target = ParseRedirect(url);
    if (target.scheme != "http" && target.scheme != "https")
        return RefusedRedirect(WhereTo(target, url), "which is neither http nor https");
    if (http_internal::ProxyFor(proxy, url) != hopProxy)
        return RefusedRedirect(WhereTo(target, url), hopProxy.empty()
                                                         ? "which the proxy settings send through a proxy"
                                                         : "which would not go through the same proxy");
    if (!firstHostLocal && http_internal::IsLocalHostText(target.host))
        return RefusedRedirect(WhereTo(target, url), kLocalAddress);
    return {};
}

} // namespace

std::string HttpRequest::MakeAgentText() {
    return std::string(kProgramName) + "/" + FormatVersion(kVersionMajor, kVersionMinor, kVersionRevision);
}

Result<HttpAnswer> HttpRequest::Send(const std::string& host, int32_t port, const std::string& target,
                                     int32_t timeoutMs, const std::string& agent,
                                     IHTTPRequestCallback* callback) {
    body_.clear();
    if (proxy_.mode == ProxyConfig::Mode::Manual &&
        (proxy_.host.empty() || proxy_.port < 1 || proxy_.port > 65535))
        return Error{"The proxy settings give no proxy host and port."};
    const Result<std::string> asciiHost = HostNameToAscii(host);
    if (!asciiHost)
        return asciiHost.GetError();
    return Perform(http_internal::BuildRequestUrl(asciiHost.Value(), port, target), host, asciiHost.Value(),
                   timeoutMs, agent, callback);
}

Result<HttpAnswer> HttpRequest::Get(const std::string& url, int32_t timeoutMs, const std::string& agent,
                                    IHTTPRequestCallback* callback) {
    body_.clear();
    if (proxy_.mode == ProxyConfig::Mode::Manual &&
        (proxy_.host.empty() || proxy_.port < 1 || proxy_.port > 65535))
        return Error{"The proxy settings give no proxy host and port."};
    const RedirectTarget target = ParseRedirect(url);
    if (target.scheme != "http" && target.scheme != "https")
        return Error{"The address " + WhereTo(target, url) + " is neither http nor https."};
    if (target.host.empty())
        return Error{"The address " + WhereTo(target, url) + " names no host."};
    return Perform(url, target.host, target.host, timeoutMs, agent, callback);
}

Result<HttpAnswer> HttpRequest::Perform(std::string url, const std::string& host,
                                        const std::string& asciiHost, int32_t timeoutMs,
                                        const std::string& agent, IHTTPRequestCallback* callback) {
    const auto fail = [this](std::string text) -> Result<HttpAnswer> {
        body_.clear(); // only part of an answer, if anything
        return Error{std::move(text)};
    };
    if (const CURLcode code = InitCurlOnce(); code != CURLE_OK)
        return fail(std::string("Can't start the network library: ") + curl_easy_strerror(code) + ".");

    // The buffer and the transfer outlive the handle, which may use them until its cleanup.
    char errorBuffer[CURL_ERROR_SIZE] = "";
    Transfer transfer;
    transfer.callback = callback;
    transfer.sink = sink_;
    transfer.body = &body_;
    transfer.errorBodyLimit = errorBodyLimit_;
    const EasyHandle handle(curl_easy_init());
    if (!handle)
        return fail("Can't start the network library.");
    transfer.handle = handle.get();

    // Every hop takes the way of the first request.
    const std::string hopProxy = http_internal::ProxyFor(proxy_, url);
    transfer.direct = hopProxy.empty();
    // Through a proxy only the name is known; the proxy resolves it.
    transfer.firstHostLocal = http_internal::IsLocalHostText(asciiHost);
    transfer.refuseFirstLocal = refuseLocal_;
    if (refuseLocal_ && transfer.firstHostLocal)
        return fail(kLocalRefused);
    OptionSetter set(handle.get());
    SetTransferOptions(set, timeoutMs, agent, transfer, errorBuffer);
    SetProxyOptions(set, proxy_, hopProxy);
    if (set.Result() != CURLE_OK)
        return fail(std::string("Can't set up the request: ") + curl_easy_strerror(set.Result()) + ".");

    for (int32_t redirects = 0;; ++redirects) {
        errorBuffer[0] = '\0';
        transfer.skippedBody = false;
        transfer.anyArrival = false;
        transfer.location.clear();
        transfer.headEnded = false;
        if (const CURLcode code = curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str()); code != CURLE_OK)
            return fail(std::string("Can't set up the request: ") + curl_easy_strerror(code) + ".");
        const CURLcode code = curl_easy_perform(handle.get());
        transfer.firstHop = false;
        long status = 0;
        long tunnelStatus = 0;
        curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(handle.get(), CURLINFO_HTTP_CONNECTCODE, &tunnelStatus);

        if (code == CURLE_ABORTED_BY_CALLBACK) {
            body_.clear();
            if (transfer.callbackError)
                std::rethrow_exception(transfer.callbackError);
            return Error::Cancelled();
        }
        if (transfer.refusedFirstLocal)
            return fail(kLocalRefused);
        if (transfer.refusedLocal)
            return fail(RefusedRedirect(WhereTo(ParseRedirect(url), url), kLocalAddress));
        if (!transfer.sinkError.empty())
            return fail(transfer.sinkError);
        // A proxy that refused the tunnel surfaces as a failed transfer; its answer is the one.
        if (code != CURLE_OK && tunnelStatus >= 400) {
            body_.clear();
            HttpAnswer refusal;
            refusal.status = static_cast<int32_t>(tunnelStatus);
            refusal.fromProxy = true;
            return refusal;
        }
        // An answer whose body was left unread is complete as far as it matters.
        if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.skippedBody))
            return fail(http_internal::DescribeCurlFailure(DescribeFailedTransfer(
                handle.get(), code, errorBuffer, timeoutMs, transfer, host, asciiHost)));
        HttpAnswer answer{static_cast<int32_t>(status), false, std::move(transfer.headers), {}};
        if (status >= 300 && status < 400 && !transfer.location.empty()) {
            if (redirects == kMaxRedirects)
                return fail("The server redirected more than " + std::to_string(kMaxRedirects) + " times.");
            std::string next = ResolveRedirect(url, transfer.location);
            if (next.empty())
                return fail("Redirect refused: the server pointed to an address that is not valid.");
            if (std::string problem = RedirectProblem(proxy_, next, hopProxy, transfer.firstHostLocal);
                !problem.empty())
                return fail(std::move(problem));
            url = std::move(next);
            continue;
        }
        if (!answer.Ok()) {
            body_.clear(); // nothing of an error answer is kept but the start the caller asked for
            answer.errorBody = std::move(transfer.errorBody);
        }
        return answer;
    }
}

const std::string* HttpAnswer::Header(std::string_view lowerName) const {
    for (const auto& [name, value] : headers)
        if (name == lowerName)
            return &value;
    return nullptr;
}

std::string DescribeAnswer(const HttpAnswer& answer) {
    return answer.fromProxy ? http_internal::DescribeProxyStatus(answer.status)
                            : http_internal::DescribeHttpStatus(answer.status);
}

} // namespace ql
