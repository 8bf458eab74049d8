#include "ui/widgets/select_all_on_focus.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

namespace ql {
namespace {

// Set on a box while the focus has left it for another window, a pop-up or the menu bar.
constexpr const char* kAwayProperty = "qlSelectAllAway";
// Set on a box whose next arrival of the focus selects nothing.
constexpr const char* kSkipProperty = "qlSelectAllSkip";

// The focus leaves the box, and comes back to it, with one of these when it goes away only for
// a while: to another window (a message box, a dialog, another program), to a pop-up menu, or
// to the menu bar (Alt, or a menu's access key), which gives it back to the box it took it from.
bool OnlyLeftForAWhile(Qt::FocusReason reason) {
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
           reason == Qt::MenuBarFocusReason;
}

bool TakeFlag(QObject* box, const char* name) {
    const bool set = box->property(name).toBool();
    box->setProperty(name, QVariant());
    return set;
}

} // namespace

SelectAllOnFocus::SelectAllOnFocus(QObject* parent) : QObject(parent) {}

void SelectAllOnFocus::Watch(QWidget* box) {
    box->installEventFilter(this);
}

void SelectAllOnFocus::FocusWithoutSelecting(QWidget* box) {
    if (box->hasFocus())
        return;
    box->setProperty(kSkipProperty, true);
    box->setFocus(Qt::OtherFocusReason);
}

bool SelectAllOnFocus::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        const bool away = OnlyLeftForAWhile(static_cast<QFocusEvent*>(event)->reason());
        watched->setProperty(kAwayProperty, away ? QVariant(true) : QVariant());
        return false;
    }
    if (event->type() != QEvent::FocusIn)
        return false;
    const bool cameBack =
        TakeFlag(watched, kAwayProperty) && OnlyLeftForAWhile(static_cast<QFocusEvent*>(event)->reason());
    if (TakeFlag(watched, kSkipProperty) || cameBack)
        return false;
    // The selection waits until the click that may have brought the focus has placed its
    // cursor, or that click would undo it; a focus that has moved on by then leaves it alone.
    QMetaObject::invokeMethod(
        watched,
        [box = QPointer<QObject>(watched)] {
            if (!box || !static_cast<QWidget*>(box.data())->hasFocus())
                return;
            if (auto* line = qobject_cast<QLineEdit*>(box))
                line->selectAll();
            else if (auto* text = qobject_cast<QPlainTextEdit*>(box))
                text->selectAll();
        },
        Qt::QueuedConnection);
    return false;
}

} // namespace ql
