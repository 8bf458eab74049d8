/*
 * Checks which hosts count as local, which proxy a URL is sent through, and how a host name is put
 * into ASCII, canonical and valid form. Most tests walk a table of inputs and expected results and
 * print the input on a failure, so a new rule usually needs just a new row. The address test asks
 * the same question of a socket address and of the host's text, because both must give one answer.
 * The proxy test sets the environment variables first, as the system proxy is read from them.
 */
#include "tests/http/scoped_env.h"

#include "services/http/hop_rules.h"
#include "services/http/host_name.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

namespace ql {
namespace {

using test::ScopedEnv;

// The address as a socket address, the way the connect callback sees it.
bool IsLocalSocketAddress(const std::string& text) {
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    // inet_pton returns 1 just for a well-formed address of the family asked for, so IPv4 is tried
    // first and whatever it refuses must parse as IPv6. A mistyped table row fails at the EXPECT
    // below instead of being tested as the zero address.
    if (inet_pton(AF_INET, text.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        return http_internal::IsLocalAddress(reinterpret_cast<const sockaddr*>(&v4));
    }
    EXPECT_EQ(inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr), 1) << text;
    v6.sin6_family = AF_INET6;
    return http_internal::IsLocalAddress(reinterpret_cast<const sockaddr*>(&v6));
}

TEST(HopRulesTest, AddressesOfThisComputerAndPrivateNetworksAreLocal) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},
        {"127.255.0.9", true},
        {"0.0.0.0", true},
        {"10.1.2.3", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"172.32.0.1", false},
        {"192.168.0.10", true},
        {"169.254.169.254", true},
        {"100.64.0.1", true},
        {"100.128.0.1", false},
        {"8.8.8.8", false},
        {"192.0.2.1", false},
        {"::1", true},
        {"::", true},
        {"fe80::1", true},
        {"fd00::1", true},
        {"fc00::1", true},
        {"fec0::1", true},
        {"2001:db8::1", false},
        {"::ffff:127.0.0.1", true},
        {"::ffff:10.0.0.1", true},
        {"::ffff:8.8.8.8", false},
    };
    for (const auto& [address, local] : cases) {
        EXPECT_EQ(IsLocalSocketAddress(address), local) << address;
        EXPECT_EQ(http_internal::IsLocalHostText(address), local) << address;
    }
    // Every spelling of a local host is local: a final dot, capitals, the numeric forms of an
    // IPv4 address, full-width digits and dots.
    for (const char* name : {"localhost", "LOCALHOST.", "db.localhost", "DB.LocalHost.", "[::1]", "10.0.0.1.",
                             "169.254.169.254.", "0x7f.1", "0x7F.1.", "2130706433.", "012.0.0.1.", "10.1",
                             "\xEF\xBC\x91\xEF\xBC\x90.0.0.1\xE3\x80\x82"})
        EXPECT_TRUE(http_internal::IsLocalHostText(name)) << name;
    // These resemble local names without being any: "localhost" has to be the last label, and an
    // address followed by a further label, or one with five parts, is an ordinary name.
    for (const char* name : {"blog.example.com", "blog.example.com.", "localhost.example.com", "mylocalhost",
                             "8.8.8.8.", "10.0.0.1.example", "0x7f.example", "1.2.3.4.5"})
        EXPECT_FALSE(http_internal::IsLocalHostText(name)) << name;
}

TEST(HopRulesTest, SystemProxyFollowsTheEnvironmentPerScheme) {
    const ScopedEnv httpProxy("http_proxy", "http://proxy.lan:3128");
    // The lower-case name gets no value here, so the https row shows that HTTPS_PROXY is used in
    // its place.
    const ScopedEnv httpsProxy("https_proxy", std::nullopt);
    const ScopedEnv httpsProxyUpper("HTTPS_PROXY", "http://secure.lan:3129");
    const ScopedEnv allProxy("all_proxy", std::nullopt);
    const ScopedEnv allProxyUpper("ALL_PROXY", std::nullopt);
    const ScopedEnv noProxy("no_proxy", ".intra.example, 10.0.0.0/8 ,localhost");
    ProxyConfig system;
    const std::pair<const char*, const char*> cases[] = {
        {"http://blog.example.com/", "http://proxy.lan:3128"},
        {"https://blog.example.com/", "http://secure.lan:3129"},
        {"http://wiki.intra.example/", ""},
        {"http://intra.example/", ""},
        {"http://notintra.example/", "http://proxy.lan:3128"},
        {"http://10.20.30.40:8080/", ""},
        {"http://11.0.0.1/", "http://proxy.lan:3128"},
        {"http://LOCALHOST/", ""},
    };
    for (const auto& [url, proxy] : cases)
        EXPECT_EQ(http_internal::ProxyFor(system, url), proxy) << url;

    // http_proxy is still set here, so the empty result shows that this mode ignores the
    // environment.
    ProxyConfig none;
    none.mode = ProxyConfig::Mode::None;
    EXPECT_EQ(http_internal::ProxyFor(none, "http://blog.example.com/"), "");
    ProxyConfig manual;
    manual.mode = ProxyConfig::Mode::Manual;
    manual.kind = ProxyConfig::Kind::Socks5;
    manual.host = "socks.lan";
    manual.port = 1080;
    // The host is under .intra.example in no_proxy, yet a manual proxy still takes it. With the
    // scheme socks5h, libcurl leaves resolving the name to the proxy.
    EXPECT_EQ(http_internal::ProxyFor(manual, "http://wiki.intra.example/"), "socks5h://socks.lan:1080");
}

TEST(HostNameTest, InternationalNamesGetTheirAsciiForm) {
    // The literals are split after a hex escape because the escape takes in any hex digits that
    // follow: "\xBCc" would be read as one escape.
    const std::pair<const char*, const char*> cases[] = {
        {"b\xC3\xBC"
         "cher.example",
         "xn--bcher-kva.example"},
        {"\xD0\xBA\xD0\xBE\xD1\x82.example", "xn--j1aim.example"},
        {"Blog.Example.com", "Blog.Example.com"}, // ASCII as it is
        {"stra\xC3\x9F"
         "e.example",
         "xn--strae-oqa.example"},
    };
    for (const auto& [typed, sent] : cases) {
        const Result<std::string> ascii = HostNameToAscii(typed);
        ASSERT_TRUE(ascii) << typed << ": " << ascii.ErrorText();
        EXPECT_EQ(ascii.Value(), sent);
    }
    // A joiner out of place, and a label far too long.
    for (const std::string& bad : {std::string("a\xE2\x80\x8D"
                                               "b.example"),
                                   std::string(70, 'x') + "\xC3\xBC.example"}) {
        // The label of 70 letters and more is beyond the 63 bytes that DNS allows. The message
        // must quote the name as it was typed.
        const Result<std::string> ascii = HostNameToAscii(bad);
        EXPECT_FALSE(ascii) << bad;
        EXPECT_EQ(ascii.ErrorText(), "\"" + bad + "\" can't be written as an international host name.");
    }
}

TEST(HostNameTest, EverySpellingOfAHostHasOneCanonicalForm) {
    // The numeric rows are one address: 0x0A is 10 in hexadecimal, 012 is 10 in octal, 167772161
    // is 10 * 2^24 + 1, and in "10.1" the last part fills the three remaining bytes.
    const std::pair<const char*, const char*> cases[] = {
        {"Blog.Example.COM.", "blog.example.com"},
        {"blog.example.com", "blog.example.com"},
        {"10.0.0.1.", "10.0.0.1"},
        {"0x0A.0.0.1", "10.0.0.1"},
        {"012.0.0.1", "10.0.0.1"},
        {"167772161.", "10.0.0.1"},
        {"10.1", "10.0.0.1"},
        {"\xEF\xBC\x91\xEF\xBC\x90.0.0.1\xE3\x80\x82", "10.0.0.1"}, // full-width digits, ideographic stop
        {"B\xC3\xBC"
         "cher.Example.",
         "xn--bcher-kva.example"},
        {"[FD12::1]", "fd12::1"},
        {"1.2.3.4.5", "1.2.3.4.5"},       // no address: a name
        {"0x7f.example", "0x7f.example"}, // a name that starts like a number
        {"", ""},
    };
    for (const auto& [spelling, canonical] : cases)
        EXPECT_EQ(CanonicalHostName(spelling), canonical) << spelling;
}

TEST(HostNameTest, HostNamesHoldOnlyNameCharacters) {
    for (const char* host : {"blog.example.com", "my-blog.tumblr.com", "under_score.example", "127.0.0.1"})
        EXPECT_TRUE(IsValidHostName(host)) << host;
    // A port, path or user part does not belong to a host name, and a line break would begin a
    // header of its own. The Cyrillic name is refused because the check takes the ASCII form.
    for (const char* host : {"", "evil.com/path", "a b", "host:8080", "x\r\nHost: y", "user@host", "кот.рф"})
        EXPECT_FALSE(IsValidHostName(host)) << host;
}

} // namespace
} // namespace ql
