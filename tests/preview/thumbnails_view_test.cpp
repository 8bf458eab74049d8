// The thumbnails view: only what scrolls into view is fetched, a failure shows its place and its
// reason, and clicks, Space and Ctrl+Z leave pictures and posts out and bring them back.

#include "tests/preview/preview_fixture.h"

#include "ui/preview/thumbnail_model.h"
#include "ui/preview/thumbnails_view.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextDocumentFragment>

namespace ql::test {
namespace {

// posts posts of perPost pictures each; picture k of the whole list at /png/k.png, unless
// a path is given for it.
std::vector<PostPicture> Pictures(int posts, int perPost, std::map<int, std::string> paths = {}) {
    std::vector<PostPicture> pictures;
    for (int post = 0; post < posts; ++post)
        for (int place = 0; place < perPost; ++place) {
            const int k = post * perPost + place;
            PostPicture picture;
            picture.post = uint32_t(post);
            picture.picture = place;
            picture.postId = std::to_string(1000 + post);
            picture.thumbnailUrl =
                PictureUrl(paths.count(k) ? paths[k] : "/png/" + std::to_string(k) + ".png");
            picture.pictureUrl = picture.thumbnailUrl;
            picture.captionLine = "Caption of post " + std::to_string(post);
            picture.tags = {"autumn", "tag" + std::to_string(post)};
            pictures.push_back(std::move(picture));
        }
    return pictures;
}

class ThumbnailsViewTest : public PreviewTest {
  protected:
    void SetUp() override {
        PreviewTest::SetUp();
        loader_ = MakeLoader();
        view_ = std::make_unique<ThumbnailsView>(*loader_);
        view_->resize(4 * 136 + 30, 3 * 136);
        view_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
    }
    void TearDown() override { view_.reset(); }

    using State = ThumbnailModel::LoadState;
    State StateOf(int row) const {
        return State(view_->Model().index(row).data(ThumbnailModel::StateRole).toInt());
    }
    QModelIndex Row(int row) const { return view_->Model().index(row); }
    void Click(int row, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(view_->viewport(), Qt::LeftButton, modifiers, view_->visualRect(Row(row)).center());
    }

    std::unique_ptr<ThumbnailLoader> loader_;
    std::unique_ptr<ThumbnailsView> view_;
};

TEST_F(ThumbnailsViewTest, OnlyWhatScrollsIntoViewIsFetched) {
    // 100 posts of 3: 400 rows with the headers, 4 a line, 3 lines in view.
    view_->SetPictures(Pictures(100, 3), ThumbnailsView::LeftOutMarks::Reset);
    ASSERT_EQ(view_->Model().rowCount(), 400);
    EXPECT_EQ(view_->objectName(), "thumbnailsView");
    // Rows 1-3 are post 0's pictures, in view at the top: they arrive.
    EXPECT_SOON(StateOf(1) == State::Loaded && StateOf(2) == State::Loaded && StateOf(3) == State::Loaded);
    const QImage first = Row(1).data(ThumbnailModel::ImageRole).value<QImage>();
    EXPECT_EQ(first.width(), ThumbnailsView::kEdge);
    EXPECT_SOON(StateOf(5) == State::Loaded && StateOf(6) == State::Loaded && StateOf(7) == State::Loaded);
    // What was asked for is the part in view and a line of tiles around it, never the rest.
    const int asked = server_.Requests();
    EXPECT_GE(asked, 6);
    EXPECT_LT(asked, 40);
    EXPECT_EQ(RequestsFor("/png/299.png"), 0);
    EXPECT_EQ(StateOf(399), State::NotAsked);

    view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->maximum());
    EXPECT_SOON(StateOf(399) == State::Loaded);
    EXPECT_EQ(RequestsFor("/png/299.png"), 1);
    EXPECT_EQ(RequestsFor("/png/150.png"), 0); // the middle was never in view
}

TEST_F(ThumbnailsViewTest, APictureThatFailsShowsItsPlaceAndTheReason) {
    view_->SetPictures(Pictures(1, 3, {{1, "/missing"}}), ThumbnailsView::LeftOutMarks::Reset);
    EXPECT_SOON(StateOf(2) == State::Failed);
    EXPECT_EQ(Row(2).data(ThumbnailModel::FailureRole).toString(), "The server answered HTTP 404 Not Found.");
    EXPECT_TRUE(Row(2).data(Qt::ToolTipRole).toString().contains("404"));
    EXPECT_SOON(StateOf(1) == State::Loaded && StateOf(3) == State::Loaded);
    // The hover text is the caption's first line and the tags, as plain text.
    const QString tip = Row(1).data(Qt::ToolTipRole).toString();
    EXPECT_EQ(QTextDocumentFragment::fromHtml(tip).toPlainText(), "Caption of post 0\n#autumn #tag0");
}

// A caption or tag that looks like HTML shows as its text: a tooltip would read it as rich text,
// which loads the pictures it names, local files too.
TEST_F(ThumbnailsViewTest, HoverTextsAreNeverReadAsMarkup) {
    std::vector<PostPicture> pictures = Pictures(1, 1);
    pictures[0].captionLine = "<img src=\"/etc/hostname\"> <b>bold</b>";
    pictures[0].tags = {"<i>tag</i>"};
    view_->SetPictures(pictures, ThumbnailsView::LeftOutMarks::Reset);
    const QString tip = Row(1).data(Qt::ToolTipRole).toString();
    EXPECT_FALSE(tip.contains("<img")) << tip.toStdString();
    EXPECT_EQ(QTextDocumentFragment::fromHtml(tip).toPlainText(),
              "<img src=\"/etc/hostname\"> <b>bold</b>\n#<i>tag</i>");
}

TEST_F(ThumbnailsViewTest, ClicksSpaceAndUndoLeaveOutAndBringBack) {
    view_->SetPictures(Pictures(2, 3), ThumbnailsView::LeftOutMarks::Reset);
    // Rows: 0 header of post 0, 1-3 its pictures, 4 header of post 1, 5-7 its pictures.
    QSignalSpy changed(view_.get(), &ThumbnailsView::LeftOutChanged);
    const auto last = [&] { return changed.last().at(0).value<LeftOutPictures>(); };
    using Pictures = std::set<std::pair<uint32_t, int32_t>>;
    using Posts = std::set<uint32_t>;

    Click(2);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(last().pictures, (Pictures{{0, 1}}));
    EXPECT_TRUE(Row(2).data(ThumbnailModel::LeftOutRole).toBool());

    // Space on the focused header: its whole post.
    view_->setFocus();
    view_->setCurrentIndex(Row(4));
    QTest::keyClick(view_.get(), Qt::Key_Space);
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(last().posts, (Posts{1}));
    EXPECT_TRUE(Row(6).data(ThumbnailModel::LeftOutRole).toBool());

    // Shift+click on a picture: its whole post; Space on a picture: that picture.
    Click(3, Qt::ShiftModifier);
    EXPECT_EQ(last().posts, (Posts{0, 1}));
    view_->setCurrentIndex(Row(1));
    QTest::keyClick(view_.get(), Qt::Key_Space);
    EXPECT_EQ(last().pictures, (Pictures{{0, 0}, {0, 1}}));
    ASSERT_EQ(changed.size(), 4);

    // Ctrl+Z takes back the last change first, down to nothing left out.
    const auto marks = [](Pictures pictures, Posts posts) {
        LeftOutPictures leftOut;
        leftOut.pictures = std::move(pictures);
        leftOut.posts = std::move(posts);
        return leftOut;
    };
    const Pictures one{{0, 1}};
    for (const LeftOutPictures& expected :
         {marks(one, Posts{0, 1}), marks(one, Posts{1}), marks(one, Posts{}), marks({}, {})}) {
        QTest::keyClick(view_.get(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(last().pictures, expected.pictures);
        EXPECT_EQ(last().posts, expected.posts);
    }
    EXPECT_EQ(changed.size(), 8);
    QTest::keyClick(view_.get(), Qt::Key_Z, Qt::ControlModifier); // nothing more to undo
    EXPECT_EQ(changed.size(), 8);
    EXPECT_FALSE(Row(2).data(ThumbnailModel::LeftOutRole).toBool());
}

TEST_F(ThumbnailsViewTest, NewPicturesResetTheMarksOnlyWhenAsked) {
    view_->SetPictures(Pictures(2, 2), ThumbnailsView::LeftOutMarks::Reset);
    Click(0); // post 0's header
    ASSERT_EQ(view_->LeftOut().posts, (std::set<uint32_t>{0}));
    QSignalSpy changed(view_.get(), &ThumbnailsView::LeftOutChanged);

    view_->SetPictures(Pictures(3, 2), ThumbnailsView::LeftOutMarks::Keep);
    EXPECT_EQ(view_->LeftOut().posts, (std::set<uint32_t>{0}));
    EXPECT_TRUE(Row(1).data(ThumbnailModel::LeftOutRole).toBool());
    EXPECT_TRUE(changed.isEmpty());

    // New pictures are no change of the user's: nothing to generate again for.
    view_->SetPictures(Pictures(3, 2), ThumbnailsView::LeftOutMarks::Reset);
    EXPECT_TRUE(view_->LeftOut().Empty());
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_FALSE(Row(1).data(ThumbnailModel::LeftOutRole).toBool());
    EXPECT_FALSE(view_->Undo()); // a reset leaves nothing to undo
}

} // namespace
} // namespace ql::test
