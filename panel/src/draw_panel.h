#pragma once

#include <framewick/ole_color.h>

#include <QPalette>
#include <QSize>

#include <cstdint>

class QPainter;

namespace framewick {

// What DrawPanel reads from the control: the border style and the eight colours.
struct PanelLook {
    std::int32_t borderStyle = 0;
    OLE_COLOR backColor = 0;
    OLE_COLOR ambientBackColor = 0;
    OLE_COLOR flatShadowColor = 0;
    OLE_COLOR flatFrameColor = 0;
    OLE_COLOR light3DColor = 0;
    OLE_COLOR highlight3DColor = 0;
    OLE_COLOR shadow3DColor = 0;
    OLE_COLOR darkShadow3DColor = 0;
};

// Paints the whole panel: the ambient colour, then the look of its border style, in at most
// ten primitives. pixels is the surface's size (W, H); twips is the control's outer size in
// twips (OW, OH), used as pixel coordinates by the fills that cover the whole control.
// Nothing is painted outside (0, 0)-(W-1, H-1).
void DrawPanel(QPainter& painter, const PanelLook& look, const QPalette& palette, QSize pixels, QSize twips);

} // namespace framewick
