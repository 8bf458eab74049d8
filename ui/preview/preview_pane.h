#pragma once

#include "engine/post_pictures.h"

#include <QTabWidget>

#include <cstdint>
#include <string>
#include <vector>

namespace ql {

class RenderedPostView;
class ThumbnailLoader;
class ThumbnailsView;

// The preview beside the generated post, in two pages: the thumbnails of the post's pictures,
// which the user leaves out with a click, and the post as the forum shows it. It owns the
// thumbnail loader that both pages share.
class PreviewPane final : public QTabWidget {
    Q_OBJECT

  public:
    explicit PreviewPane(QWidget* parent = nullptr);
    ~PreviewPane() override;

    // The pictures of a new generation; the marks start afresh.
    void ShowPictures(std::vector<PostPicture> pictures);
    // The post text shown (and copied), written in postFormat, on the rendered page. It is
    // rendered when that page is shown, and only its beginning (kRenderedBytes, cut after a line,
    // or on a gallery of one line after a picture's markup): a post of millions of pictures
    // would hold the window up for long.
    void ShowPost(const std::string& post, int32_t postFormat);
    static constexpr size_t kRenderedBytes = 256 * 1024;
    // Nothing to show: no post yet, or the post's pictures were not listed.
    void Clear();

    // The marks as they are.
    const LeftOutPictures& LeftOut() const;
    // The post generated for the marks is shown: they are those a failed run goes back to.
    void MarksShown(const LeftOutPictures& marks) { shownMarks_ = marks; }
    // A post generated for the last change did not come: the marks go back to those of the post
    // shown, without LeftOutChanged (and without the steps to undo).
    void TakeBackLastChange();
    // The proxy configuration changed: the next picture fetched reads it again.
    void ReloadProxy();

    ThumbnailsView& Thumbnails() { return *thumbnails_; }

  signals:
    void LeftOutChanged(const ql::LeftOutPictures& leftOut);
    // A link of the rendered post could not be opened; message says why.
    void LinkNotOpened(const QString& message);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void RenderIfShown();

    ThumbnailLoader* loader_;
    ThumbnailsView* thumbnails_;
    RenderedPostView* rendered_;
    std::string post_; // the beginning of the post shown, until it is rendered
    int32_t postFormat_ = -1;
    bool renderDue_ = false;
    LeftOutPictures shownMarks_; // the marks of the post shown
};

} // namespace ql
