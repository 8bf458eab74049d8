// The main window's keyboard: the keys it handles before the focused control does.
#include "ui/frm_main.h"

#include "ui_frm_main.h"

#include "ui/widgets/default_button_switch.h"
#include "ui/widgets/tab_set.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>

namespace ql {

namespace {

// The modifiers that count: the keypad flag only tells where Enter was pressed.
Qt::KeyboardModifiers Modifiers(const QKeyEvent* event) {
    return event->modifiers() & ~Qt::KeypadModifier;
}

bool IsEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

void SelectAll(QObject* box) {
    if (auto* line = qobject_cast<QLineEdit*>(box))
        line->selectAll();
    else if (auto* text = qobject_cast<QPlainTextEdit*>(box))
        text->selectAll();
}

} // namespace

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) &&
        watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this)
        return HandleFileDrag(event);
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // A key press travels from the focused control up to the window; it is seen once, at
        // the control that has the focus (or at the window when nothing has).
        QWidget* focused = QApplication::focusWidget();
        if (widget->window() == this && (widget == focused || (focused == nullptr && widget == this)))
            return HandleWindowKey(static_cast<QKeyEvent*>(event));
    }
    return QMainWindow::eventFilter(watched, event);
}

bool frmMain::HandleWindowKey(QKeyEvent* event) {
    if (!isOnline_)
        return HandleIdleKey(event);
    // While busy only Esc acts: it presses Cancel when the progress display shows, and stops
    // a fetch otherwise. The Cancel button keeps its own keys; every other key is ignored.
    if (event->key() == Qt::Key_Escape && Modifiers(event) == Qt::NoModifier) {
        if (pnlProgress_->isVisible())
            cmdCancel_->click();
        else if (currentRun_ != 0)
            CancelGeneration();
        else
            cancelTransfer_->store(true);
        return true;
    }
    return QApplication::focusWidget() != cmdCancel_;
}

bool frmMain::HandleIdleKey(QKeyEvent* event) {
    // While the menu bar has the keyboard (after Alt), its keys are its own: Esc leaves the
    // menu, Enter opens the highlighted item.
    if (qobject_cast<QMenuBar*>(QApplication::focusWidget()))
        return false;
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = Modifiers(event);
    QObject* focused = QApplication::focusWidget();

    if (modifiers == Qt::NoModifier && key == Qt::Key_Escape) {
        // A generation of a fraction of a second may end before the user's Esc for it lands.
        if (idleSinceMs_ < 0 || nowMs_() - idleSinceMs_ >= kEscAfterWorkMs)
            close();
        return true;
    }
    if (modifiers == Qt::ControlModifier && key == Qt::Key_Insert) {
        // Used up: the focused box would otherwise copy its own selection over the post.
        CopyPost();
        return true;
    }
    if (modifiers == Qt::ControlModifier && key == Qt::Key_PageDown) {
        tabs_->NextTab();
        return false;
    }
    if (modifiers == Qt::ControlModifier && key == Qt::Key_PageUp) {
        tabs_->PreviousTab();
        return false;
    }
    // A split post's parts, one after the other (Ctrl+PgUp and Ctrl+PgDn are the pages').
    if (modifiers == Qt::AltModifier && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
        ShowNextPart(key == Qt::Key_PageUp ? -1 : 1);
        return true;
    }
    if (modifiers == Qt::ControlModifier && key == Qt::Key_A &&
        (focused == ui_->txtReceivedXML || focused == ui_->txtGeneratedPost)) {
        SelectAll(focused);
        return true;
    }
    if (modifiers == Qt::ShiftModifier && IsEnter(key)) {
        // Used up: a focused Generate! would otherwise also start a generation.
        ShowFormatMenuAtButton();
        return true;
    }
    if (modifiers == Qt::NoModifier && IsEnter(key)) {
        PressDefaultButton();
        return true;
    }
    return false;
}

void frmMain::PressDefaultButton() {
    // A button with the focus is pressed itself; anywhere else the window's default button is.
    if (auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget())) {
        button->click();
        return;
    }
    if (QPushButton* button = ql::DefaultButtonSwitch::CurrentDefaultButton(this);
        button && button->isEnabled())
        button->click();
}

} // namespace ql
