#pragma once

class QWidget;

namespace ql {

// Makes dialog a dialog window of its owner's window (its parent's window, or the active
// window when it has no parent): a title and a close button only, no minimise or maximise
// button, kept above that window. A window manager that iconifies the dialog anyway gets it
// back at once, together with its owner, so a modal dialog can never take the main window
// out of sight. Call before the dialog is shown; every dialog and message box of the program
// goes through here.
void SetUpDialogWindow(QWidget* dialog);

// The least width at which a window manager's title bar shows dialog's whole title beside
// its buttons.
int WidthForTitle(const QWidget* dialog);

} // namespace ql
