#pragma once

#include <QObject>

class QWidget;

namespace ql {

// Selects all text of a text box (one-line or multi-line) when the keyboard focus moves to
// it, however it came (Tab, a click, a program's choice), so that typing replaces it. Focus
// that only comes back to the box it left (from another window such as a message box or a
// dialog, from a pop-up menu, or from the menu bar and its menus) leaves the text and its
// selection as they were.
class SelectAllOnFocus final : public QObject {
    Q_OBJECT

  public:
    explicit SelectAllOnFocus(QObject* parent = nullptr);

    void Watch(QWidget* box);

    // Gives box the focus without selecting: the arrival this causes selects nothing, also
    // when it only happens once box's window is next activated.
    void FocusWithoutSelecting(QWidget* box);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace ql
