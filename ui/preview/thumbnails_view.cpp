#include "ui/preview/thumbnails_view.h"

#include "ui/preview/thumbnail_delegate.h"
#include "ui/preview/thumbnail_model.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>

namespace ql {
namespace {

constexpr int kTileMargin = 8;
// What the decoded thumbnails may take: a few screens of them.
constexpr int64_t kHeldBytes = 48 * 1024 * 1024;

} // namespace

ThumbnailsView::ThumbnailsView(ThumbnailLoader& loader, QWidget* parent)
    : QListView(parent), model_(new ThumbnailModel(loader, kEdge, kHeldBytes, this)) {
    setObjectName(QStringLiteral("thumbnailsView"));
    const QSize tile(kEdge + kTileMargin, kEdge + kTileMargin);
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setUniformItemSizes(true);
    setGridSize(tile);
    setSpacing(0);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setFocusPolicy(Qt::StrongFocus);
    setTabKeyNavigation(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(tile.height() / 4);
    setItemDelegate(new ThumbnailDelegate(tile, this));
    setModel(model_);
    setAccessibleName(tr("Pictures of the post"));

    wantTimer_.setSingleShot(true);
    wantTimer_.setInterval(0);
    connect(&wantTimer_, &QTimer::timeout, this, &ThumbnailsView::WantShown);
    connect(model_, &QAbstractItemModel::modelReset, this, &ThumbnailsView::WantSoon);
    connect(&leftOut_, &LeftOutController::Changed, this, [this](const LeftOutPictures& leftOut) {
        model_->SetLeftOut(leftOut);
        emit LeftOutChanged(leftOut);
    });
}

ThumbnailsView::~ThumbnailsView() = default;

void ThumbnailsView::SetPictures(std::vector<PostPicture> pictures, LeftOutMarks marks) {
    model_->SetPictures(std::move(pictures));
    if (marks == LeftOutMarks::Reset) {
        // New pictures are no change the user made: nothing to generate again for.
        const QSignalBlocker quiet(&leftOut_);
        leftOut_.Reset();
    }
    model_->SetLeftOut(leftOut_.Current());
    executeDelayedItemsLayout(); // the tiles' places, for the rows in view
    if (model_->rowCount() > 0)
        setCurrentIndex(model_->index(0));
    WantSoon();
}

void ThumbnailsView::RestoreMarks(const LeftOutPictures& marks) {
    {
        const QSignalBlocker quiet(&leftOut_);
        leftOut_.Reset(marks);
    }
    model_->SetLeftOut(leftOut_.Current());
}

void ThumbnailsView::Toggle(const QModelIndex& index, bool wholePost) {
    if (!index.isValid())
        return;
    const uint32_t post = index.data(ThumbnailModel::PostRole).toUInt();
    const bool header =
        ThumbnailModel::Kind(index.data(ThumbnailModel::KindRole).toInt()) == ThumbnailModel::Kind::Header;
    if (header || wholePost)
        leftOut_.TogglePost(post);
    else
        leftOut_.TogglePicture(post, index.data(ThumbnailModel::PictureRole).toInt());
}

void ThumbnailsView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Undo)) {
        leftOut_.Undo();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Space && (event->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier) {
        Toggle(currentIndex(), event->modifiers() & Qt::ShiftModifier);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void ThumbnailsView::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex pressed = indexAt(event->position().toPoint());
    QListView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && pressed.isValid() && pressed == currentIndex())
        Toggle(pressed, event->modifiers() & Qt::ShiftModifier);
}

void ThumbnailsView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    WantSoon();
}

void ThumbnailsView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    WantSoon();
}

void ThumbnailsView::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    WantSoon();
}

void ThumbnailsView::WantSoon() {
    // Once per pass of the event loop, however many scroll steps came in it.
    if (!wantTimer_.isActive())
        wantTimer_.start();
}

// The first row whose tile ends at or below y, or (tops) starts below y, in viewport
// coordinates: the rows run left to right and then down, so both only grow with the row.
int ThumbnailsView::FirstRowBelow(int y, bool tops) const {
    int low = 0;
    int high = model_->rowCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const QRect tile = visualRect(model_->index(middle));
        if (tops ? tile.top() <= y : tile.bottom() < y)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void ThumbnailsView::WantShown() {
    executeDelayedItemsLayout();
    if (model_->rowCount() == 0 || !isVisible()) {
        model_->Want(0, -1);
        return;
    }
    // The tiles in view, and a row of tiles above and below them.
    const int margin = gridSize().height();
    model_->Want(FirstRowBelow(-margin, false), FirstRowBelow(viewport()->height() + margin, true) - 1);
}

} // namespace ql
