// The panel's picture, pixel by pixel, for each border style.

#include "tests/panel/panel_fixture.h"

#include <framewick/variant_property_bag.h>

namespace paneltest {
namespace {

using framewick::OLE_COLOR;

// One colour in two forms: value goes into a panel setter, color is compared with a rendered
// pixel. Rgb puts red in the lowest byte, so kBack's value is 0x504030 while its QColor takes red,
// green and blue in reading order.
struct TestColors {
    OLE_COLOR value;
    QColor color;
};

// Must equal the size the fixture gives the panel in SetUp, 100 by 50, because ExpectedPixel
// derives the last column 99 and the last row 49 from them.
constexpr int kW = 100;
constexpr int kH = 50;

const TestColors kBack{Rgb(0x30, 0x40, 0x50), QColor(0x30, 0x40, 0x50)};
const TestColors kAmbient{Rgb(0x01, 0x99, 0x01), QColor(0x01, 0x99, 0x01)};
const TestColors kFlatShadow{Rgb(0x20, 0x20, 0x20), QColor(0x20, 0x20, 0x20)};
const TestColors kFlatFrame{Rgb(0xFF, 0x00, 0x00), QColor(0xFF, 0x00, 0x00)};
const TestColors kLight{Rgb(0xD0, 0xD0, 0x00), QColor(0xD0, 0xD0, 0x00)};
const TestColors kHighlight{Rgb(0xF0, 0xF0, 0xF0), QColor(0xF0, 0xF0, 0xF0)};
const TestColors kShadow{Rgb(0x00, 0x00, 0x90), QColor(0x00, 0x00, 0x90)};
const TestColors kDarkShadow{Rgb(0x00, 0x40, 0x40), QColor(0x00, 0x40, 0x40)};

// Defaults first, then a distinct colour in every slot, so each pixel tells which slot painted it.
void SetTestColors(framewick::PanelInterface& panel) {
    // InitProperties also sets the border style back to raised 3D, so a test has to choose its
    // style after calling this function.
    panel.InitProperties();
    panel.setBackColor(kBack.value);
    panel.setAmbientBackColor(kAmbient.value);
    panel.setFlatShadowColor(kFlatShadow.value);
    panel.setFlatFrameColor(kFlatFrame.value);
    panel.setLight3DColor(kLight.value);
    panel.setHighlight3DColor(kHighlight.value);
    panel.setShadow3DColor(kShadow.value);
    panel.setDarkShadow3DColor(kDarkShadow.value);
}

// What each pixel should show, written from the looks' descriptions rather than their steps.
QColor ExpectedPixel(int style, int x, int y) {
    const bool rightOrBottom = x == kW - 1 || y == kH - 1;
    const bool leftOrTop = x == 0 || y == 0;
    switch (style) {
    case framewick::pbsNone:
        return kBack.color;
    case framewick::pbsFlat:
        return rightOrBottom || leftOrTop ? kFlatFrame.color : kBack.color;
    case framewick::pbsFlatShadow:
        // The framed box stops two pixels short of the right and bottom edges: on a 100 by 50
        // panel it covers columns 0 to 97 and rows 0 to 47, with its one-pixel frame on the
        // outermost of these.
        if (x <= kW - 3 && y <= kH - 3)
            return x == 0 || y == 0 || x == kW - 3 || y == kH - 3 ? kFlatFrame.color : kBack.color;
        // The shadow is shifted by two pixels, which leaves two 2 by 2 squares uncovered: columns
        // 98 and 99 in rows 0 and 1, and columns 0 and 1 in rows 48 and 49.
        if ((x >= kW - 2 && y <= 1) || (x <= 1 && y >= kH - 2))
            return kAmbient.color;
        // What remains is the L-shaped shadow, two pixels wide, along the right and bottom edges.
        return kFlatShadow.color;
    default: {
        const bool inset = style == framewick::pbs3DInset;
        // The order of these four tests settles who owns the corners. Right and bottom come before
        // left and top, so (99, 0) and (0, 49) take the right and bottom colour. The outer ring
        // comes before the inner one, so (98, 0) still belongs to the top edge, while (98, 1)
        // falls through to the inner right edge.
        if (rightOrBottom)
            return inset ? kHighlight.color : kDarkShadow.color;
        if (leftOrTop)
            return inset ? kDarkShadow.color : kHighlight.color;
        if (x == kW - 2 || y == kH - 2)
            return inset ? kLight.color : kShadow.color;
        if (x == 1 || y == 1)
            return inset ? kShadow.color : kLight.color;
        return kBack.color;
    }
    }
}

class PanelDrawingTest : public PanelTest, public ::testing::WithParamInterface<int> {
  protected:
    // The style is set last because SetTestColors resets it. A refused style stops the test here
    // instead of producing thousands of wrong pixels.
    void SetUp() override {
        PanelTest::SetUp();
        SetTestColors(*panel);
        ASSERT_EQ(panel->setBorderStyle(GetParam()), framewick::ControlError::None);
    }
};

TEST_P(PanelDrawingTest, EveryPixelShowsItsStylesColour) {
    const QImage image = Render();
    ASSERT_EQ(image.size(), QSize(kW, kH));
    int wrong = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const QColor expected = ExpectedPixel(GetParam(), x, y);
            const QColor actual = image.pixelColor(x, y);
            // The count goes up for each wrong pixel, but just the first five are described, so a
            // wholly wrong picture does not flood the log with up to 5000 messages.
            if (actual != expected && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << actual.name().toStdString()
                              << ", expected " << expected.name().toStdString();
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_P(PanelDrawingTest, NothingIsPaintedOutsideThePanel) {
    // The whole-control fills reach far past the last column and row in twips; they must be clipped.
    const QColor marker(7, 8, 9);
    // The panel is drawn at (20, 20) into a 140 by 90 image, which leaves a 20-pixel margin on all
    // four sides to catch stray painting.
    QImage image(kW + 40, kH + 40, QImage::Format_RGB32);
    image.fill(marker);
    widget->render(&image, QPoint(20, 20));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool inside = x >= 20 && x < 20 + kW && y >= 20 && y < 20 + kH;
            if (!inside) {
                // ASSERT ends the test at the first stray pixel, since one is enough to prove the
                // overflow.
                ASSERT_EQ(image.pixelColor(x, y), marker) << "at (" << x << ", " << y << ")";
            }
        }
    }
}

std::string StyleName(const ::testing::TestParamInfo<int>& info) {
    // Indexed by the style's own number, from 0 for None to 4 for Raised, so the order must follow
    // the enumeration. The names become part of the test names, where GoogleTest does not accept
    // spaces or punctuation.
    static const char* const names[] = {"None", "Flat", "FlatShadow", "Inset", "Raised"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(AllStyles, PanelDrawingTest,
                         ::testing::Values(framewick::pbsNone, framewick::pbsFlat, framewick::pbsFlatShadow,
                                           framewick::pbs3DInset, framewick::pbs3DRaised),
                         StyleName);

// The corner pixels that tell a correct picture from a near miss.
struct CornerCase {
    int style;
    QPoint pixel;
    QColor expected;
};

// The coordinates and colours are written out by hand and do not go through ExpectedPixel, so a
// mistake in that function cannot hide here. The points lie where two edges meet or where a frame
// gives way to the next area.
TEST_F(PanelTest, CornerPixelsOfEachStyle) {
    SetTestColors(*panel);
    const CornerCase cases[] = {
        {framewick::pbsFlat, {99, 0}, kFlatFrame.color},
        {framewick::pbsFlat, {0, 49}, kFlatFrame.color},
        {framewick::pbsFlat, {99, 49}, kFlatFrame.color},
        {framewick::pbsFlat, {98, 48}, kBack.color},
        {framewick::pbsFlatShadow, {98, 0}, kAmbient.color},
        {framewick::pbsFlatShadow, {99, 1}, kAmbient.color},
        {framewick::pbsFlatShadow, {0, 48}, kAmbient.color},
        {framewick::pbsFlatShadow, {1, 49}, kAmbient.color},
        {framewick::pbsFlatShadow, {98, 2}, kFlatShadow.color},
        {framewick::pbsFlatShadow, {2, 48}, kFlatShadow.color},
        {framewick::pbsFlatShadow, {99, 49}, kFlatShadow.color},
        {framewick::pbsFlatShadow, {97, 47}, kFlatFrame.color},
        {framewick::pbs3DInset, {99, 0}, kHighlight.color},
        {framewick::pbs3DInset, {0, 49}, kHighlight.color},
        {framewick::pbs3DInset, {98, 1}, kLight.color},
        {framewick::pbs3DInset, {1, 48}, kLight.color},
        {framewick::pbs3DInset, {97, 1}, kShadow.color},
        {framewick::pbs3DInset, {98, 0}, kDarkShadow.color},
        {framewick::pbs3DRaised, {99, 0}, kDarkShadow.color},
        {framewick::pbs3DRaised, {0, 49}, kDarkShadow.color},
        {framewick::pbs3DRaised, {98, 1}, kShadow.color},
        {framewick::pbs3DRaised, {1, 48}, kShadow.color},
        {framewick::pbs3DRaised, {0, 0}, kHighlight.color},
        {framewick::pbs3DRaised, {1, 1}, kLight.color},
    };
    for (const CornerCase& c : cases) {
        // One panel serves all the rows: a new style replaces the old one, and Render starts from
        // a freshly filled image each time.
        panel->setBorderStyle(c.style);
        EXPECT_EQ(Render().pixelColor(c.pixel), c.expected)
            << "style " << c.style << " at (" << c.pixel.x() << ", " << c.pixel.y() << ")";
    }
}

TEST_F(PanelTest, DefaultColoursFollowThePalette) {
    // A new panel: raised 3D in system colours, resolved against the palette at paint time.
    panel->InitProperties();
    // The same palette the fixture gave the host window, from which the panel inherits its
    // colours.
    const QPalette palette = DistinctPalette();
    QImage image = Render();
    EXPECT_EQ(image.pixelColor(0, 0), palette.color(QPalette::Light));    // 3D highlight
    EXPECT_EQ(image.pixelColor(1, 1), palette.color(QPalette::Midlight)); // 3D light
    EXPECT_EQ(image.pixelColor(99, 49), palette.color(QPalette::Shadow)); // 3D dark shadow
    EXPECT_EQ(image.pixelColor(98, 48), palette.color(QPalette::Dark));   // button shadow
    EXPECT_EQ(image.pixelColor(50, 25), palette.color(QPalette::Button)); // button face

    // A changed scheme shows at the next paint without touching the panel's properties.
    QPalette changed = palette;
    changed.setColor(QPalette::Button, QColor(0x44, 0x55, 0x66));
    // The properties hold system colour numbers and not resolved colours, so replacing the palette
    // is enough to change the picture.
    widget->setPalette(changed);
    EXPECT_EQ(Render().pixelColor(50, 25), QColor(0x44, 0x55, 0x66));
}

TEST_F(PanelTest, StoredBorderStyleOutOfRangePaintsAllBackColour) {
    framewick::VariantPropertyBag bag;
    // 7 lies outside the accepted styles 0 to 4.
    bag.writeProperty(QStringLiteral("BorderStyle"), 7, QVariant());
    panel->ReadProperties(bag);
    // The refused value leaves the style at the zero of a new panel, which is pbsNone, and not at
    // the raised default.
    EXPECT_EQ(panel->borderStyle(), framewick::pbsNone);
    const QImage image = Render();
    // BackColor is missing from the bag, so it loads as its default, the button face. With no
    // border, the corners must show it as well as the centre.
    const QColor face = DistinctPalette().color(QPalette::Button);
    for (const QPoint p : {QPoint(0, 0), QPoint(99, 0), QPoint(0, 49), QPoint(99, 49), QPoint(50, 25)})
        EXPECT_EQ(image.pixelColor(p), face);
}

TEST_F(PanelTest, ResizeRepaintsAtOnceWithTheNewSize) {
    panel->InitProperties();
    panel->setBorderStyle(framewick::pbsFlat);
    panel->setFlatFrameColor(kFlatFrame.value);
    // Taken after the setters, because each of them repaints too and would otherwise be counted as
    // the resize.
    const int before = paints();
    widget->resize(60, 30);
    EXPECT_GT(paints(), before); // before the event loop runs
    const QImage image = Render();
    EXPECT_EQ(image.pixelColor(59, 29), kFlatFrame.color);
    // The flat frame is one pixel wide, so the pixel diagonally inside the new corner (59, 29)
    // must already be free of it. A frame still drawn for the old size would miss the corner
    // itself.
    EXPECT_NE(image.pixelColor(58, 28), kFlatFrame.color);
}

// These sizes are smaller than the borders need. At a width of 1 the flat shadow's frame would end
// at column 1 - 3 = -2, so the edge arithmetic turns negative and must still not paint outside the
// widget.
TEST_F(PanelTest, TinyPanelsPaintOnlyThemselves) {
    panel->InitProperties();
    for (const QSize size : {QSize(1, 1), QSize(2, 3), QSize(3, 2)}) {
        widget->resize(size);
        // Relies on the styles being consecutive numbers, 0 to 4.
        for (int style = framewick::pbsNone; style <= framewick::pbs3DRaised; ++style) {
            panel->setBorderStyle(style);
            const QColor marker(7, 8, 9);
            // Four more pixels each way with the panel at (2, 2) give a margin of two pixels on
            // every side.
            QImage image(size + QSize(4, 4), QImage::Format_RGB32);
            image.fill(marker);
            widget->render(&image, QPoint(2, 2));
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (!QRect(QPoint(2, 2), size).contains(x, y)) {
                        ASSERT_EQ(image.pixelColor(x, y), marker)
                            << "style " << style << " at (" << x << ", " << y << ")";
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace paneltest
