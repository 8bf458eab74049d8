/*
 * Turns a numeric HTTP status into a sentence for the user, built only from the number and fixed
 * English texts. A table lookup supplies the standard phrase, which the description of a server's
 * answer appends when there is one; the description of a refused proxy tunnel uses the bare
 * number. The functions keep no changing state, so they can be called in any order.
 */
#include "services/http/http_status.h"

#include <array>
#include <utility>

namespace ql::http_internal {

std::string_view StandardReasonPhrase(int32_t status) {
    // The size must match the list: a further entry without a higher count does not compile, while
    // a count too high leaves entries with status 0 and an empty phrase.
    static constexpr std::array<std::pair<int32_t, std::string_view>, 48> kPhrases{{
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {305, "Use Proxy"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Content Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Content"},
        {423, "Locked"},
        {424, "Failed Dependency"},
        {425, "Too Early"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {508, "Loop Detected"},
        {510, "Not Extended"},
        {511, "Network Authentication Required"},
    }};
    // The views returned point at string literals, so they stay valid after the call.
    for (const auto& [code, phrase] : kPhrases) {
        if (code == status)
            return phrase;
    }
    // Codes not listed end here, 2xx ones included: 200 gives an empty view.
    return {};
}

std::string DescribeHttpStatus(int32_t status) {
    // The server's own phrase is never shown: it could put any wording into our message.
    std::string answer = "HTTP " + std::to_string(status);
    // Without a phrase the blank is left out too, so 599 becomes "The server answered HTTP 599."
    // with no gap before the full stop.
    if (const std::string_view phrase = StandardReasonPhrase(status); !phrase.empty()) {
        answer += ' ';
        answer += phrase;
    }
    // Only a proxy asks for its own login; say so, since the fix is in the proxy settings.
    if (status == 407)
        return "The proxy asks for a valid user name and password (" + answer + ").";
    return "The server answered " + answer + ".";
}

std::string DescribeProxyStatus(int32_t status) {
    // Tested first because a 407 means the proxy wants a login, which the general refusal below
    // would not tell the user.
    if (status == 407)
        return "The proxy asks for a valid user name and password (HTTP 407).";
    return "The proxy refused the connection (HTTP " + std::to_string(status) + ").";
}

} // namespace ql::http_internal
