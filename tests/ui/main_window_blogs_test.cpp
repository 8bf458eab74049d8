// Whole blogs from the window: Whole blog on the API page fetches every post into a kept copy
// with the progress display, an update adds only what is new, a failure offers Retry which goes
// on where it stopped, and Tools > Kept blogs... lists the copies.
#include "tests/support/fake_tumblr_api.h"
#include "tests/ui/main_window_fixture.h"

#include "services/proxy/api_key.h"
#include "services/proxy/keyring_client.h"
#include "services/proxy/proxy_settings.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace ql::test {
namespace {

// count photo posts made of a real backup's (API v1) or response's (API v2), newest first: ids
// down from firstId, a minute apart.
std::vector<FakePost> PhotoPosts(size_t count, uint64_t firstId, int64_t firstTime, bool v2 = false) {
    // Only photo posts are taken from the sample, and it must hold at least one: the remainder
    // below divides by their number.
    std::vector<FakePost> samples;
    const std::string data = QUIVERLEAF_TEST_DATA;
    for (FakePost& post : v2 ? ReadV2Sample(data + "/v2/peacecorps-2016-response.json").posts
                             : ReadV1Sample(data + "/real/blog-d-photos.xml").posts)
        if (post.type == "photo")
            samples.push_back(std::move(post));
    std::vector<FakePost> posts;
    // The samples are used in turn as often as needed, each copy with its own id and time. For 120
    // posts from id 900000 and time 1700000000, the last has id 899881 and time 1699992860 (119 *
    // 60 seconds earlier).
    for (size_t k = 0; k < count; ++k)
        posts.push_back(
            Redated(samples[k % samples.size()], firstId - k, firstTime - static_cast<int64_t>(k) * 60));
    return posts;
}

// The window fetches through a manual proxy: the fake Tumblr on the loopback address takes the
// requests for blog.example.com.
class MainWindowBlogsTest : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Stands in for the keyring, so that no test depends on the one of the desktop. It reads
        // storedKey_ at each request, so a test can enter a key while the window is open. An empty
        // storedKey_ is answered as no entry, as is any other request.
        keyring::SetBackendForTesting([this](const keyring::Request& request, keyring::Answer answer) {
            if (request.operation == keyring::Operation::Read && request.key == api_key::kKeyringEntry)
                answer(storedKey_.empty() ? keyring::Reply(std::optional<std::string>())
                                          : keyring::Reply(std::optional<std::string>(storedKey_)));
            else
                answer(keyring::Reply(std::optional<std::string>()));
        });
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        // The backend holds a pointer to this fixture, so it must not outlive it. It is removed
        // after the base class has cleaned up, in case that still asks the keyring.
        keyring::SetBackendForTesting(nullptr);
    }

    void Serve(std::vector<FakePost> posts) {
        // The tests call Serve before Open, so the proxy is in the settings when the window comes
        // up.
        fake_ = std::make_unique<FakeTumblrApi>("blog.example.com", std::move(posts));
        ProxyConfig proxy;
        proxy.mode = ProxyConfig::Mode::Manual;
        proxy.host = "127.0.0.1";
        proxy.port = fake_->Port();
        Result<ProxySaved> saved = SaveProxy(kHttpProxyName, proxy);
        ASSERT_TRUE(saved) << saved.ErrorText();
    }

    // Whole blog for blog.example.com by the API given, its message answered; waits until the
    // window is idle again.
    void GetWholeBlog(int api) {
        // The answer is queued before the click, as the message may show while the wait below
        // runs. The window must already be open.
        MessageBoxes::SetNextAnswer(MessageAnswer::Ok);
        Find<QLineEdit>("txtHostName")->setText("blog.example.com");
        // Index 0 gives the copy marked v1, index 1 the one marked v2.
        Find<QComboBox>("cboBlogApi")->setCurrentIndex(api);
        Find<QPushButton>("cmdGetBlog")->click();
        ASSERT_SOON(!window_->IsOnline());
    }

    std::string CopyBackup(const char* api, const char* file) const {
        // For v1 and posts.xml this is Blogs/blog.example.com (v1)/posts.xml in the data folder.
        return dataDir_.File(std::string("Blogs/blog.example.com (") + api + ")/" + file);
    }

    QStringList ShownTexts() const {
        QStringList texts;
        // Tests compare the whole list, so an unexpected extra message fails them too.
        for (const Message& message : MessageBoxes::ShownMessages())
            texts << QString::fromStdString(message.text);
        return texts;
    }

    // The API key the keyring backend gives out; empty for none.
    std::string storedKey_;
    std::unique_ptr<FakeTumblrApi> fake_;
};

TEST_F(MainWindowBlogsTest, AWholeBlogIsKeptBecomesCurrentAndAnUpdateAddsOnlyTheNewPosts) {
    Serve(PhotoPosts(120, 900000, 1700000000));
    // The preview's pictures would come through the same proxy, the fake, and count as calls.
    StoreNumber("", "Show Preview", 0);
    frmMain& window = Open();
    Find<QLineEdit>("txtHostName")->setText("blog.example.com");
    MessageBoxes::SetNextAnswer(MessageAnswer::Ok);
    // Clicked here and not through GetWholeBlog, which returns only when the window is idle: the
    // progress display has to be checked while the fetch runs.
    Find<QPushButton>("cmdGetBlog")->click();
    ASSERT_TRUE(window.IsOnline());
    EXPECT_TRUE(Find("pnlProgress")->isVisible());
    EXPECT_TRUE(Find<QLabel>("lblStatus")->text().startsWith("Fetching the whole blog...\n"));
    ASSERT_SOON(!window.IsOnline());
    EXPECT_FALSE(Find("pnlProgress")->isVisible());
    // 120 posts take pages of 50, 50 and 20.
    EXPECT_EQ(fake_->Calls(), 3) << "pages of 50";
    EXPECT_EQ(ShownTexts(), QStringList{"The copy of blog.example.com now holds 120 posts."});
    // The copy is now the current file, so Generate below works on it without a file being loaded.
    EXPECT_EQ(window.XMLFileName().toStdString(), CopyBackup("v1", "posts.xml"));

    // It generates what the same posts give as one file.
    Find<QPushButton>("cmdGeneratePost")->click();
    ASSERT_SOON(!window.IsOnline());
    const QString fromCopy = Find<QPlainTextEdit>("txtGeneratedPost")->toPlainText();
    const std::string oneFile = dataDir_.File("one-file.xml");
    WriteFile(oneFile, fake_->WholeV1());
    FileDialogs::SetNextFileName(QString::fromStdString(oneFile));
    Find<QPushButton>("cmdLoadXMLFile")->click();
    Find<QPushButton>("cmdGeneratePost")->click();
    ASSERT_SOON(!window.IsOnline());
    // Without this check, two empty results would pass as equal.
    EXPECT_FALSE(fromCopy.isEmpty());
    EXPECT_EQ(Find<QPlainTextEdit>("txtGeneratedPost")->toPlainText(), fromCopy);

    MessageBoxes::ClearShownMessages();
    // The new posts have higher ids and later times than the 120 already kept, so they come first.
    fake_->AddNewest(PhotoPosts(5, 990000, 1800000000));
    const int32_t before = fake_->Calls();
    GetWholeBlog(0);
    EXPECT_EQ(ShownTexts(), QStringList{"The copy of blog.example.com now holds 125 posts (5 new)."});
    // Calls counts from the start of the test, hence the difference. Fetching all 125 posts again
    // would take three calls.
    EXPECT_LE(fake_->Calls() - before, 2);
}

TEST_F(MainWindowBlogsTest, AFailureOffersRetryWhichGoesOnWhereItStopped) {
    Serve(PhotoPosts(120, 900000, 1700000000));
    Open();
    // The first page arrives and the second is cut off.
    fake_->CutAtCall(2);
    // Retry answers the failure, Ok the message at the end.
    MessageBoxes::SetNextAnswers({MessageAnswer::Retry, MessageAnswer::Ok});
    Find<QLineEdit>("txtHostName")->setText("blog.example.com");
    Find<QPushButton>("cmdGetBlog")->click();
    // The wait asks for both messages, so it can't end in between, after the failure and before
    // the retry is done.
    ASSERT_SOON(MessageBoxes::ShownMessages().size() == 2 && !window_->IsOnline());
    const QList<Message> shown = MessageBoxes::ShownMessages();
    EXPECT_TRUE(QString::fromStdString(shown[0].text).startsWith("Can't get the whole blog."))
        << shown[0].text;
    EXPECT_EQ(shown[1].text, "The copy of blog.example.com now holds 120 posts.");
    // Page one, page two cut off, page two again, page three.
    EXPECT_EQ(fake_->Calls(), 4) << "the page cut off is asked again, the first is not";
}

TEST_F(MainWindowBlogsTest, EscDuringARateLimitsWaitStopsSilentlyAndKeptBlogsListsTheUnfinishedCopy) {
    Serve(PhotoPosts(120, 900000, 1700000000));
    frmMain& window = Open();
    // The limit is met at the second call, so the first page is already in the copy when the
    // waiting begins.
    fake_->HourlyLimitAtCall(2, 3600);
    Find<QLineEdit>("txtHostName")->setText("blog.example.com");
    Find<QPushButton>("cmdGetBlog")->click();
    auto* status = Find<QLabel>("lblStatus");
    ASSERT_SOON(status->text().startsWith("Waiting "));
    EXPECT_TRUE(status->text().contains("for Tumblr's hourly limit")) << status->text().toStdString();
    // The key goes to the widget with the focus, as a real key press would, or to the window when
    // none has it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
    ASSERT_SOON(!window.IsOnline());
    // No answer was queued either: the user's own stop needs no message.
    EXPECT_TRUE(MessageBoxes::ShownMessages().isEmpty());

    Find<QAction>("mnuTools_5")->trigger();
    QTreeWidget* list = nullptr;
    // The list is looked up again and again until it exists.
    ASSERT_SOON((list = window.findChild<QTreeWidget*>("lstKeptBlogs")) != nullptr);
    // Must stop the test on failure, since topLevelItem(0) is null for an empty list.
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "blog.example.com");
    EXPECT_TRUE(list->topLevelItem(0)->text(4).startsWith("unfinished"));
    // Update goes on with the fetch.
    MessageBoxes::SetNextAnswer(MessageAnswer::Ok);
    window.findChild<QPushButton*>("cmdUpdateBlog")->click();
    // Idle alone could be true before the update has begun, so the wait also asks for the closing
    // message.
    ASSERT_SOON(!window.IsOnline() && !MessageBoxes::ShownMessages().isEmpty());
    EXPECT_EQ(MessageBoxes::ShownMessages().back().text, "The copy of blog.example.com now holds 120 posts.");
}

TEST_F(MainWindowBlogsTest, ApiV2TakesTheStoredKeyAndSaysWhereToEnterOne) {
    Serve(PhotoPosts(30, 900000, 1700000000, true));
    // The window must find the fake's address in the settings in place of the real API's.
    StoreText(kMainSection, "API v2 Address", fake_->V2Address());
    Open();
    GetWholeBlog(1);
    // GetWholeBlog waits for idle only, which says nothing about the message when no fetch starts
    // for want of a key.
    ASSERT_SOON(MessageBoxes::ShownMessages().size() == 1);
    EXPECT_TRUE(QString::fromStdString(MessageBoxes::ShownMessages()[0].text).contains("Tools > API key..."));
    // A missing key is noticed before anything is sent.
    EXPECT_EQ(fake_->Calls(), 0);

    MessageBoxes::ClearShownMessages();
    // The same window takes the key at the next try, without being opened again.
    storedKey_ = fake_->Key();
    GetWholeBlog(1);
    ASSERT_EQ(MessageBoxes::ShownMessages().size(), 1);
    EXPECT_EQ(MessageBoxes::ShownMessages()[0].text, "The copy of blog.example.com now holds 30 posts.");
    // The v2 copy has a folder of its own and is kept as JSON, not as XML.
    EXPECT_TRUE(std::filesystem::exists(CopyBackup("v2", "posts.json")));
}

} // namespace
} // namespace ql::test
