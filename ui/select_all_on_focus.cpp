#include "select_all_on_focus.h"

#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

SelectAllOnFocus::SelectAllOnFocus(QObject* parent) : QObject(parent) {}

void SelectAllOnFocus::Watch(QWidget* box) {
    box->installEventFilter(this);
}

bool SelectAllOnFocus::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::FocusIn)
        return false;
    // A line edit sets its own selection while it takes the focus; select after that.
    watched->event(event);
    if (auto* line = qobject_cast<QLineEdit*>(watched))
        line->selectAll();
    else if (auto* text = qobject_cast<QPlainTextEdit*>(watched))
        text->selectAll();
    return true;
}
