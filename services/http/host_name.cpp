/*
 * Checks which characters a host name holds, and converts names with letters outside ASCII through
 * ICU's IDNA functions. The two functions are independent: HostNameToAscii gives an ASCII name
 * back unchanged, without applying IsValidHostName.
 */
#include "services/http/host_name.h"

#include <unicode/uidna.h>

#include <memory>

namespace ql {
namespace {

// Lets unique_ptr close the ICU object on each way out of HostNameToAscii.
struct IdnaClose {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

bool IsAscii(const std::string& text) {
    for (const char c : text) {
        // char may be signed, and a UTF-8 byte would then be negative and pass for ASCII without
        // the cast.
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

bool IsValidHostName(std::string_view host) {
    if (host.empty())
        return false;
    for (const unsigned char c : host) {
        // Brackets and colons are not allowed, so an IPv6 literal is not a host name here.
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '-' || c == '.' || c == '_';
        if (!allowed)
            return false;
    }
    return true;
}

Result<std::string> HostNameToAscii(const std::string& utf8Host) {
    if (IsAscii(utf8Host))
        return utf8Host;
    const Error failure{"\"" + utf8Host + "\" can't be written as an international host name."};
    UErrorCode status = U_ZERO_ERROR;
    // Non-transitional processing, as browsers do: "ß" stays a letter of its own.
    const std::unique_ptr<UIDNA, IdnaClose> idna(
        uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status));
    if (U_FAILURE(status))
        return failure;
    std::string ascii(255, '\0');
    // ICU reports faults in the name itself here, not in status, so both are checked.
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna.get(), utf8Host.data(), static_cast<int32_t>(utf8Host.size()),
                               ascii.data(), static_cast<int32_t>(ascii.size()), &info, &status);
    // A host name has at most 253 characters; a longer result does not fit the buffer.
    if (U_FAILURE(status) || info.errors != 0 || length <= 0 || length > 253)
        return failure;
    ascii.resize(static_cast<size_t>(length));
    return ascii;
}

} // namespace ql
