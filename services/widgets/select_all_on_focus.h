#pragma once

#include <QObject>

class QWidget;

namespace ql {

// Selects all text of a text box (one-line or multi-line) whenever it receives the keyboard
// focus, however the focus came, so that typing replaces it.
class SelectAllOnFocus final : public QObject {
    Q_OBJECT

  public:
    explicit SelectAllOnFocus(QObject* parent = nullptr);

    void Watch(QWidget* box);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace ql
