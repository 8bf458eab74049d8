#include "ui/widgets/dialog_window.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QWidget>

namespace ql {
namespace {

// Undoes an iconify that a window manager applied to a dialog (some iconify a whole group of
// windows when one of them is), and brings the owner back with it.
class StayInSight final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::WindowStateChange)
            return false;
        auto* dialog = static_cast<QWidget*>(watched);
        if (!(dialog->windowState() & Qt::WindowMinimized))
            return false;
        dialog->setWindowState(dialog->windowState() & ~Qt::WindowMinimized);
        if (QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
            owner && (owner->windowState() & Qt::WindowMinimized))
            owner->setWindowState(owner->windowState() & ~Qt::WindowMinimized);
        return false;
    }
};

} // namespace

void SetUpDialogWindow(QWidget* dialog) {
    // A fixed size, when the dialog asked for one, stays.
    const Qt::WindowFlags kept = dialog->windowFlags() & Qt::MSWindowsFixedSizeDialogHint;
    const Qt::WindowFlags flags =
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | kept;
    QWidget* owner = dialog->parentWidget();
    if (!owner) {
        // A dialog without an owner would be a window of its own in the task bar; it belongs
        // to the window the user is working in.
        QWidget* active = QApplication::activeWindow();
        if (active && active != dialog)
            owner = active;
    }
    // Dialogs are windows of their own even when their owner is a control inside a window.
    dialog->setParent(owner, flags);
    dialog->installEventFilter(new StayInSight(dialog));
}

int WidthForTitle(const QWidget* dialog) {
    // Window managers draw titles in a bold face, often a little larger than the program's,
    // beside an icon and up to four buttons of about the title's height.
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    if (titleFont.pointSizeF() > 0)
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    const QFontMetrics metrics(titleFont);
    return metrics.horizontalAdvance(dialog->windowTitle()) + 6 * metrics.height();
}

} // namespace ql
