#pragma once

// The three drawing primitives of the drawn controls, with their exact pixel coverage:
// a filled rectangle and an outline include both corner points, a line stops before its end.
// Each sets pixels to the colour (no blending); clipping is the painter's.

#include <QColor>
#include <QPainter>
#include <QRect>

#include <algorithm>

namespace framewick {

// Every pixel with x1 <= x <= x2 and y1 <= y <= y2; corners given in either order.
inline void FillRectInclusive(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& color) {
    painter.fillRect(
        QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2))), color);
}

// Rows y1 and y2 from x1 to x2 and columns x1 and x2 from y1 to y2, corners included.
inline void OutlineRectInclusive(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& color) {
    FillRectInclusive(painter, x1, y1, x2, y1, color);
    FillRectInclusive(painter, x1, y2, x2, y2, color);
    FillRectInclusive(painter, x1, y1, x1, y2, color);
    FillRectInclusive(painter, x2, y1, x2, y2, color);
}

// A horizontal or vertical line from (x1, y1) up to, not including, (x2, y2).
// A line of no length paints nothing; a slanted one is not used by the controls and paints nothing.
inline void LineExcludingEnd(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& color) {
    if (y1 == y2 && x1 != x2) {
        const int last = x2 > x1 ? x2 - 1 : x2 + 1;
        FillRectInclusive(painter, x1, y1, last, y1, color);
    } else if (x1 == x2 && y1 != y2) {
        const int last = y2 > y1 ? y2 - 1 : y2 + 1;
        FillRectInclusive(painter, x1, y1, x1, last, color);
    }
}

} // namespace framewick
