// Puts, notifications and repaints: what a container sees of the panel's properties.

#include "tests/panel/panel_fixture.h"

#include <framewick/variant_property_bag.h>

#include <functional>

namespace paneltest {
namespace {

using framewick::ControlError;
using framewick::SystemColor;

// The order in which InitProperties notifies. It differs from the order in which the properties
// are declared: FlatFrameColor comes before FlatShadowColor and Highlight3DColor before
// Light3DColor.
const QStringList kInitOrder = {"BorderStyle",    "BackColor",       "AmbientBackColor",
                                "FlatFrameColor", "FlatShadowColor", "Highlight3DColor",
                                "Light3DColor",   "Shadow3DColor",   "DarkShadow3DColor"};

// The look that both InitProperties and loading from an empty bag must give. The colours have the
// top bit set, which marks a system colour whose index is in the low byte: 0x8000000F is index 15.
void ExpectDefaultLook(const framewick::PanelInterface& panel) {
    EXPECT_EQ(panel.borderStyle(), framewick::pbs3DRaised);
    EXPECT_EQ(panel.backColor(), 0x8000000Fu);
    EXPECT_EQ(panel.ambientBackColor(), 0x8000000Fu);
    EXPECT_EQ(panel.flatShadowColor(), 0x80000006u);
    EXPECT_EQ(panel.flatFrameColor(), 0x80000006u);
    EXPECT_EQ(panel.light3DColor(), 0x80000016u);
    EXPECT_EQ(panel.highlight3DColor(), 0x80000014u);
    EXPECT_EQ(panel.shadow3DColor(), 0x80000010u);
    EXPECT_EQ(panel.darkShadow3DColor(), 0x80000015u);
}

// The fixture creates the panel without calling InitProperties, so this is the bare state. It is
// also what remains when ReadProperties meets a stored value that the panel refuses.
TEST_F(PanelTest, NewPanelStartsZeroed) {
    EXPECT_EQ(panel->borderStyle(), framewick::pbsNone);
    EXPECT_EQ(panel->backColor(), 0u);
    EXPECT_EQ(panel->mousePointer(), 0);
}

TEST_F(PanelTest, InitPropertiesSetsDefaultsWithNineNotificationsAndOneRepaint) {
    panel->InitProperties();
    ExpectDefaultLook(*panel);
    // The two pointer properties are not among the names, though their values are checked below.
    EXPECT_EQ(notifiedNames(), kInitOrder);
    // The fixture resets the counter at the end of SetUp, so this counts the paints of
    // InitProperties alone: nine changes share one repaint.
    EXPECT_EQ(paints(), 1);
    EXPECT_EQ(panel->mousePointer(), 0);
    EXPECT_TRUE(panel->mouseIcon().isNull());
}

TEST_F(PanelTest, ReadPropertiesFromEmptyBagGivesDefaultsAndOneRepaint) {
    panel->ReadProperties(framewick::VariantPropertyBag());
    ExpectDefaultLook(*panel);
    EXPECT_EQ(panel->mousePointer(), 0);
    EXPECT_TRUE(panel->mouseIcon().isNull());
    // Two more than InitProperties gives, because loading also puts MouseIcon and MousePointer.
    EXPECT_EQ(notifications->count(), 11);
    EXPECT_EQ(paints(), 1);
}

TEST_F(PanelTest, ReadPropertiesSkipsValuesItCannotTake) {
    framewick::VariantPropertyBag bag;
    bag.writeProperty(QStringLiteral("BorderStyle"), 7, QVariant());
    bag.writeProperty(QStringLiteral("BackColor"), QStringLiteral("not a colour"), QVariant());
    bag.writeProperty(QStringLiteral("flatframecolor"), Rgb(1, 2, 3), QVariant()); // other letter case
    // 40000 is above 32767, the highest pointer value accepted.
    bag.writeProperty(QStringLiteral("MousePointer"), 40000, QVariant());
    bag.writeProperty(QStringLiteral("MouseIcon"), 12, QVariant());
    panel->ReadProperties(bag);

    EXPECT_EQ(panel->borderStyle(), framewick::pbsNone); // refused: keeps its zero
    EXPECT_EQ(panel->backColor(), 0u);                   // unconvertible: black
    EXPECT_EQ(panel->flatFrameColor(), Rgb(1, 2, 3));
    EXPECT_EQ(panel->shadow3DColor(), 0x80000010u); // not stored: default
    EXPECT_EQ(panel->mousePointer(), 0);
    // Of the eleven puts, BorderStyle, BackColor, MousePointer and MouseIcon fail. The seven left
    // are the stored FlatFrameColor and the six colours that load as defaults.
    EXPECT_EQ(notifications->count(), 7); // the four refused puts notify nothing
    EXPECT_EQ(paints(), 1);
}

TEST_F(PanelTest, ReadPropertiesMatchesKeysWithoutRegardToCase) {
    framewick::VariantPropertyBag bag;
    bag.writeProperty(QStringLiteral("bORDERsTYLE"), 1, QVariant());
    bag.writeProperty(QStringLiteral("MOUSEPOINTER"), 11, QVariant());
    panel->ReadProperties(bag);
    EXPECT_EQ(panel->borderStyle(), framewick::pbsFlat);
    EXPECT_EQ(panel->mousePointer(), 11);
}

TEST_F(PanelTest, EveryColourPutNotifiesAndRepaintsEvenWithAnEqualValue) {
    panel->InitProperties();
    notifications->clear();
    // InitProperties has already painted once, so later paints are counted as a difference from
    // here.
    const int before = paints();
    panel->setBackColor(Rgb(9, 9, 9));
    panel->setBackColor(Rgb(9, 9, 9));
    panel->setBorderStyle(framewick::pbsFlat);
    panel->setDarkShadow3DColor(0xFFFFFFFFu); // every 32-bit value is accepted
    // BackColor appears twice: the second put has the same value and is still announced.
    EXPECT_EQ(notifiedNames(), QStringList({"BackColor", "BackColor", "BorderStyle", "DarkShadow3DColor"}));
    // One repaint for each of the four puts, done before the setter returns, as no event loop runs
    // in between.
    EXPECT_EQ(paints() - before, 4);
    EXPECT_EQ(panel->darkShadow3DColor(), 0xFFFFFFFFu);
}

TEST_F(PanelTest, PointerPutsNotifyWithoutRepainting) {
    panel->InitProperties();
    notifications->clear();
    const int before = paints();
    EXPECT_EQ(panel->setMousePointer(11), ControlError::None);
    QPixmap icon(16, 16);
    icon.fill(Qt::red);
    // The pointer is still 11 here, so the icon is stored first and becomes the cursor with the 99
    // that follows.
    panel->setMouseIcon(icon);
    EXPECT_EQ(panel->setMousePointer(99), ControlError::None);
    EXPECT_EQ(notifiedNames(), QStringList({"MousePointer", "MouseIcon", "MousePointer"}));
    EXPECT_EQ(paints(), before);
    EXPECT_EQ(panel->mousePointer(), 99);
    EXPECT_EQ(panel->mouseIcon().size(), QSize(16, 16));
    // 99 selects the panel's own icon, hence a bitmap cursor and not one of Qt's standard shapes.
    EXPECT_EQ(widget->cursor().shape(), Qt::BitmapCursor);
}

TEST_F(PanelTest, MousePointerCodesSetTheCursor) {
    panel->setMousePointer(11);
    EXPECT_EQ(widget->cursor().shape(), Qt::WaitCursor);
    panel->setMousePointer(3);
    EXPECT_EQ(widget->cursor().shape(), Qt::IBeamCursor);
    // Follows two other codes on purpose, so the panel has to withdraw a cursor that was really
    // set.
    panel->setMousePointer(0);
    EXPECT_FALSE(widget->testAttribute(Qt::WA_SetCursor)); // the default inherits the window's
}

struct RefusedPut {
    const char* what;
    // Takes the panel as a parameter, so a row can hold a call to whichever setter it tests.
    std::function<ControlError(framewick::PanelInterface&)> put;
    // A style outside 0 to 4 gives 380, and a pointer value outside the signed 16-bit range gives
    // 6.
    int errorNumber;
};

TEST_F(PanelTest, RefusedPutsReportTheirErrorAndChangeNothing) {
    panel->InitProperties();
    // Neither zero nor the default, so a refused put that cleared or reset the property would show
    // in the checks at the end. The same goes for the pointer value 2.
    panel->setBorderStyle(framewick::pbs3DInset);
    panel->setMousePointer(2);
    notifications->clear();
    const int before = paints();

    const RefusedPut cases[] = {
        {"BorderStyle 5", [](auto& p) { return p.setBorderStyle(5); }, 380},
        {"BorderStyle -1", [](auto& p) { return p.setBorderStyle(-1); }, 380},
        {"MousePointer 40000", [](auto& p) { return p.setMousePointer(40000); }, 6},
        {"MousePointer -32769", [](auto& p) { return p.setMousePointer(-32769); }, 6},
    };
    for (const RefusedPut& c : cases)
        EXPECT_EQ(static_cast<int>(c.put(*panel)), c.errorNumber) << c.what;
    // Through the property system the error cannot be reported, but nothing changes either.
    widget->setProperty("BorderStyle", 9);

    EXPECT_EQ(panel->borderStyle(), framewick::pbs3DInset);
    EXPECT_EQ(panel->mousePointer(), 2);
    EXPECT_EQ(notifications->count(), 0);
    EXPECT_EQ(paints(), before);
}

TEST_F(PanelTest, TheLimitsOfEachRangeAreAccepted) {
    EXPECT_EQ(panel->setBorderStyle(0), ControlError::None);
    EXPECT_EQ(panel->setBorderStyle(4), ControlError::None);
    // The pointer's limits are those of a signed 16-bit number. The refused values of the test
    // above, -32769 and 40000, lie beyond them.
    EXPECT_EQ(panel->setMousePointer(-32768), ControlError::None);
    EXPECT_EQ(panel->setMousePointer(32767), ControlError::None);
    EXPECT_EQ(panel->mousePointer(), 32767);
}

TEST_F(PanelTest, PropertiesAreReachableByName) {
    // A container that knows only names uses the property system.
    widget->setProperty("BorderStyle", 2);
    // The colour travels as an unsigned 32-bit value inside the QVariant and is read back as
    // quint32.
    widget->setProperty("BackColor", QVariant::fromValue(Rgb(4, 5, 6)));
    EXPECT_EQ(panel->borderStyle(), framewick::pbsFlatShadow);
    EXPECT_EQ(widget->property("BackColor").value<quint32>(), Rgb(4, 5, 6));
    // invokeMethod gives true when it finds a method of this name and can call it, so this proves
    // that Refresh is reachable without the interface.
    EXPECT_TRUE(QMetaObject::invokeMethod(widget, "Refresh"));
}

} // namespace
} // namespace paneltest
