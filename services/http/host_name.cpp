#include "services/http/host_name.h"

#include <unicode/uidna.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <memory>

namespace ql {
namespace {

// Lets unique_ptr close the ICU object on each way out of HostNameToAscii.
struct IdnaClose {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

bool IsAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// An IPv4 address in one of the forms inet_aton takes (one to four parts, each decimal, octal
// with a leading 0, or hexadecimal with 0x), the forms a resolver takes for an address, written
// in dotted decimal; "" for anything else.
std::string DottedIPv4(const std::string& host) {
    if (host.empty() || host.front() < '0' || host.front() > '9')
        return {};
    for (const char c : host) {
        const bool numeric = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == 'x' || c == '.';
        if (!numeric)
            return {}; // inet_aton would also take what follows a blank
    }
    in_addr address{};
    if (inet_aton(host.c_str(), &address) == 0)
        return {};
    char text[INET_ADDRSTRLEN] = "";
    return inet_ntop(AF_INET, &address, text, sizeof text) != nullptr ? text : "";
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

std::string CanonicalHostName(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    std::string name(host);
    if (!IsAscii(name)) {
        if (Result<std::string> ascii = HostNameToAscii(name))
            name = std::move(ascii).Value();
    }
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    while (!name.empty() && name.back() == '.')
        name.pop_back();
    if (std::string dotted = DottedIPv4(name); !dotted.empty())
        return dotted;
    return name;
}

} // namespace ql
