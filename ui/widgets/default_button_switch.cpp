#include "ui/widgets/default_button_switch.h"

#include <QEvent>
#include <QPushButton>
#include <QWidget>

namespace ql {
namespace {

// A window has one default button: button becomes it, and every other one of its window stops
// being it (buttons of dialogs that belong to the window are left alone).
void MakeOnlyDefault(QPushButton* button) {
    if (!button)
        return;
    const QWidget* window = button->window();
    for (QPushButton* other : window->findChildren<QPushButton*>()) {
        if (other != button && other->isDefault() && other->window() == window)
            other->setDefault(false);
    }
    button->setDefault(true);
}

} // namespace

DefaultButtonSwitch::DefaultButtonSwitch(QObject* parent) : QObject(parent) {}

void DefaultButtonSwitch::Attach(QPushButton* normalDefault, QPushButton* button, QWidget* box) {
    if (box_)
        box_->removeEventFilter(this);
    normalDefault_ = normalDefault;
    button_ = button;
    box_ = box;
    box->installEventFilter(this);
    if (box->hasFocus())
        MakeOnlyDefault(button);
}

QPushButton* DefaultButtonSwitch::CurrentDefaultButton(const QWidget* window) {
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->isDefault() && button->window() == window->window())
            return button;
    }
    return nullptr;
}

bool DefaultButtonSwitch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == box_) {
        if (event->type() == QEvent::FocusIn)
            MakeOnlyDefault(button_);
        else if (event->type() == QEvent::FocusOut)
            MakeOnlyDefault(normalDefault_);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ql
