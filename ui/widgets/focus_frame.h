#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace ql {

// Draws a frame in the highlight colour along the inside edge of whichever watched control
// has the keyboard focus, so the user sees where the keys go also in lists and read-only
// boxes whose style shows focus faintly or not at all.
class FocusFrame final : public QObject {
    Q_OBJECT

  public:
    explicit FocusFrame(QObject* parent);
    ~FocusFrame() override;

    void Watch(QWidget* control);
    // The control the frame lies on now, or nullptr.
    QWidget* Framed() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FollowFocus(QWidget* now);

    QPointer<QWidget> frame_;
};

} // namespace ql
