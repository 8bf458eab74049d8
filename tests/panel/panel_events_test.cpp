// Mouse input on the panel reaches the container as the panel's events.

#include "tests/panel/panel_fixture.h"

#include <QMouseEvent>

namespace paneltest {
namespace {

struct MouseCase {
    const char* what;
    QEvent::Type type;
    Qt::MouseButton button;
    // The buttons held once the event has happened, as Qt reports them: a press includes its own
    // button, a release no longer does.
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
    QPointF position;
    // Spied on by signature text, because the test binary does not link the library and so cannot
    // take the address of the panel's signals.
    const char* signal;
    // Left counts 1, right 2 and middle 4. A press or release carries the button that changed,
    // while a move carries the sum of those held: left and middle give 1 + 4 = 5.
    int expectedButton;
    // Shift counts 1, Ctrl 2 and Alt 4, added together: Ctrl+Alt gives 6.
    int expectedShift;
};

TEST_F(PanelTest, MouseEventsCarryButtonShiftAndPositionUnchanged) {
    const MouseCase cases[] = {
        {"left press with Shift",
         QEvent::MouseButtonPress,
         Qt::LeftButton,
         Qt::LeftButton,
         Qt::ShiftModifier,
         {12.5, 7.25},
         SIGNAL(MouseDown(int, int, float, float)),
         1,
         1},
        {"right press with Ctrl+Alt",
         QEvent::MouseButtonPress,
         Qt::RightButton,
         Qt::RightButton,
         Qt::ControlModifier | Qt::AltModifier,
         {99, 49},
         SIGNAL(MouseDown(int, int, float, float)),
         2,
         6},
        {"move with left and middle held",
         QEvent::MouseMove,
         Qt::NoButton,
         Qt::LeftButton | Qt::MiddleButton,
         Qt::NoModifier,
         {0.5, 30},
         SIGNAL(MouseMove(int, int, float, float)),
         5,
         0},
        {"move with no button",
         QEvent::MouseMove,
         Qt::NoButton,
         Qt::NoButton,
         Qt::NoModifier,
         {3, 4},
         SIGNAL(MouseMove(int, int, float, float)),
         0,
         0},
        {"middle release with Ctrl",
         QEvent::MouseButtonRelease,
         Qt::MiddleButton,
         Qt::NoButton,
         Qt::ControlModifier,
         {40, 2},
         SIGNAL(MouseUp(int, int, float, float)),
         4,
         2},
    };
    for (const MouseCase& c : cases) {
        // A fresh spy for each row keeps the expected count at 1.
        QSignalSpy spy(widget, c.signal);
        QMouseEvent event(c.type, c.position, widget->mapToGlobal(c.position), c.button, c.buttons,
                          c.modifiers);
        // sendEvent delivers before it returns, so the spy can be read at once without running the
        // event loop.
        QCoreApplication::sendEvent(widget, &event);
        ASSERT_EQ(spy.count(), 1) << c.what;
        const QList<QVariant> arguments = spy.at(0);
        EXPECT_EQ(arguments.at(0).toInt(), c.expectedButton) << c.what;
        EXPECT_EQ(arguments.at(1).toInt(), c.expectedShift) << c.what;
        // The signal carries floats, so the expected coordinate is narrowed the same way.
        // Fractions such as 12.5 and 7.25 show that nothing is rounded to whole pixels.
        EXPECT_EQ(arguments.at(2).toFloat(), float(c.position.x())) << c.what;
        EXPECT_EQ(arguments.at(3).toFloat(), float(c.position.y())) << c.what;
    }
}

TEST_F(PanelTest, ClickAndDoubleClickAreRaised) {
    QSignalSpy downs(widget, SIGNAL(MouseDown(int, int, float, float)));
    QSignalSpy ups(widget, SIGNAL(MouseUp(int, int, float, float)));
    QSignalSpy clicks(widget, SIGNAL(Click()));
    QSignalSpy doubleClicks(widget, SIGNAL(DblClick()));
    // All events here concern the left button; held is what remains pressed afterwards, so
    // releases pass NoButton.
    const auto send = [this](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    };

    // A double click as the window system delivers it: press, release, press, double click, release.
    send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {10, 10}, Qt::NoButton);
    EXPECT_EQ(clicks.count(), 1);
    send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    send(QEvent::MouseButtonDblClick, {10, 10}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {10, 10}, Qt::NoButton);
    EXPECT_EQ(doubleClicks.count(), 1);
    EXPECT_EQ(clicks.count(), 1); // the release that ends a double click is no click
    // The double click event raises DblClick in place of a MouseDown, so the two plain presses are
    // all that is counted. Both releases raise MouseUp, including the one that gives no Click.
    EXPECT_EQ(downs.count(), 2);
    EXPECT_EQ(ups.count(), 2);

    // A press dragged off the panel before release is no click either.
    send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    // The panel is 100 pixels wide, so x = 150 lies outside it.
    send(QEvent::MouseButtonRelease, {150, 10}, Qt::NoButton);
    EXPECT_EQ(clicks.count(), 1);
}

} // namespace
} // namespace paneltest
