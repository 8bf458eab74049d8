#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string>

namespace ql::http_internal {

// What is known of a transfer that libcurl ended with an error.
struct CurlFailure {
    CURLcode code = CURLE_OK;
    std::string detail; // libcurl's error buffer; "" when it said nothing more
    long osError = 0;   // errno of the last failed connect, 0 when none
    std::string url;    // the address last asked for, after redirects
    std::string host;   // its host and port
    int32_t port = 0;
    int32_t timeoutSeconds = 0;
    bool trickling = false;    // a time-out while bytes kept coming, too slowly
    int32_t lowSpeedBytes = 0; // the low-speed limit, bytes a second
    int32_t maxRedirects = 0;
    bool headUnfinished = false; // the transfer ended before the last answer's header did
};

// The failure in words a user understands: "Connection refused by blog.example.com:80.",
// "Host not found: blog.example.com.", "No answer within 30 seconds.",
// "The server sent less than 100 bytes a second for 30 seconds.", ... For the rarer
// codes libcurl's own description, with its error buffer where that says more.
std::string DescribeCurlFailure(const CurlFailure& failure);

} // namespace ql::http_internal
