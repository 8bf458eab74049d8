// The preview below the post in the window: the pictures of a generated post arrive as
// thumbnails through the proxy and stay in the cache; a click leaves a picture out of the post
// and its count at once, Ctrl+Z brings it back; a new Generate! starts afresh; hidden, the
// preview asks for nothing.

#include "tests/http/scoped_env.h"
#include "tests/support/picture_server.h"
#include "tests/ui/main_window_fixture.h"

#include "ui/frm_main.h"
#include "ui/generation_runner.h"
#include "ui/preview/preview_pane.h"
#include "ui/preview/thumbnail_model.h"
#include "ui/preview/thumbnails_view.h"

#include "services/proxy/proxy_settings.h"
#include "services/thumbnails/thumbnail_cache.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>

#include <filesystem>

namespace ql::test {
namespace {

constexpr int kDirectLinks = 17;

std::string Url(int n) {
    return "http://pictures.example.com/png/" + std::to_string(n) + ".png";
}

// A photo post whose pictures are n, n+1...: its 1280 address and its 250 one the same picture.
TestPost PostOf(std::initializer_list<int> pictures) {
    TestPost post;
    post.url = "http://blog.example.com/post/" + std::to_string(*pictures.begin());
    for (int n : pictures)
        post.pictures.push_back(Pic(Url(n), "250", Url(n)));
    return post;
}

class MainWindowPreviewTest : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ProxyConfig proxy;
        proxy.mode = ProxyConfig::Mode::Manual;
        proxy.host = "127.0.0.1";
        proxy.port = server_.Port();
        const Result<ProxySaved> saved = SaveProxy(kHttpProxyName, proxy);
        ASSERT_TRUE(saved) << saved.ErrorText();
        backup_ = dataDir_.File("posts.xml");
        // In the file's order; the walk lists the last post first.
        WriteFile(backup_, ReadResponseXml({PostOf({1, 2}), PostOf({3})}));
    }

    void Generate() {
        window_->UseXML({}, QString::fromStdString(backup_));
        Find<QComboBox>("cboGenerationMethod")->setCurrentIndex(kDirectLinks);
        Find<QPushButton>("cmdGeneratePost")->click();
        ASSERT_SOON(!window_->IsOnline());
    }

    ThumbnailsView& View() { return *Find<ThumbnailsView>("thumbnailsView"); }
    QModelIndex Row(int row) { return View().Model().index(row); }
    bool Loaded(int row) {
        return ThumbnailModel::LoadState(Row(row).data(ThumbnailModel::StateRole).toInt()) ==
               ThumbnailModel::LoadState::Loaded;
    }
    void Click(int row) {
        QTest::mouseClick(View().viewport(), Qt::LeftButton, {}, View().visualRect(Row(row)).center());
    }
    std::string Post() const { return window_->GeneratedPostText(); }
    QString ItemCount() const { return Find<QLabel>("lblItemCount")->text(); }

    TempDir cacheDir_;
    ScopedEnv cacheHome_{"XDG_CACHE_HOME", cacheDir_.Path()};
    PictureServer server_;
    std::string backup_;
};

TEST_F(MainWindowPreviewTest, ThumbnailsArriveAndAClickLeavesAPictureOutUntilCtrlZ) {
    Open();
    Generate();
    const std::string whole = "[URL=" + Url(3) + "]" + Url(3) + "[/URL]\r\n[URL=" + Url(1) + "]" + Url(1) +
                              "[/URL]\r\n[URL=" + Url(2) + "]" + Url(2) + "[/URL]";
    ASSERT_EQ(Post(), whole);
    EXPECT_EQ(ItemCount(), "Items in post: 2");
    // Rows: the header of the post of picture 3, picture 3; the header of the other, 1 and 2.
    ASSERT_EQ(View().Model().rowCount(), 5);
    EXPECT_SOON(Loaded(1) && Loaded(3) && Loaded(4));
    EXPECT_FALSE(std::filesystem::is_empty(ThumbnailCacheFolder())) << "kept on disk";

    // A click on picture 1: the post is generated again without it, at once.
    Click(3);
    ASSERT_SOON(!window_->IsOnline() && Post().find(Url(1)) == std::string::npos);
    EXPECT_EQ(Post(), "[URL=" + Url(3) + "]" + Url(3) + "[/URL]\r\n[URL=" + Url(2) + "]" + Url(2) + "[/URL]");
    EXPECT_EQ(ItemCount(), "Items in post: 2");
    EXPECT_EQ(View().Model().rowCount(), 5) << "the picture stays in the preview, marked";
    EXPECT_TRUE(Row(3).data(ThumbnailModel::LeftOutRole).toBool());
    EXPECT_EQ(QApplication::focusWidget(), View().viewport()->parentWidget()) << "the focus stays there";

    // The whole post of picture 3 (its header): the count follows.
    Click(0);
    ASSERT_SOON(!window_->IsOnline() && Post().find(Url(3)) == std::string::npos);
    EXPECT_EQ(Post(), "[URL=" + Url(2) + "]" + Url(2) + "[/URL]");
    EXPECT_EQ(ItemCount(), "Items in post: 1");

    // Ctrl+Z brings back the last first.
    QTest::keyClick(&View(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_SOON(!window_->IsOnline() && Post().find(Url(3)) != std::string::npos);
    EXPECT_EQ(ItemCount(), "Items in post: 2");
    QTest::keyClick(&View(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_SOON(!window_->IsOnline() && Post() == whole);

    // The post as the forum shows it, rendered when its page is shown: a link to each picture.
    auto* rendered = Find<QTextBrowser>("renderedPostView");
    EXPECT_TRUE(rendered->toPlainText().isEmpty());
    Find<QTabWidget>("tabPreview")->setCurrentWidget(rendered);
    EXPECT_NE(rendered->toHtml().indexOf(QString::fromStdString("href=\"" + Url(1) + "\"")), -1);

    // A new Generate! starts afresh: nothing left out.
    Click(3);
    ASSERT_SOON(!window_->IsOnline() && Post() != whole);
    Generate();
    EXPECT_EQ(Post(), whole);
    EXPECT_FALSE(Row(3).data(ThumbnailModel::LeftOutRole).toBool());
}

TEST_F(MainWindowPreviewTest, AHiddenPreviewAsksForNothingAndStaysHiddenAtTheNextStart) {
    Open();
    QAction* showPreview = window_->findChild<QAction*>("mnuTools_6");
    ASSERT_NE(showPreview, nullptr);
    EXPECT_TRUE(showPreview->isChecked()) << "shown unless hidden";
    showPreview->trigger();
    EXPECT_FALSE(Find("tabPreview")->isVisible());
    Generate();
    EXPECT_EQ(View().Model().rowCount(), 0);
    EXPECT_EQ(server_.Requests(), 0);

    Close();
    Open();
    EXPECT_FALSE(window_->findChild<QAction*>("mnuTools_6")->isChecked());
    EXPECT_FALSE(Find("tabPreview")->isVisible());
}

// Each click or Generate! runs once; a click regenerates the post shown, not a run that did
// not finish; and a run for a click that does not finish leaves the marks of the post shown.
TEST_F(MainWindowPreviewTest, ClicksRegenerateThePostShownAndOnlyOnce) {
    int starts = 0;
    std::vector<GenerationRequest> seen;
    GenerationRunner::SetStartObserver([&](const GenerationRequest& request) {
        ++starts;
        seen.push_back(request);
    });
    struct Unobserve {
        ~Unobserve() { GenerationRunner::SetStartObserver({}); }
    } unobserve;
    Open();
    Generate();
    Click(3);
    ASSERT_SOON(!window_->IsOnline() && Post().find(Url(1)) == std::string::npos);
    EXPECT_EQ(starts, 2);
    // A new Generate! starts afresh and runs once.
    Find<QPushButton>("cmdGeneratePost")->click();
    ASSERT_SOON(!window_->IsOnline());
    EXPECT_SOON(starts == 3);
    EXPECT_EQ(starts, 3);

    // A Generate! for another search that fails (no such file) leaves the post shown: a click
    // regenerates that one.
    const std::string shown = Post();
    window_->UseXML({}, QString::fromStdString(dataDir_.File("gone.xml")));
    MessageBoxes::SetNextAnswer(MessageAnswer::Ok);
    Find<QPushButton>("cmdGeneratePost")->click();
    ASSERT_SOON(!window_->IsOnline());
    EXPECT_EQ(Post(), shown);
    Click(3);
    ASSERT_SOON(!window_->IsOnline() && starts == 5);
    EXPECT_EQ(seen.back().xmlFileName, backup_);
    EXPECT_EQ(Post().find(Url(1)), std::string::npos);
}

} // namespace
} // namespace ql::test
