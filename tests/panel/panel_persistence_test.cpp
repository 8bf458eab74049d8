// Saving a panel into a property bag and loading it back.

#include "tests/panel/panel_fixture.h"

#include <framewick/variant_property_bag.h>

namespace paneltest {
namespace {

// Being at the default means having the values InitProperties sets, not zeros: the style here is
// raised, which is 4, and it is still left out of the bag.
TEST_F(PanelTest, PanelAtItsDefaultsStoresNothing) {
    panel->InitProperties();
    framewick::VariantPropertyBag bag;
    panel->WriteProperties(bag);
    EXPECT_TRUE(bag.isEmpty()) << bag.names().join(", ").toStdString();
}

TEST_F(PanelTest, OnlyTheChangedPropertyIsStored) {
    // The progress display's inner panel: an inset panel with everything else at its defaults.
    panel->InitProperties();
    panel->setBorderStyle(framewick::pbs3DInset);
    framewick::VariantPropertyBag bag;
    panel->WriteProperties(bag);
    EXPECT_EQ(bag.names(), QStringList({"BorderStyle"}));
    // 3 is the number of pbs3DInset; the bag holds the plain number.
    EXPECT_EQ(bag.readProperty(QStringLiteral("BorderStyle"), QVariant()).toInt(), 3);
}

TEST_F(PanelTest, StoredPropertiesLoadBackIntoANewPanel) {
    panel->InitProperties();
    // Each of the eleven properties gets a value different from its default. One left at its
    // default would not be written, and the count below would fall short.
    panel->setBorderStyle(framewick::pbsFlatShadow);
    panel->setBackColor(Rgb(1, 2, 3));
    panel->setAmbientBackColor(Rgb(4, 5, 6));
    // A system colour must come back as its number and not as the colour it stands for at the
    // moment.
    panel->setFlatShadowColor(0x80000001u);
    panel->setFlatFrameColor(Rgb(7, 8, 9));
    // Zero is plain black here and differs from the default, so it must be stored and not taken
    // for an absent value.
    panel->setLight3DColor(0u);
    panel->setHighlight3DColor(0x00FFFFFFu);
    panel->setShadow3DColor(Rgb(10, 11, 12));
    panel->setDarkShadow3DColor(Rgb(13, 14, 15));
    QPixmap icon(8, 8);
    icon.fill(Qt::blue);
    panel->setMouseIcon(icon);
    panel->setMousePointer(99);
    framewick::VariantPropertyBag bag;
    panel->WriteProperties(bag);
    // Nine properties of the look plus MouseIcon and MousePointer.
    EXPECT_EQ(bag.names().size(), 11);

    ql::ComponentRegistry registry;
    // Loading into a second panel, and not the one that was saved, proves that the values come
    // from the bag.
    const ql::Result<QWidget*> created = registry.CreateControl(QStringLiteral("Framewick.Panel"), nullptr);
    ASSERT_TRUE(created);
    QWidget* control = created.Value();
    std::unique_ptr<QWidget> owner(control);
    auto* loaded = qobject_cast<framewick::PanelInterface*>(control);
    ASSERT_NE(loaded, nullptr);
    loaded->ReadProperties(bag);

    EXPECT_EQ(loaded->borderStyle(), framewick::pbsFlatShadow);
    EXPECT_EQ(loaded->backColor(), Rgb(1, 2, 3));
    EXPECT_EQ(loaded->ambientBackColor(), Rgb(4, 5, 6));
    EXPECT_EQ(loaded->flatShadowColor(), 0x80000001u);
    EXPECT_EQ(loaded->flatFrameColor(), Rgb(7, 8, 9));
    EXPECT_EQ(loaded->light3DColor(), 0u);
    EXPECT_EQ(loaded->highlight3DColor(), 0x00FFFFFFu);
    EXPECT_EQ(loaded->shadow3DColor(), Rgb(10, 11, 12));
    EXPECT_EQ(loaded->darkShadow3DColor(), Rgb(13, 14, 15));
    // QPixmap has no comparison of its own, so one pixel inside the 8 by 8 icon stands for the
    // whole.
    EXPECT_EQ(loaded->mouseIcon().toImage().pixelColor(3, 3), QColor(Qt::blue));
    EXPECT_EQ(loaded->mousePointer(), 99);
}

TEST_F(PanelTest, ColoursStoredAsSignedNumbersLoad) {
    // A store that keeps 32-bit numbers signed hands system colours back as negatives.
    framewick::VariantPropertyBag bag;
    // As an unsigned 32-bit number, -2147483633 is 4294967296 - 2147483633 = 2147483663, the value
    // checked below.
    bag.writeProperty(QStringLiteral("BackColor"), qint32(-2147483633), QVariant()); // 0x8000000F
    panel->ReadProperties(bag);
    EXPECT_EQ(panel->backColor(), 0x8000000Fu);
}

} // namespace
} // namespace paneltest
