// The program's own window decorations: the horizontal line and the container.

#include "ui/controls/uc_container.h"
#include "ui/controls/uc_horizontal_line.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTest>

#include <memory>

using ql::ucContainer;
using ql::ucHorizontalLine;

namespace {

// Every role set here has a colour of its own, so a pixel's colour tells which role painted it.
QPalette DistinctPalette() {
    QPalette palette;
    palette.setColor(QPalette::Button, QColor(0xC0, 0xC1, 0xC2));
    palette.setColor(QPalette::Dark, QColor(0x80, 0x81, 0x82));
    palette.setColor(QPalette::Light, QColor(0xFA, 0xFB, 0xFC));
    palette.setColor(QPalette::Window, QColor(0xD0, 0xD1, 0xD2));
    return palette;
}

class UiControlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window.setPalette(DistinctPalette());
        window.resize(500, 300);
    }

    void Show() {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Children made with new and this parent are deleted with the window, so the tests do not
    // delete them.
    QWidget window;
};

TEST_F(UiControlsTest, HorizontalLineStaysFourPixelsHigh) {
    auto* line = new ucHorizontalLine(&window);
    line->setGeometry(8, 100, 369, 4); // 5535 x 60 twips at 96 dpi
    Show();
    EXPECT_EQ(line->size(), QSize(369, 4));
    line->resize(369, 10);
    EXPECT_EQ(line->height(), 4);
    // Lifts the height limits, so that a fixed size set once is not enough: asked for a height of
    // 12, the line must still come back to 4 while taking the new width of 200.
    line->setMinimumHeight(0);
    line->setMaximumHeight(QWIDGETSIZE_MAX);
    line->setGeometry(8, 100, 200, 12);
    // Lets a correction made through a queued event happen before the size is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(line->size(), QSize(200, 4));
}

TEST_F(UiControlsTest, HorizontalLinePaintsShadowOverHighlightAcrossTheFullWidth) {
    auto* line = new ucHorizontalLine(&window);
    line->setGeometry(0, 0, 150, 4);
    Show();
    QImage image(line->size(), QImage::Format_RGB32);
    // A colour that is not in the palette, so a pixel the line leaves unpainted is noticed.
    image.fill(QColor(1, 2, 3));
    line->render(&image);
    const QPalette palette = DistinctPalette();
    // First, middle and last column of the 150 pixels; a line that stopped short would fail at
    // 149.
    for (const int x : {0, 75, 149}) {
        EXPECT_EQ(image.pixelColor(x, 0), palette.color(QPalette::Dark)) << x;   // button shadow
        EXPECT_EQ(image.pixelColor(x, 1), palette.color(QPalette::Light)) << x;  // 3D highlight
        EXPECT_EQ(image.pixelColor(x, 2), palette.color(QPalette::Button)) << x; // button face
        EXPECT_EQ(image.pixelColor(x, 3), palette.color(QPalette::Button)) << x;
    }
}

TEST_F(UiControlsTest, ContainerChildrenShowAndHideWithIt) {
    auto* page = new ucContainer(&window);
    page->setGeometry(8, 8, 481, 209);
    auto* label = new QLabel(QStringLiteral("inside"), page);
    Show();
    EXPECT_TRUE(label->isVisible());
    // isVisible() also depends on the ancestors, so the label changes without being hidden or
    // shown itself.
    page->hide();
    EXPECT_FALSE(label->isVisible());
    page->show();
    EXPECT_TRUE(label->isVisible());

    QImage image(page->size(), QImage::Format_RGB32);
    image.fill(QColor(1, 2, 3));
    // DrawChildren is left out of the flags, so the label is not drawn and only the container's
    // own surface is tested.
    page->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    // The last pixel of 481 x 209, in the corner where a frame would show. Button differs from
    // Window in this palette, so the container must fill itself with the button face.
    EXPECT_EQ(image.pixelColor(480, 208), DistinctPalette().color(QPalette::Button)); // no border
}

} // namespace
