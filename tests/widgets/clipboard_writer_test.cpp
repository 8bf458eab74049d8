// The clipboard: text alone, or text beside its HTML form, read back as another program would.

#include "ui/widgets/clipboard_writer.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace ql {
namespace {

TEST(ClipboardWriterTest, TextAloneOrWithItsHtmlFormReplacesWhatWasThere) {
    const QString post = "[url=http://a.example/1][img]http://a.example/1.jpg[/img][/url]\r\nМосква & co";
    Status status;
    ASSERT_TRUE((status = PutTextAndHtmlOnClipboard(post, "<HTML><BODY>", "</BODY></HTML>")))
        << status.ErrorText();
    const QMimeData* held = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->text(), post);
    EXPECT_EQ(held->html(), "<HTML><BODY>" + post + "</BODY></HTML>");

    // Text alone leaves no HTML of an earlier copy behind.
    ASSERT_TRUE((status = PutTextOnClipboard("second"))) << status.ErrorText();
    held = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->text(), "second");
    EXPECT_FALSE(held->hasHtml());

    // An empty post is still put there (Copy before any generation).
    ASSERT_TRUE((status = PutTextOnClipboard(""))) << status.ErrorText();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
}

} // namespace
} // namespace ql
