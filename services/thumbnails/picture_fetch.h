#pragma once

#include "services/http/proxy_config.h"
#include "services/support/result.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace ql {

// What one picture's fetch may take.
struct PictureFetchLimits {
    int64_t maxBytes = 20 * 1024 * 1024; // a picture larger than this is refused
    int32_t timeoutMs = 15000;           // to connect, and the longest time without progress
    int32_t wholeMs = 60000;             // the whole transfer
};

// The bytes of the picture at url (http or https only), through proxy, with the request's
// rules for redirects (services/http/hop_rules.h: never to this computer or a private network
// unless url itself names one). The error says why in our words, never in the server's: a
// status ("The server answered HTTP 404 Not Found."), a time-out, a picture over the size limit.
// A cancel set from another thread stops the transfer soon, with a cancelled error.
Result<std::string> FetchPicture(const std::string& url, const ProxyConfig& proxy,
                                 const PictureFetchLimits& limits, const std::atomic<bool>& cancel);

} // namespace ql
