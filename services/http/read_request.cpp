/*
 * Turns the texts of a query into the path and query string of a read request. ParseRoundedInt32
 * checks and rounds a typed number, and BuildReadTarget joins the tag and the optional numbers,
 * passing the tag through PercentEncode so that it cannot break out of its parameter.
 */
#include "services/http/read_request.h"

#include <charconv>
#include <cmath>
#include <string>

namespace ql {

Result<int32_t> ParseRoundedInt32(std::string_view text) {
    const std::string copy(text);
    // The decimal point is '.', whatever the user's locale; a leading '+' is allowed.
    std::string_view digits = text;
    // from_chars rejects a leading '+', so one is removed here; "++5" still fails.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    double number = 0.0;
    const auto [end, failure] =
        std::from_chars(digits.data(), digits.data() + digits.size(), number, std::chars_format::general);
    // The end check refuses trailing text as in "12abc", and isfinite refuses "inf" and "nan",
    // which from_chars accepts. An out-of-range result passes on to get its own message below.
    if (digits.empty() || failure == std::errc::invalid_argument || end != digits.data() + digits.size() ||
        !std::isfinite(number) || (failure != std::errc() && failure != std::errc::result_out_of_range)) {
        return ql::Error{"\"" + copy + "\" is not a number."};
    }
    const double rounded = std::nearbyint(number); // the default rounding: halves to even
    // The failure code is tested because from_chars leaves number at 0.0 for "1e999". Rounding
    // comes first: 2147483647.4 is accepted, 2147483647.5 is not.
    if (failure == std::errc::result_out_of_range || rounded < -2147483648.0 || rounded > 2147483647.0)
        return ql::Error{"\"" + copy +
                         "\" is out of range: the number must lie between -2147483648 and 2147483647."};
    return static_cast<int32_t>(rounded);
}

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The bytes are taken as unsigned because a negative char would make c >> 4 index outside
    // kHex.
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string BuildReadTarget(std::string_view tag, std::optional<int32_t> start,
                            std::optional<int32_t> count) {
    std::string target = "/api/read?filter=text&type=photo&";
    if (!tag.empty())
        target += "tagged=" + PercentEncode(tag) + "&";
    // Tests presence, not value: a start of 0 is sent as "start=0".
    if (start)
        target += "start=" + std::to_string(*start) + "&";
    if (count)
        target += "num=" + std::to_string(*count);
    if (target.back() == '?' || target.back() == '&')
        target.pop_back();
    return target;
}

} // namespace ql
