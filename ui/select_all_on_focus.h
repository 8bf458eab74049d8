#pragma once

#include <QObject>

class QWidget;

// Selects all text of a text box (one-line or multi-line) whenever it receives the keyboard
// focus, so that typing replaces it. Install it before anything else that watches the box's
// focus: it lets the box take the focus first, then selects, and stops the event there.
class SelectAllOnFocus final : public QObject {
    Q_OBJECT

  public:
    explicit SelectAllOnFocus(QObject* parent = nullptr);

    void Watch(QWidget* box);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
