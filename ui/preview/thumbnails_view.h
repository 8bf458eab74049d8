#pragma once

#include "engine/post_pictures.h"
#include "ui/preview/left_out_controller.h"

#include <QListView>
#include <QTimer>

#include <vector>

namespace ql {

class ThumbnailLoader;
class ThumbnailModel;

// The pictures of the generated post as a grid of thumbnails, grouped by post (each post's
// header tile, then its pictures), drawn by a delegate: no widget per picture. Only the rows in
// view and a row's height around them are asked for, as they scroll in.
//
// Leaving out: a click or Space on a picture leaves it out (or takes it back in); a click or
// Space on a post's header, or Shift with either on any of its pictures, leaves out the whole
// post. Ctrl+Z undoes the last change. Each change emits LeftOutChanged with the new marks.
// Arrows, Home, End and the page keys move between tiles; Tab leaves the view.
class ThumbnailsView final : public QListView {
    Q_OBJECT

  public:
    // The longer side of a thumbnail, in pixels.
    static constexpr int kEdge = 128;

    // loader must outlive the view.
    explicit ThumbnailsView(ThumbnailLoader& loader, QWidget* parent = nullptr);
    ~ThumbnailsView() override;

    enum class LeftOutMarks { Keep, Reset };
    // Shows pictures (in the post's order); the marks are kept, or reset with no undo left.
    void SetPictures(std::vector<PostPicture> pictures, LeftOutMarks marks);

    const LeftOutPictures& LeftOut() const { return leftOut_.Current(); }
    // Puts back the marks of the post shown, with no signal and no step to undo: the post
    // generated for the last change did not come.
    void RestoreMarks(const LeftOutPictures& marks);
    bool Undo() { return leftOut_.Undo(); }
    ThumbnailModel& Model() { return *model_; }

  signals:
    void LeftOutChanged(const ql::LeftOutPictures& leftOut);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent* event) override;

  private:
    void Toggle(const QModelIndex& index, bool wholePost);
    void WantSoon();
    void WantShown();
    int FirstRowBelow(int y, bool tops) const;

    ThumbnailModel* model_;
    LeftOutController leftOut_;
    QTimer wantTimer_;
    Qt::KeyboardModifiers clickModifiers_;
};

} // namespace ql
