// The thumbnail service: pictures arrive small and are kept on disk, the cache stays within its
// cap, at most four fetches run at once, and every failure says why in our words.

#include "tests/preview/preview_fixture.h"

#include "services/settings_store/settings_store.h"

#include <filesystem>
#include <map>

namespace ql::test {
namespace {

namespace fs = std::filesystem;

// Runs requests through loader and gathers their outcomes by ticket.
class Answers {
  public:
    explicit Answers(ThumbnailLoader& loader) : loader_(loader) {
        QObject::connect(
            &loader, &ThumbnailLoader::Finished, &context_,
            [this](ThumbnailLoader::Ticket ticket, std::shared_ptr<const ThumbnailOutcome> outcome) {
                outcomes_[ticket] = std::move(outcome);
            });
    }
    // The outcome of url at edge, once it came.
    std::shared_ptr<const ThumbnailOutcome> Get(const std::string& url, int edge = 64) {
        const ThumbnailLoader::Ticket ticket = loader_.Request(url, edge);
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcomes_.count(ticket) != 0; }, 20000)) << url;
        return outcomes_.count(ticket) ? outcomes_[ticket] : nullptr;
    }
    size_t Count() const { return outcomes_.size(); }

  private:
    ThumbnailLoader& loader_;
    QObject context_;
    std::map<ThumbnailLoader::Ticket, std::shared_ptr<const ThumbnailOutcome>> outcomes_;
};

std::vector<std::string> CacheFiles() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(ThumbnailCacheFolder(), error))
        names.push_back(entry.path().filename().string());
    return names;
}

using ThumbnailLoaderTest = PreviewTest;

TEST_F(ThumbnailLoaderTest, PicturesArriveSmallAndComeFromTheCacheNextTime) {
    {
        auto loader = MakeLoader();
        Answers answers(*loader);
        for (const char* path : {"/png/1.png", "/jpeg/2.jpg"}) {
            const auto outcome = answers.Get(PictureUrl(path));
            ASSERT_TRUE(outcome && *outcome) << path << ": " << (outcome ? outcome->ErrorText() : "");
            // 200 x 150 fitted within 64: the longer side is 64, the shape kept.
            EXPECT_EQ(outcome->Value().size(), QSize(64, 48)) << path;
        }
    }
    EXPECT_EQ(CacheFiles().size(), 2u);
    EXPECT_TRUE(ThumbnailCacheFolder().starts_with(cacheDir_.Path() + "/Fernhollow/Quiverleaf/"));
    EXPECT_EQ(fs::status(ThumbnailCacheFolder()).permissions() & fs::perms::all, fs::perms::owner_all);

    // A loader of a later run asks the server nothing for them, and gets other sizes too.
    const int before = server_.Requests();
    cache_.reset();
    auto loader = MakeLoader();
    Answers answers(*loader);
    const auto again = answers.Get(PictureUrl("/png/1.png"), 100);
    ASSERT_TRUE(again && *again) << again->ErrorText();
    EXPECT_EQ(again->Value().size(), QSize(100, 75));
    EXPECT_EQ(server_.Requests(), before);
}

TEST_F(ThumbnailLoaderTest, FailuresSayWhyInOurWords) {
    auto loader = MakeLoader();
    Answers answers(*loader);
    const struct {
        std::string url;
        std::string reason;
    } cases[] = {
        {PictureUrl("/missing"), "The server answered HTTP 404 Not Found."},
        {PictureUrl("/huge"), "The picture is larger than 20 MB."},
        {PictureUrl("/text"), "The file is not a picture this program can show."},
        {PictureUrl("/redirect-local"), "127.0.0.1"},
        {"ftp://pictures.example.com/1.png", "Only pictures at http or https addresses are shown."},
        {"file:///etc/passwd", "Only pictures at http or https addresses are shown."},
        // A backup's address on this computer or the local network is not reached.
        {"http://127.0.0.1:" + std::to_string(server_.Port()) + "/png/1.png",
         "on this computer or a private network"},
        {"http://192.168.1.20/png/1.png", "on this computer or a private network"},
        {"http://localhost/png/1.png", "on this computer or a private network"},
    };
    for (const auto& c : cases) {
        const auto outcome = answers.Get(c.url);
        ASSERT_TRUE(outcome) << c.url;
        ASSERT_FALSE(*outcome) << c.url;
        EXPECT_NE(outcome->ErrorText().find(c.reason), std::string::npos)
            << c.url << ": " << outcome->ErrorText();
        EXPECT_EQ(outcome->ErrorText().find("Go away"), std::string::npos) << c.url;
    }
    EXPECT_EQ(RequestsFor("/png/1.png"), 0)
        << "nothing went to the local addresses, not even through the proxy";
    // An answer that never comes ends at the time-out without progress.
    ThumbnailLoader::Limits limits;
    limits.fetch.timeoutMs = 1000;
    auto impatient = MakeLoader(limits);
    Answers stalled(*impatient);
    const auto stall = stalled.Get(PictureUrl("/stall"));
    ASSERT_TRUE(stall && !*stall);
    EXPECT_NE(stall->ErrorText().find("No answer within 1 second"), std::string::npos) << stall->ErrorText();

    // The redirect to this computer was never followed, and no failure was kept in the cache.
    EXPECT_EQ(RequestsFor("/png/1.png"), 0);
    EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(ThumbnailLoaderTest, AtMostFourFetchesRunAtOnce) {
    auto loader = MakeLoader();
    std::vector<ThumbnailLoader::Ticket> tickets;
    for (int k = 0; k < 6; ++k)
        tickets.push_back(loader->Request(PictureUrl("/stall?" + std::to_string(k)), 64));
    ASSERT_SOON(server_.Requests() == 4);
    EXPECT_EQ(loader->FetchesRunning(), 4);
    EXPECT_EQ(loader->FetchesWaiting(), 2);
    // A cancelled fetch gives its place to the next one, and only then.
    loader->Cancel(tickets[0]);
    ASSERT_SOON(server_.Requests() == 5);
    EXPECT_EQ(loader->FetchesRunning(), 4);
    EXPECT_EQ(loader->FetchesWaiting(), 1);
    // A request cancelled before its turn is never sent.
    loader->Cancel(tickets[5]);
    loader->Cancel(tickets[1]);
    EXPECT_SOON(loader->FetchesRunning() == 3);
    EXPECT_EQ(server_.Requests(), 5);
}

// The cap comes from the settings file, in MB.
TEST_F(ThumbnailLoaderTest, TheCapIsTheSettingsValue) {
    EXPECT_EQ(ThumbnailCacheCapFromSettings(), 200 * 1000 * 1000);
    SettingsStore store;
    ASSERT_TRUE(store.SetNumber(settings_keys::kThumbnailCacheMB, 5));
    ASSERT_TRUE(store.Sync());
    EXPECT_EQ(ThumbnailCacheCapFromSettings(), 5 * 1000 * 1000);
}

} // namespace
} // namespace ql::test
