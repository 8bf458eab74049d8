#include "services/http/curl_failure_text.h"

#include "services/http/request_address.h"

#include <cerrno>
#include <charconv>
#include <string_view>
#include <system_error>

namespace ql::http_internal {
namespace {

// The text after prefix in libcurl's message up to the first stop character, or "".
std::string TextAfter(const std::string& detail, std::string_view prefix, std::string_view stops) {
    const size_t start = detail.find(prefix);
    if (start == std::string::npos)
        return {};
    const size_t from = start + prefix.size();
    // With no stop character find_first_of gives npos; npos - from still exceeds what is left, so
    // substr takes the rest of the text.
    return detail.substr(from, detail.find_first_of(stops, from) - from);
}

// Where a connect went: libcurl names the host it tried, which is the proxy when one is used
// ("Failed to connect to proxy.lan port 3128 after 2 ms: ..."); else the requested host.
std::string ConnectTarget(const CurlFailure& failure) {
    // From "Failed to connect to proxy.lan port 3128 after 2 ms" this takes "proxy.lan", and the
    // next search, with that host in its prefix, takes "3128".
    const std::string host = TextAfter(failure.detail, "Failed to connect to ", " ");
    const std::string portText = TextAfter(failure.detail, "Failed to connect to " + host + " port ", " :");
    int32_t port = 0;
    // An empty or non-numeric port text makes from_chars fail, and the requested host and port are
    // named instead of half a match.
    const bool named =
        !host.empty() &&
        std::from_chars(portText.data(), portText.data() + portText.size(), port).ec == std::errc();
    if (!named)
        return HostAndPort(failure.host, failure.port);
    // The requested host may carry the brackets of an IPv6 literal where libcurl's text has none:
    // "::1" and "[::1]" count as the same host.
    const bool proxy = host != failure.host && "[" + host + "]" != failure.host;
    return (proxy ? "the proxy " : "") + HostAndPort(host, port);
}

// libcurl's error buffer, or its description of the code when the buffer is empty.
std::string CurlDetail(const CurlFailure& failure) {
    return failure.detail.empty() ? curl_easy_strerror(failure.code) : failure.detail;
}

// A refusal says all there is to say; other failures add a reason, taken from errno when the
// connect left one and from libcurl otherwise.
std::string DescribeConnectFailure(const CurlFailure& failure) {
    if (failure.osError == ECONNREFUSED)
        return "Connection refused by " + ConnectTarget(failure) + ".";
    const std::string reason =
        failure.osError != 0
            ? std::error_code(static_cast<int>(failure.osError), std::generic_category()).message()
            : CurlDetail(failure);
    return "Can't connect to " + ConnectTarget(failure) + ": " + reason + ".";
}

// These codes share one sentence and are tested before the switch in DescribeCurlFailure, so a
// case added there for one of them would not be reached.
bool IsSecureConnectionFailure(CURLcode code) {
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
        return true;
    default:
        return false;
    }
}

// libcurl refuses a header line longer than it takes as running out of memory, and a whole
// header longer than it takes with this text.
constexpr const char* kHeaderTooLong = "The header of the server's answer is too long.";

// Only 1 takes the singular: "1 second", but "0 seconds" and "30 seconds".
std::string Seconds(int32_t count) {
    return std::to_string(count) + (count == 1 ? " second" : " seconds");
}

} // namespace

std::string DescribeCurlFailure(const CurlFailure& failure) {
    if (IsSecureConnectionFailure(failure.code))
        return "The secure connection failed: " + CurlDetail(failure) + ".";

    switch (failure.code) {
    case CURLE_COULDNT_CONNECT:
        return DescribeConnectFailure(failure);
    case CURLE_COULDNT_RESOLVE_HOST:
        return "Host not found: " + failure.host + ".";
    case CURLE_COULDNT_RESOLVE_PROXY: {
        const std::string proxy = TextAfter(failure.detail, "Could not resolve proxy: ", " \r\n");
        return proxy.empty() ? "Proxy not found." : "Proxy not found: " + proxy + ".";
    }
    case CURLE_OPERATION_TIMEDOUT:
        if (failure.trickling)
            return "The server sent less than " + std::to_string(failure.lowSpeedBytes) +
                   " bytes a second for " + Seconds(failure.timeoutSeconds) + ".";
        return "No answer within " + Seconds(failure.timeoutSeconds) + ".";
    case CURLE_TOO_MANY_REDIRECTS:
        return "The server redirected more than " + std::to_string(failure.maxRedirects) + " times.";
    case CURLE_UNSUPPORTED_PROTOCOL:
        // Requests start as plain http, so only a redirect can lead to another protocol.
        return "The server redirected to an address that is neither http nor https.";
    case CURLE_URL_MALFORMAT:
        return "Not a valid address: " + failure.url;
    case CURLE_PROXY:
        return "The proxy failed: " + CurlDetail(failure) + ".";
    case CURLE_GOT_NOTHING:
        return "The server closed the connection without answering.";
    case CURLE_WEIRD_SERVER_REPLY:
        return "The server's answer is not HTTP.";
    case CURLE_PARTIAL_FILE:
        return "The connection closed before the whole answer arrived.";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        if (failure.headUnfinished && failure.detail.starts_with("Too large response headers"))
            return kHeaderTooLong;
        return "The connection broke: " + CurlDetail(failure) + ".";
    case CURLE_OUT_OF_MEMORY:
        if (failure.headUnfinished)
            return kHeaderTooLong;
        return "Not enough memory for the server's answer.";
    default:
        break;
    }
    std::string text = curl_easy_strerror(failure.code);
    if (!failure.detail.empty() && failure.detail != text)
        text += " (" + failure.detail + ")";
    return text + ".";
}

} // namespace ql::http_internal
