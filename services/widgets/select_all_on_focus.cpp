#include "select_all_on_focus.h"

#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

namespace ql {

SelectAllOnFocus::SelectAllOnFocus(QObject* parent) : QObject(parent) {}

void SelectAllOnFocus::Watch(QWidget* box) {
    box->installEventFilter(this);
}

bool SelectAllOnFocus::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::FocusIn)
        return false;
    // The selection waits until the click that may have brought the focus has placed its
    // cursor, or that click would undo it.
    QMetaObject::invokeMethod(
        watched,
        [box = QPointer<QObject>(watched)] {
            if (auto* line = qobject_cast<QLineEdit*>(box))
                line->selectAll();
            else if (auto* text = qobject_cast<QPlainTextEdit*>(box))
                text->selectAll();
        },
        Qt::QueuedConnection);
    return false;
}

} // namespace ql
