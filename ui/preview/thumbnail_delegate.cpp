/*
 * Paints one preview tile from the model's roles and keeps nothing between calls but the tile
 * size. paint fills the whole rect with the post's tint, lets PaintHeader or PaintPicture draw
 * inside the gap, then lays the cross and the focus frame on top, so the order of the steps
 * decides what covers what. The helpers change pen, brush and font freely and rely on paint to
 * save and restore the painter.
 */
#include "ui/preview/thumbnail_delegate.h"

#include "ui/preview/thumbnail_model.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace ql {
namespace {

constexpr int kGap = 3; // between tiles, where the post's tint shows

QColor PostTint(const QPalette& palette, uint32_t post) {
    const QColor base = palette.color(QPalette::Base);
    const QColor accent = palette.color(QPalette::Highlight);
    // Every other post a little towards the accent colour.
    const int share = post % 2 == 0 ? 10 : 28;
    // The weights add up to 100, so a channel stays between the two colours. With base 255 and
    // accent 0, an even post gets 255 * 90 / 100 = 229 and an odd one 255 * 72 / 100 = 183.
    return QColor((base.red() * (100 - share) + accent.red() * share) / 100,
                  (base.green() * (100 - share) + accent.green() * share) / 100,
                  (base.blue() * (100 - share) + accent.blue() * share) / 100);
}

void CrossOut(QPainter* painter, const QRect& area, const QPalette& palette) {
    // Alpha 170 of 255 lets about a third of the tile show through, so this has to run after the
    // tile is painted.
    painter->fillRect(area, QColor(palette.color(QPalette::Base).red(), palette.color(QPalette::Base).green(),
                                   palette.color(QPalette::Base).blue(), 170));
    painter->setPen(QPen(palette.color(QPalette::Text), 2));
    painter->drawLine(area.topLeft(), area.bottomRight());
    painter->drawLine(area.topRight(), area.bottomLeft());
    QFont bold = painter->font();
    bold.setBold(true);
    painter->setFont(bold);
    // Measured with the bold font already set, so that the box fits the words; the box is opaque
    // and hides the crossing lines behind them.
    const QRect label = painter->fontMetrics().boundingRect(area, Qt::AlignCenter, QObject::tr("Left out"));
    painter->fillRect(label.adjusted(-4, -2, 4, 2), palette.color(QPalette::Base));
    painter->drawText(area, Qt::AlignCenter, QObject::tr("Left out"));
}

} // namespace

ThumbnailDelegate::ThumbnailDelegate(QSize tile, QObject* parent)
    : QStyledItemDelegate(parent), tile_(tile) {}

QSize ThumbnailDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return tile_;
}

void ThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    painter->save();
    const uint32_t post = index.data(ThumbnailModel::PostRole).toUInt();
    painter->fillRect(option.rect, PostTint(option.palette, post));
    const QRect area = option.rect.adjusted(kGap, kGap, -kGap, -kGap);
    if (ThumbnailModel::Kind(index.data(ThumbnailModel::KindRole).toInt()) == ThumbnailModel::Kind::Header)
        PaintHeader(painter, area, option, index);
    else
        PaintPicture(painter, area, option, index);
    if (index.data(ThumbnailModel::LeftOutRole).toBool())
        CrossOut(painter, area, option.palette);
    // Drawn last, so the cross does not fade it. The 2 pixel line, set in by 1, stays within the
    // kGap border.
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(option.palette.color(QPalette::Highlight), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
    }
    painter->restore();
}

void ThumbnailDelegate::PaintHeader(QPainter* painter, const QRect& area, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    painter->setPen(option.palette.color(QPalette::Text));
    // Moving the right edge in by width - 4 leaves a bar 4 pixels wide at the left; the text
    // starts at 10, clear of it.
    painter->fillRect(area.adjusted(0, 0, -area.width() + 4, 0), option.palette.color(QPalette::Highlight));
    const QRect text = area.adjusted(10, 4, -4, -4);
    QFont bold = painter->font();
    bold.setBold(true);
    painter->setFont(bold);
    const int post = int(index.data(ThumbnailModel::PostRole).toUInt()) + 1;
    painter->drawText(text, Qt::AlignLeft | Qt::AlignTop, tr("Post %1").arg(post));
    painter->setFont(option.font);
    // Taken once the font is back to option.font: with a height of 16, the count starts 18 below
    // the top of text and the caption 40.
    const int line = painter->fontMetrics().height();
    const int count = index.data(ThumbnailModel::PictureCountRole).toInt();
    painter->drawText(text.adjusted(0, line + 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                      tr("%n picture(s)", nullptr, count));
    // The caption's first line, as much as fits.
    const QString caption = index.data(Qt::ToolTipRole).toString().section(QLatin1Char('\n'), 0, 0);
    painter->drawText(text.adjusted(0, 2 * line + 8, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                      caption);
}

void ThumbnailDelegate::PaintPicture(QPainter* painter, const QRect& area, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    const auto state = ThumbnailModel::LoadState(index.data(ThumbnailModel::StateRole).toInt());
    if (state == ThumbnailModel::LoadState::Loaded) {
        const QImage image = index.data(ThumbnailModel::ImageRole).value<QImage>();
        // Fits the picture to the area but never enlarges it: in an area of 154 x 154, 320 x 240
        // becomes 154 x 115, while 100 x 50 stays as it is.
        const QSize size = image.size().scaled(area.size(), Qt::KeepAspectRatio).boundedTo(image.size());
        // QRect::center rounds down for an even width, hence the + 1: an area from 3 to 156 has
        // its centre at 79, and 79 - 77 + 1 = 3 puts a picture 154 wide at its left edge.
        const QRect target(area.center().x() - size.width() / 2 + 1,
                           area.center().y() - size.height() / 2 + 1, size.width(), size.height());
        painter->drawImage(target, image);
        return;
    }
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->setBrush(Qt::NoBrush);
    // Shared by the states without a picture. drawRect reaches one pixel past the rect's width and
    // height, hence the -1.
    painter->drawRect(area.adjusted(0, 0, -1, -1));
    if (state == ThumbnailModel::LoadState::Failed) {
        painter->setPen(option.palette.color(QPalette::Text));
        QFont small = option.font;
        small.setPointSizeF(small.pointSizeF() * 0.85);
        painter->setFont(small);
        painter->drawText(area.adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap,
                          index.data(ThumbnailModel::FailureRole).toString());
    }
}

} // namespace ql
