#pragma once

#include <QObject>
#include <QPointer>

class QPushButton;
class QWidget;

namespace ql {

// Chooses a window's default button by focus: while box has the keyboard focus, button is the
// default (the window's key handling presses it on Enter); when the focus leaves it,
// normalDefault is again. Default here is QPushButton's default property, which also draws
// the button as the default one.
class DefaultButtonSwitch final : public QObject {
    Q_OBJECT

  public:
    explicit DefaultButtonSwitch(QObject* parent = nullptr);

    void Attach(QPushButton* normalDefault, QPushButton* button, QWidget* box);

    // The button of window (or its children) whose default property is set, or nullptr.
    static QPushButton* CurrentDefaultButton(const QWidget* window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QPushButton> normalDefault_;
    QPointer<QPushButton> button_;
    QPointer<QWidget> box_;
};

} // namespace ql
