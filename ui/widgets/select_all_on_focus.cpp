#include "ui/widgets/select_all_on_focus.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

namespace ql {
namespace {

// Set on a box while the focus has left its window (or gone to a pop-up) from it.
constexpr const char* kAwayProperty = "qlSelectAllAway";
// Set on a box whose next arrival of the focus selects nothing.
constexpr const char* kSkipProperty = "qlSelectAllSkip";

bool OnlyLeftTheWindow(Qt::FocusReason reason) {
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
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
        const bool away = OnlyLeftTheWindow(static_cast<QFocusEvent*>(event)->reason());
        watched->setProperty(kAwayProperty, away ? QVariant(true) : QVariant());
        return false;
    }
    if (event->type() != QEvent::FocusIn)
        return false;
    const bool cameBack =
        TakeFlag(watched, kAwayProperty) && OnlyLeftTheWindow(static_cast<QFocusEvent*>(event)->reason());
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
