#pragma once

#include <QStyledItemDelegate>

namespace ql {

// Draws the preview's tiles, each of the view's grid size: a post's header tile (its number,
// its pictures, its caption's first line) and its pictures on a tint shared by the post, so
// the posts stand apart; a picture not here yet as an empty frame, one that failed with the
// reason, and whatever is left out crossed and faded.
class ThumbnailDelegate final : public QStyledItemDelegate {
    Q_OBJECT

  public:
    explicit ThumbnailDelegate(QSize tile, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    void PaintHeader(QPainter* painter, const QRect& area, const QStyleOptionViewItem& option,
                     const QModelIndex& index) const;
    void PaintPicture(QPainter* painter, const QRect& area, const QStyleOptionViewItem& option,
                      const QModelIndex& index) const;

    QSize tile_;
};

} // namespace ql
