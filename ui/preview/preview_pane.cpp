#include "ui/preview/preview_pane.h"

#include "ui/preview/rendered_post_view.h"
#include "ui/preview/thumbnails_view.h"

#include "services/thumbnails/thumbnail_cache.h"
#include "services/thumbnails/thumbnail_loader.h"

#include <memory>
#include <utility>

namespace ql {

PreviewPane::PreviewPane(QWidget* parent)
    : QTabWidget(parent),
      loader_(new ThumbnailLoader(
          std::make_shared<ThumbnailCache>(ThumbnailCacheFolder(), ThumbnailCacheCapFromSettings()), this)),
      thumbnails_(new ThumbnailsView(*loader_, this)), rendered_(new RenderedPostView(*loader_, this)) {
    setObjectName(QStringLiteral("tabPreview"));
    addTab(thumbnails_, tr("&Pictures"));
    addTab(rendered_, tr("&Rendered post"));
    setAccessibleName(tr("Preview"));
    connect(thumbnails_, &ThumbnailsView::LeftOutChanged, this, &PreviewPane::LeftOutChanged);
    connect(rendered_, &RenderedPostView::LinkNotOpened, this, &PreviewPane::LinkNotOpened);
    connect(this, &QTabWidget::currentChanged, this, &PreviewPane::RenderIfShown);
}

PreviewPane::~PreviewPane() = default;

void PreviewPane::ShowPictures(std::vector<PostPicture> pictures) {
    thumbnails_->SetPictures(std::move(pictures), ThumbnailsView::LeftOutMarks::Reset);
    shownMarks_ = {};
}

void PreviewPane::ShowPost(const std::string& post, int32_t postFormat) {
    size_t length = post.size();
    if (length > kRenderedBytes) {
        // Whole lines (or, on a gallery of one line, whole pictures) only: a cut inside a
        // picture's markup would show as broken text.
        const size_t lineEnd = post.find_last_of("\n ", kRenderedBytes);
        length = lineEnd == std::string::npos ? kRenderedBytes : lineEnd + 1;
    }
    post_.assign(post, 0, length);
    postFormat_ = postFormat;
    renderDue_ = true;
    RenderIfShown();
}

void PreviewPane::Clear() {
    ShowPictures({});
    ShowPost({}, -1);
}

void PreviewPane::showEvent(QShowEvent* event) {
    QTabWidget::showEvent(event);
    RenderIfShown();
}

void PreviewPane::RenderIfShown() {
    if (!renderDue_ || !isVisible() || currentWidget() != rendered_)
        return;
    renderDue_ = false;
    rendered_->ShowPost(std::exchange(post_, {}), postFormat_);
}

const LeftOutPictures& PreviewPane::LeftOut() const {
    return thumbnails_->LeftOut();
}

void PreviewPane::TakeBackLastChange() {
    thumbnails_->RestoreMarks(shownMarks_);
}

void PreviewPane::ReloadProxy() {
    loader_->ReloadProxy();
}

} // namespace ql
