#include "ui/preview/preview_pane.h"

#include "ui/preview/rendered_post_view.h"
#include "ui/preview/thumbnails_view.h"

#include "services/thumbnails/thumbnail_cache.h"
#include "services/thumbnails/thumbnail_loader.h"

#include <memory>
#include <utility>

namespace ql {
namespace {

// How much of a post the rendered page draws: all of a short one; of a long one, up to the last
// line end within kRenderedBytes, or, on a gallery of one line, up to the last blank after a
// picture's markup (after its closing >, ] or )): a cut inside markup shows as broken text.
size_t RenderedLength(const std::string& post) {
    constexpr size_t kMost = PreviewPane::kRenderedBytes;
    if (post.size() <= kMost)
        return post.size();
    if (const size_t lineEnd = post.rfind('\n', kMost); lineEnd != std::string::npos)
        return lineEnd + 1;
    for (size_t blank = post.rfind(' ', kMost); blank != std::string::npos && blank > 0;
         blank = post.rfind(' ', blank - 1)) {
        const char before = post[blank - 1];
        if (before == '>' || before == ']' || before == ')')
            return blank + 1;
    }
    return 0; // no place to cut: nothing rather than broken markup
}

} // namespace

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
    const size_t length = RenderedLength(post);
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
