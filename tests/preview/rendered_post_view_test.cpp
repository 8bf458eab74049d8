// The rendered view: pictures come from the thumbnail loader and nothing else is loaded, and a
// link opens the system browser only for http and https.

#include "tests/preview/preview_fixture.h"

#include "engine/generation_settings.h"
#include "ui/preview/rendered_post_view.h"
#include "ui/widgets/read_me.h"

#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

namespace ql::test {
namespace {

class RenderedPostViewTest : public PreviewTest {
  protected:
    void SetUp() override {
        PreviewTest::SetUp();
        SetDocumentOpener([this](const QUrl& url) {
            opened_ << url;
            return true;
        });
        loader_ = MakeLoader();
        view_ = std::make_unique<RenderedPostView>(*loader_);
        view_->resize(500, 400);
        view_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
    }
    void TearDown() override {
        view_.reset();
        SetDocumentOpener(nullptr);
    }

    QImage Resource(const QString& url) const {
        return view_->document()->resource(QTextDocument::ImageResource, QUrl(url)).value<QImage>();
    }

    QList<QUrl> opened_;
    std::unique_ptr<ThumbnailLoader> loader_;
    std::unique_ptr<RenderedPostView> view_;
};

TEST_F(RenderedPostViewTest, PicturesComeFromTheLoaderAndNothingElseIsRead) {
    const std::string picture = PictureUrl("/png/3.png");
    view_->ShowPost("[URL=http://blog.example.com/post/1][IMG]" + picture + "[/IMG][/URL]\r\n[b]Bold[/b]",
                    post_format::BBCode);
    EXPECT_EQ(view_->objectName(), "renderedPostView");
    EXPECT_TRUE(view_->toPlainText().contains("Bold"));
    EXPECT_SOON(Resource(QString::fromStdString(picture)).width() == 200); // 200 x 150 fits within 320
    EXPECT_EQ(RequestsFor("/png/3.png"), 1);
    EXPECT_EQ(view_->PicturesAsked(), 1);

    // An HTML post's own picture of a local file, its style sheets and other schemes are never
    // read, though the files are there.
    const std::string localPicture = cacheDir_.File("local.png");
    WriteFile(localPicture, PictureServer::PngBytes(7));
    const std::string localSheet = cacheDir_.File("sheet.css");
    WriteFile(localSheet, "p { color: red }");
    const int before = server_.Requests();
    view_->ShowPost("<html><head><link rel=\"stylesheet\" href=\"file://" + localSheet +
                        "\"></head><body><img src=\"file://" + localPicture + "\"><img src=\"" +
                        localPicture + "\"><p>text</p></body></html>",
                    post_format::HtmlMarkup);
    EXPECT_TRUE(view_->toPlainText().contains("text"));
    for (const std::string& name : {"file://" + localPicture, localPicture})
        EXPECT_LE(Resource(QString::fromStdString(name)).width(), 1) << name;
    EXPECT_TRUE(view_->document()
                    ->resource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(localSheet.c_str()))
                    .toString()
                    .isEmpty());
    EXPECT_EQ(view_->PicturesAsked(), 0);
    EXPECT_EQ(server_.Requests(), before);
}

TEST_F(RenderedPostViewTest, OnlyThePicturesInViewAreAsked) {
    std::string post;
    for (int k = 0; k < 100; ++k)
        post += "[IMG]" + PictureUrl("/png/" + std::to_string(k) + ".png") + "[/IMG]\r\n";
    view_->ShowPost(post, post_format::BBCode);
    EXPECT_SOON(Resource(QString::fromStdString(PictureUrl("/png/0.png"))).width() == 200);
    EXPECT_LT(view_->PicturesAsked(), 10);
    EXPECT_EQ(RequestsFor("/png/99.png"), 0);

    view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->maximum());
    EXPECT_SOON(RequestsFor("/png/99.png") == 1);
    EXPECT_EQ(RequestsFor("/png/50.png"), 0);
}

TEST_F(RenderedPostViewTest, AFailedPictureShowsItsReasonInItsPlace) {
    view_->ShowPost("<img src=\"" + PictureUrl("/missing") + "\" border=\"0\">", post_format::LiveJournal);
    const QString url = QString::fromStdString(PictureUrl("/missing"));
    EXPECT_SOON_EQ(view_->FailureOf(url), QString("The server answered HTTP 404 Not Found."));
    // Its place keeps the stand-in's size, with the reason drawn in it.
    EXPECT_EQ(Resource(url).size(), QSize(160, 120));
}

TEST_F(RenderedPostViewTest, OnlyWebLinksOpenAndOnlyInTheBrowser) {
    view_->ShowPost("[URL=http://blog.example.com/post/1]post[/URL]", post_format::BBCode);
    QSignalSpy notOpened(view_.get(), &RenderedPostView::LinkNotOpened);
    for (const char* url :
         {"http://blog.example.com/post/1", "https://blog.example.com/x", "file:///etc/passwd",
          "javascript:alert(1)", "mailto:a@example.com", "ql-internal:x"})
        emit view_->anchorClicked(QUrl(url));
    EXPECT_EQ(opened_,
              (QList<QUrl>{QUrl("http://blog.example.com/post/1"), QUrl("https://blog.example.com/x")}));
    EXPECT_TRUE(notOpened.isEmpty());
    // The view stays on the post: no link was followed inside it.
    EXPECT_TRUE(view_->source().isEmpty());
    EXPECT_EQ(view_->toPlainText(), "post");
}

TEST_F(RenderedPostViewTest, MarkdownIsShownWithoutItsRawHtml) {
    view_->ShowPost("**bold** <b>raw</b> [link](http://blog.example.com/) [x](javascript:alert(1))",
                    post_format::Markdown);
    EXPECT_TRUE(view_->toHtml().contains("href=\"http://blog.example.com/\""));
    // The raw HTML's tags are left out, neither shown nor read as markup.
    EXPECT_TRUE(view_->toPlainText().startsWith("bold raw")) << view_->toPlainText().toStdString();
    EXPECT_FALSE(view_->toPlainText().contains("<b>"));
    EXPECT_FALSE(view_->toHtml().contains("javascript")) << "an unsafe address is made empty";
}

// A Markdown gallery's linked pictures (without alt texts, as the methods write them) arrive in
// their places inside their links, as BB code's do.
TEST_F(RenderedPostViewTest, MarkdownPicturesArrive) {
    const std::string picture = PictureUrl("/png/7.png");
    view_->ShowPost("[![](" + picture + ")](http://blog.example.com/1) [![](" + PictureUrl("/png/8.png") +
                        ")](http://blog.example.com/2) ",
                    post_format::Markdown);
    EXPECT_TRUE(view_->toHtml().contains("href=\"http://blog.example.com/1\""))
        << view_->toHtml().toStdString();
    EXPECT_SOON(Resource(QString::fromStdString(picture)).width() == 200);
}

} // namespace
} // namespace ql::test
