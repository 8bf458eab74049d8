#pragma once

#include <QApplication>
#include <QEvent>
#include <QMessageBox>

namespace ql::test {

// A message box nobody answered in advance would wait for a person forever: it is closed as
// soon as it shows. The test hook has recorded it all the same, so the test still sees it.
class UnexpectedBoxCloser final : public QObject {
  public:
    UnexpectedBoxCloser() { qApp->installEventFilter(this); }
    ~UnexpectedBoxCloser() override { qApp->removeEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (auto* box = qobject_cast<QMessageBox*>(watched); box && event->type() == QEvent::Show)
            QMetaObject::invokeMethod(box, &QMessageBox::reject, Qt::QueuedConnection);
        return false;
    }
};

} // namespace ql::test
