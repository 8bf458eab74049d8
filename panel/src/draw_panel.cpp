/*
 * Paints a panel in layers, each covering part of the one before: the ambient colour, then the
 * face, shadow, frame or rings of the border style. The order of the calls therefore decides which
 * colour a shared pixel keeps. The two 3D styles run the same steps with the light and dark pairs
 * swapped between the top-left and bottom-right edges.
 */
#include "draw_panel.h"

#include <framewick/panel_interface.h>
#include <framewick/pixel_primitives.h>

#include <QPainter>

namespace framewick {

namespace {

// The nine steps shared by both 3D styles; only the four colours of the two rings differ.
struct Ring3DColors {
    OLE_COLOR outerTopLeft;
    OLE_COLOR innerTopLeft;
    OLE_COLOR outerBottomRight;
    OLE_COLOR innerBottomRight;
};

void Draw3DRings(QPainter& painter, const PanelLook& look, const Ring3DColors& rings, const QPalette& palette,
                 int w, int h) {
    const auto color = [&palette](OLE_COLOR value) { return ResolveOleColor(value, palette); };
    FillRectInclusive(painter, 0, 0, w - 1, h - 1, color(look.backColor));
    LineExcludingEnd(painter, 0, 0, w - 1, 0, color(rings.outerTopLeft));
    LineExcludingEnd(painter, 0, 0, 0, h - 1, color(rings.outerTopLeft));
    LineExcludingEnd(painter, 1, 1, w - 1, 1, color(rings.innerTopLeft));
    LineExcludingEnd(painter, 1, 1, 1, h - 1, color(rings.innerTopLeft));
    LineExcludingEnd(painter, w - 1, 0, w - 1, h, color(rings.outerBottomRight));
    LineExcludingEnd(painter, 0, h - 1, w, h - 1, color(rings.outerBottomRight));
    // The inner top and left lines have already painted (w - 2, 1) and (1, h - 2); drawn later,
    // these two lines take both corners. In a 10 by 10 panel those are (8, 1) and (1, 8).
    LineExcludingEnd(painter, w - 2, 1, w - 2, h - 1, color(rings.innerBottomRight));
    LineExcludingEnd(painter, 1, h - 2, w - 2, h - 2, color(rings.innerBottomRight));
}

} // namespace

void DrawPanel(QPainter& painter, const PanelLook& look, const QPalette& palette, QSize pixels, QSize twips) {
    const int w = pixels.width();
    const int h = pixels.height();
    const int ow = twips.width();
    const int oh = twips.height();
    // Colours are resolved per primitive, so system colours follow the palette of this paint.
    const auto color = [&palette](OLE_COLOR value) { return ResolveOleColor(value, palette); };

    painter.save();
    // The fills sized in twips run far past the surface (100 pixels at 96 dpi are 1500 twips), and
    // this clip cuts them off. Intersecting keeps a clip the caller has set.
    painter.setClipRect(QRect(0, 0, w, h), Qt::IntersectClip);
    painter.setCompositionMode(QPainter::CompositionMode_Source);

    FillRectInclusive(painter, 0, 0, ow, oh, color(look.ambientBackColor));

    switch (look.borderStyle) {
    case pbsNone:
        FillRectInclusive(painter, 0, 0, ow, oh, color(look.backColor));
        break;
    case pbsFlat:
        FillRectInclusive(painter, 0, 0, w - 1, h - 1, color(look.backColor));
        OutlineRectInclusive(painter, 0, 0, w - 1, h - 1, color(look.flatFrameColor));
        break;
    case pbsFlatShadow:
        // The face must come after the shadow it partly hides. At 10 by 10 the face and frame take
        // 0..7 both ways, so the shadow shows in columns and rows 8 and 9, starting from 2. The 2
        // by 2 squares at the top right and bottom left keep the ambient colour.
        FillRectInclusive(painter, 2, 2, ow - 1, oh - 1, color(look.flatShadowColor));
        FillRectInclusive(painter, 0, 0, w - 3, h - 3, color(look.backColor));
        OutlineRectInclusive(painter, 0, 0, w - 3, h - 3, color(look.flatFrameColor));
        break;
    case pbs3DInset:
        Draw3DRings(painter, look,
                    {look.darkShadow3DColor, look.shadow3DColor, look.highlight3DColor, look.light3DColor},
                    palette, w, h);
        break;
    case pbs3DRaised:
        Draw3DRings(painter, look,
                    {look.highlight3DColor, look.light3DColor, look.darkShadow3DColor, look.shadow3DColor},
                    palette, w, h);
        break;
    default:
        break; // the setter admits no other style; the ambient fill stands
    }

    painter.restore();
}

} // namespace framewick
