#include "ui/controls/uc_horizontal_line.h"

#include <framewick/ole_color.h>
#include <framewick/pixel_primitives.h>

#include <QPainter>

namespace ql {

ucHorizontalLine::ucHorizontalLine(QWidget* parent) : QWidget(parent) {
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setFixedHeight(kHeight);
}

void ucHorizontalLine::resizeEvent(QResizeEvent* event) {
    // Whatever height the container gives, the line takes its own back.
    if (height() != kHeight)
        setFixedHeight(kHeight);
    QWidget::resizeEvent(event);
}

void ucHorizontalLine::paintEvent(QPaintEvent*) {
    using namespace framewick;
    QPainter painter(this);
    const int w = width();
    // The fills reach to column W, one past the last, and are clipped: the rows span the full width.
    FillRectInclusive(painter, 0, 0, w, 0, ResolveOleColor(SystemColor(kSysButtonShadow), palette()));
    FillRectInclusive(painter, 0, 1, w, 1, ResolveOleColor(SystemColor(kSys3DHighlight), palette()));
}

} // namespace ql
