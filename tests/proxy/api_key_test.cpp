// Storing the Tumblr API v2 key: in the keyring under its own entry, in this run's memory where no
// keyring takes it, never on disk; and which keys are taken at all.

#include "tests/proxy/fake_keyring.h"

#include "services/proxy/api_key.h"

#include "tests/support/qt_wait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ql {
namespace {

using test::FakeKeyring;

// Whether any file below folder holds text.
bool AnyFileHolds(const std::string& folder, const std::string& text) {
    std::error_code error;
    for (auto entry = std::filesystem::recursive_directory_iterator(folder, error);
         !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
        if (!entry->is_regular_file())
            continue;
        std::ifstream file(entry->path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (bytes.find(text) != std::string::npos)
            return true;
    }
    return false;
}

TEST(ApiKeyTest, TheKeyringHoldsTheKeyUnderItsOwnEntryAndAnEmptyKeyRemovesIt) {
    FakeKeyring keyring;
    EXPECT_FALSE(api_key::Save("first-key"));
    EXPECT_EQ(keyring.Entry("Tumblr API v2 key"), "first-key");
    EXPECT_EQ(api_key::Load().Value(), "first-key");
    // Read from the keyring each time, not kept from the save.
    keyring.Put("Tumblr API v2 key", "changed-elsewhere");
    EXPECT_EQ(api_key::Load().Value(), "changed-elsewhere");

    EXPECT_FALSE(api_key::Save(""));
    EXPECT_SOON(!keyring.Entry("Tumblr API v2 key").has_value());
    EXPECT_EQ(api_key::Load().Value(), "");
}

// The tests see no session bus: no keyring answers.
TEST(ApiKeyTest, WithoutAKeyringTheKeyLastsForThisRunInMemoryOnly) {
    const std::string key = "key-in-memory-7f3a9c";
    EXPECT_TRUE(api_key::Save(key));
    EXPECT_TRUE(api_key::FellBackThisRun());
    EXPECT_EQ(api_key::Load().Value(), key);
    for (const char* folder : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        if (const char* path = std::getenv(folder))
            EXPECT_FALSE(AnyFileHolds(path, key)) << folder;

    {
        // A keyring that takes the key again: memory lets it go.
        FakeKeyring keyring;
        EXPECT_FALSE(api_key::Save("key-in-keyring"));
        EXPECT_EQ(keyring.Entry("Tumblr API v2 key"), "key-in-keyring");
    }
    // Memory holds nothing now, and no keyring answers: the key is not known.
    const api_key::Lookup unknown = api_key::Load();
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.ErrorText().rfind("No keyring answered (", 0), 0u) << unknown.ErrorText();
    EXPECT_TRUE(unknown.ErrorText().ends_with("): the API key is not known.")) << unknown.ErrorText();
}

TEST(ApiKeyTest, OnlyPlausibleKeysAreTaken) {
    const std::string cyrillic200 = [] {
        std::string text;
        for (int k = 0; k < 200; ++k)
            text += "к";
        return text;
    }();
    const std::vector<std::string> taken = {"aB3xQ9mN2pL5vR8tY1wK4zC7hJ0fD6gS3eU9iO2nM5bV8cX1aZ",
                                            std::string(200, 'k'), cyrillic200, "key with inner blanks"};
    for (const std::string& key : taken)
        EXPECT_TRUE(api_key::CheckPlausible(key)) << key;

    const std::vector<std::pair<std::string, std::string>> refused = {
        {"", "The key is empty."},
        {"  \t ", "The key is empty."},
        {"ab\tcd", "The key holds control characters."},
        {std::string("ab\0cd", 5), "The key holds control characters."},
        {"ab\x7f", "The key holds control characters."},
        {"ab\xC2\x85", "The key holds control characters."},
        {std::string(201, 'k'), "The key is longer than 200 characters."},
        {cyrillic200 + "к", "The key is longer than 200 characters."},
    };
    for (const auto& [key, reason] : refused) {
        const Status checked = api_key::CheckPlausible(key);
        EXPECT_FALSE(checked) << key;
        EXPECT_EQ(checked.ErrorText(), reason) << key;
    }
}

} // namespace
} // namespace ql
