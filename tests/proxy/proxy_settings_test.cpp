// Storing proxy configurations: what goes into the settings file, what comes back, and where
// the password is kept (here, with no keyring, in memory for the run).

#include "tests/proxy/fake_keyring.h"
#include "tests/proxy/manual_proxy.h"

#include "services/proxy/proxy_passwords.h"
#include "services/proxy/proxy_settings.h"
#include "services/settings_store/settings_store.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "tests/support/qt_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

namespace ql {

// Failures show configurations field by field (never a real password: these are test values).
void PrintTo(const ProxyConfig& config, std::ostream* out) {
    *out << "{mode " << static_cast<int>(config.mode) << ", kind " << static_cast<int>(config.kind) << ", \""
         << config.host << "\":" << config.port << ", user \"" << config.user << "\", password \""
         << config.password << "\"}";
}

namespace {

using Mode = ProxyConfig::Mode;
using namespace test;
using Kind = ProxyConfig::Kind;

// Each test gets its own empty settings folder.
class ProxySettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    }

    static ProxyConfig Loaded(const std::string& name = kHttpProxyName) {
        ProxyConfig config;
        Status status;
        EXPECT_TRUE((status = LoadProxy(name, config))) << status.ErrorText();
        return config;
    }

    // Saves config; whether only memory took the password.
    static bool Saved(const ProxyConfig& config, const std::string& name = kHttpProxyName) {
        Result<ProxySaved> saved = SaveProxy(name, config);
        EXPECT_TRUE(saved) << saved.ErrorText();
        return saved && saved.Value().keptInMemoryOnly;
    }

    // Stores raw texts under the proxy's section, as a hand-edited or damaged file would hold.
    static void StoreRaw(std::initializer_list<std::pair<const char*, const char*>> values) {
        SettingsStore store;
        Status status;
        for (const auto& [key, value] : values)
            ASSERT_TRUE((status = store.SetText(kHttpProxyName, key, value))) << status.ErrorText();
        ASSERT_TRUE((status = store.Sync())) << status.ErrorText();
    }

    static std::string SettingsFileText() {
        QFile file(QString::fromStdString(SettingsStore().FileName()));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        return file.readAll().toStdString();
    }

    QTemporaryDir dir_;
};

TEST_F(ProxySettingsTest, NothingStoredGivesTheSystemProxy) {
    EXPECT_EQ(Loaded(), ProxyConfig{});
    EXPECT_EQ(ProxyConfig{}.mode, Mode::System);
}

// Each mode comes back as saved; a password comes back in the same run but never reaches the
// settings file, and with no keyring here it is reported as kept in memory only.
TEST_F(ProxySettingsTest, EachModeComesBackAsSaved) {
    ProxyConfig none;
    none.mode = Mode::None;
    const ProxyConfig cases[] = {
        none,
        ProxyConfig{},
        Manual(Kind::Http, "proxy.example.org", 3128),
        Manual(Kind::Socks5, "10.0.0.7", 1080, "ann", "Pa55:w@rd=%&#x"),
        Manual(Kind::Http, "::1", 65535, "bob", "second secret"),
        Manual(Kind::Socks5, "socks_host-1", 1, "carl"), // a user without a password
        ProxyConfig{},                                   // back to the default over a manual one
    };
    for (const ProxyConfig& config : cases) {
        SCOPED_TRACE(::testing::PrintToString(config));
        EXPECT_EQ(Saved(config), !config.password.empty());
        EXPECT_EQ(Loaded(), config);
        if (!config.password.empty()) {
            EXPECT_EQ(SettingsFileText().find(config.password), std::string::npos) << SettingsFileText();
        }
    }
    EXPECT_TRUE(proxy_passwords::FellBackThisRun());
}

TEST_F(ProxySettingsTest, BracketedIpv6HostIsStoredWithoutBrackets) {
    Saved(Manual(Kind::Http, " [fe80::1] ", 8080));
    EXPECT_EQ(Loaded().host, "fe80::1");
}

TEST_F(ProxySettingsTest, OutOfRangeOrDamagedValuesFallBackToTheSystemProxy) {
    struct Case {
        const char* mode;
        const char* kind;
        const char* host;
        const char* port;
    };
    const Case cases[] = {
        {"3", "0", "proxy", "8080"},    {"-1", "0", "proxy", "8080"}, {"manual", "0", "proxy", "8080"},
        {"2", "2", "proxy", "8080"},    {"2", "-1", "proxy", "8080"}, {"2", "0", "", "8080"},
        {"2", "0", "bad host", "8080"}, {"2", "0", "a/b", "8080"},    {"2", "0", "proxy", "0"},
        {"2", "0", "proxy", "65536"},   {"2", "0", "proxy", "80x"},   {"2", "1", "proxy", "99999999999"},
    };
    for (const Case& c : cases) {
        StoreRaw({{"Mode", c.mode}, {"Kind", c.kind}, {"Host", c.host}, {"Port", c.port}, {"User", "ann"}});
        EXPECT_EQ(Loaded(), ProxyConfig{}) << c.mode << " " << c.kind << " \"" << c.host << "\" " << c.port;
    }
}

// Without a manual proxy the manual fields do not matter: a bad one only takes its default.
TEST_F(ProxySettingsTest, BadManualFieldsOfAnotherModeTakeTheirDefaults) {
    StoreRaw({{"Mode", "1"}, {"Kind", "7"}, {"Host", "no such host!"}, {"Port", "0"}, {"User", "ann"}});
    ProxyConfig expected;
    expected.mode = Mode::None;
    expected.user = "ann";
    EXPECT_EQ(Loaded(), expected);
}

TEST_F(ProxySettingsTest, ManualProxyWithBadHostOrPortIsRefusedAndNothingChanges) {
    const ProxyConfig good = Manual(Kind::Http, "proxy", 3128, "ann", "kept");
    Saved(good);
    const ProxyConfig bad[] = {
        Manual(Kind::Http, "", 3128),        Manual(Kind::Http, "two words", 3128),
        Manual(Kind::Http, "host:80", 3128), Manual(Kind::Http, "proxy", 0),
        Manual(Kind::Http, "proxy", 65536),
    };
    for (const ProxyConfig& config : bad) {
        Result<ProxySaved> saved = SaveProxy(kHttpProxyName, config);
        const bool keptInMemoryOnly = saved && saved.Value().keptInMemoryOnly;
        EXPECT_FALSE(saved) << config.host;
        EXPECT_FALSE(saved.ErrorText().empty());
        EXPECT_FALSE(keptInMemoryOnly);
        EXPECT_EQ(Loaded(), good) << config.host << ":" << config.port;
    }
}

// A password belongs to its user, host and port: changing them, or clearing the password,
// forgets the old one; switching to another mode keeps it for when the manual proxy returns.
TEST_F(ProxySettingsTest, PasswordFollowsItsUserHostAndPort) {
    Saved(Manual(Kind::Http, "proxy", 3128, "ann", "first"));
    const std::string annKey = std::string(kHttpProxyName) + "/ann@proxy:3128";
    EXPECT_EQ(proxy_passwords::Load(annKey).Value(), "first");

    ProxyConfig none = Manual(Kind::Http, "proxy", 3128, "ann");
    none.mode = Mode::None;
    Saved(none);
    EXPECT_EQ(proxy_passwords::Load(annKey).Value(), "first");
    Saved(Manual(Kind::Http, "proxy", 3128, "ann"));
    EXPECT_EQ(Loaded().password, "");

    Saved(Manual(Kind::Http, "proxy", 3128, "ann", "again"));
    Saved(Manual(Kind::Http, "proxy", 8000, "ann", "moved"));
    const proxy_passwords::Lookup old = proxy_passwords::Load(annKey);
    EXPECT_TRUE(old && old.Value().empty()) << old.ErrorText();
    EXPECT_EQ(Loaded().password, "moved");
}

// With the user stored but no password in memory and no keyring, loading gives up on the
// password soon, says why, and still gives the rest.
TEST_F(ProxySettingsTest, UnknownPasswordIsReportedAndTheRestStillLoads) {
    StoreRaw(
        {{"Mode", "2"}, {"Kind", "1"}, {"Host", "proxy"}, {"Port", "1080"}, {"User", "nobody-saved-me"}});
    ProxyConfig config;
    Status status;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE((status = LoadProxy(kHttpProxyName, config)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_NE(status.ErrorText().find("keyring"), std::string::npos) << status.ErrorText();
    ProxyConfig expected = Manual(Kind::Socks5, "proxy", 1080, "nobody-saved-me");
    expected.passwordUnknown = true; // so that no empty password is sent in its place
    EXPECT_EQ(config, expected);
}

// With a keyring the password goes there, not into memory, and is read back from it; a
// password whose user changes is removed from it.
TEST_F(ProxySettingsTest, WithAKeyringThePasswordGoesThereAndComesBackFromIt) {
    test::FakeKeyring keyring;
    const std::string joKey = std::string(kHttpProxyName) + "/jo@proxy:3128";
    StoreRaw({{"Mode", "2"}, {"Kind", "0"}, {"Host", "proxy"}, {"Port", "3128"}, {"User", "jo"}});
    EXPECT_EQ(Loaded().password, ""); // the keyring has none: known to be none, no error

    EXPECT_FALSE(Saved(Manual(Kind::Http, "proxy", 3128, "jo", "jo's secret")));
    EXPECT_EQ(keyring.Entry(joKey), "jo's secret");
    EXPECT_EQ(SettingsFileText().find("jo's secret"), std::string::npos);
    keyring.Put(joKey, "changed in the keyring");
    EXPECT_EQ(Loaded().password, "changed in the keyring");

    Saved(Manual(Kind::Http, "proxy", 3128, "kim", "kim's secret"));
    EXPECT_SOON(!keyring.Entry(joKey).has_value());
    EXPECT_EQ(Loaded().password, "kim's secret");
}

TEST_F(ProxySettingsTest, AKeyringThatDoesNotAnswerIsGivenUpAfterAboutThreeSeconds) {
    test::FakeKeyring keyring;
    keyring.SetAnswering(test::FakeKeyring::Answering::Never);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Saved(Manual(Kind::Http, "proxy", 3128, "lee", "lee's secret")));
    const auto waited = std::chrono::steady_clock::now() - start;
    // It waited for the keyring, then gave up by its own clock: well before the 25 s a D-Bus
    // call waits by default (a loaded machine may add seconds to the three; how soon it gives up
    // is not a test's to time).
    EXPECT_GE(waited, std::chrono::milliseconds(2500));
    EXPECT_LT(waited, std::chrono::seconds(20));
    EXPECT_EQ(Loaded().password, "lee's secret"); // from memory, without asking the keyring again
}

// The fetch loads the proxy on a thread of its own, with no event loop.
TEST_F(ProxySettingsTest, SaveAndLoadWorkFromAThreadWithoutEventLoop) {
    const ProxyConfig config = Manual(Kind::Http, "proxy", 3128, "dan", "from a thread");
    ProxyConfig loaded;
    bool saved = false;
    bool loadedOk = false;
    Status status;
    std::thread worker([&] {
        Result<ProxySaved> save = SaveProxy(kHttpProxyName, config);
        status = save.AsStatus();
        saved = save.Ok();
        loadedOk = saved && (status = LoadProxy(kHttpProxyName, loaded));
    });
    worker.join();
    EXPECT_TRUE(saved && loadedOk) << status.ErrorText();
    EXPECT_EQ(loaded, config);
}

} // namespace
} // namespace ql
