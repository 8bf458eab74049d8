#pragma once

// Answers modal dialogs the way a person would, to test the wrappers' real dialogs: when a
// dialog is shown, the answer runs inside the dialog's own event loop (queued, so exec() has
// started). No timers: the dialog's Show event starts it.

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>

#include <functional>

namespace ql::test {

class DialogAnswerer final : public QObject {
  public:
    explicit DialogAnswerer(std::function<void(QDialog*)> answer) : answer_(std::move(answer)) {
        qApp->installEventFilter(this);
    }
    ~DialogAnswerer() override { qApp->removeEventFilter(this); }

    int DialogsShown() const { return shown_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() == QEvent::Show && dialog && dialog->isWindow()) {
            ++shown_;
            QMetaObject::invokeMethod(
                this,
                [this, shown = QPointer<QDialog>(dialog)] {
                    if (shown)
                        answer_(shown);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

  private:
    std::function<void(QDialog*)> answer_;
    int shown_ = 0;
};

} // namespace ql::test
