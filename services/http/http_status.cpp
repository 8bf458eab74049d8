#include "http_status.h"

#include <array>
#include <utility>

namespace ql::http_internal {
namespace {

constexpr size_t kMaxPhraseLength = 80;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::string ReasonPhraseOf(std::string_view statusLine) {
    // "HTTP/" version, one blank, three digits, one blank, the phrase up to the line end.
    if (statusLine.substr(0, 5) != "HTTP/")
        return {};
    const size_t code = statusLine.find(' ');
    if (code == std::string_view::npos || statusLine.size() < code + 4 || !IsDigit(statusLine[code + 1]) ||
        !IsDigit(statusLine[code + 2]) || !IsDigit(statusLine[code + 3]))
        return {};
    std::string_view rest = statusLine.substr(code + 4);
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r' || rest.back() == ' '))
        rest.remove_suffix(1);
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    std::string phrase;
    for (const char c : rest.substr(0, kMaxPhraseLength)) {
        if (c >= ' ' && c <= '~')
            phrase += c;
    }
    return phrase;
}

std::string_view StandardReasonPhrase(int32_t status) {
    static constexpr std::array<std::pair<int32_t, std::string_view>, 40> kPhrases{{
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
    for (const auto& [code, phrase] : kPhrases) {
        if (code == status)
            return phrase;
    }
    return {};
}

std::string DescribeHttpStatus(int32_t status, const std::string& reasonPhrase) {
    std::string answer = "HTTP ";
    answer += std::to_string(status);
    const std::string_view phrase = reasonPhrase.empty() ? StandardReasonPhrase(status) : reasonPhrase;
    if (!phrase.empty()) {
        answer += ' ';
        answer += phrase;
    }
    // Only a proxy asks for its own login; say so, since the fix is in the proxy settings.
    const std::string_view lead =
        status == 407 ? "The proxy asks for a valid user name and password (" : "The server answered ";
    std::string text(lead);
    text += answer;
    text += status == 407 ? ")." : ".";
    return text;
}

} // namespace ql::http_internal
