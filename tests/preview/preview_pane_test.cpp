// The pane of the two previews: the rendered page draws the post when it is shown, and of a
// long post only its beginning, cut where no markup breaks.

#include "tests/preview/preview_fixture.h"

#include "ui/preview/preview_pane.h"
#include "ui/preview/rendered_post_view.h"

#include "engine/generation_settings.h"

#include <QTest>

namespace ql::test {
namespace {

class PreviewPaneTest : public PreviewTest {};

TEST_F(PreviewPaneTest, ALongPostIsRenderedUpToAWholePicture) {
    PreviewPane pane;
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    auto& rendered = *pane.findChild<RenderedPostView*>("renderedPostView");

    // A gallery of one line in HTML markup, longer than what is drawn: each picture's tag holds
    // blanks of its own, where a cut would break it.
    const std::string picture = "<A HREF=\"http://b/p\"><IMG SRC=\"http://m/a.jpg\" ALT=\"a b\"></A> ";
    std::string post;
    while (post.size() <= PreviewPane::kRenderedBytes + picture.size())
        post += picture;
    pane.ShowPost(post, post_format::HtmlMarkup);
    EXPECT_TRUE(rendered.toPlainText().isEmpty()) << "drawn only once its page is shown";
    pane.setCurrentWidget(&rendered);
    const QString html = rendered.toHtml();
    EXPECT_FALSE(html.contains("&lt;")) << "no markup cut into text";
    const qsizetype pictures = html.count("<img");
    EXPECT_EQ(pictures, qsizetype(PreviewPane::kRenderedBytes / picture.size()));
}

} // namespace
} // namespace ql::test
