/*
 * Keeps one overlay widget and moves it onto whichever watched control has the focus. The
 * application's focusChanged signal drives FollowFocus, which places or hides the overlay, while
 * an event filter on each control refits it after a resize. The overlay is a child of the framed
 * control, so it can be destroyed along with it; frame_ is a QPointer for that reason.
 */
#include "ui/widgets/focus_frame.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace ql {
namespace {

constexpr const char* kWatchedProperty = "qlFocusFrame";
constexpr int kLineWidth = 2;

// The frame itself: a see-through overlay on the focused control that lets the mouse through.
class FrameOverlay final : public QWidget {
  public:
    FrameOverlay() {
        setObjectName(QStringLiteral("focusFrame"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The Active group is named outright so the colour stays the same when the window is
        // inactive.
        const QColor colour = palette().color(QPalette::Active, QPalette::Highlight);
        const QRect r = rect();
        painter.fillRect(QRect(r.left(), r.top(), r.width(), kLineWidth), colour);
        // QRect::bottom() is the last row inside: at height 20 it is 19, so the strip starts at 18
        // and fills rows 18 and 19.
        painter.fillRect(QRect(r.left(), r.bottom() - kLineWidth + 1, r.width(), kLineWidth), colour);
        painter.fillRect(QRect(r.left(), r.top(), kLineWidth, r.height()), colour);
        painter.fillRect(QRect(r.right() - kLineWidth + 1, r.top(), kLineWidth, r.height()), colour);
    }
};

} // namespace

FocusFrame::FocusFrame(QObject* parent) : QObject(parent) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FollowFocus(now); });
}

FocusFrame::~FocusFrame() {
    // Null if a control already took the overlay down with it; deleting null does nothing.
    delete frame_.data();
}

void FocusFrame::Watch(QWidget* control) {
    // Marks the control as this frame's (a dialog may have a frame of its own).
    control->setProperty(kWatchedProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    control->installEventFilter(this);
    // A control that already has the focus causes no focusChanged signal, so it is framed at once.
    if (control->hasFocus())
        FollowFocus(control);
}

QWidget* FocusFrame::Framed() const {
    return frame_ && frame_->isVisible() ? frame_->parentWidget() : nullptr;
}

void FocusFrame::FollowFocus(QWidget* now) {
    // An unwatched control has no such property and reads as null, which never equals this.
    if (!now || now->property(kWatchedProperty).value<QObject*>() != this) {
        if (frame_)
            frame_->hide();
        return;
    }
    if (!frame_)
        frame_ = new FrameOverlay;
    // setParent hides the widget, hence the show() below.
    if (frame_->parentWidget() != now)
        frame_->setParent(now);
    frame_->setGeometry(now->rect());
    frame_->raise();
    frame_->show();
}

bool FocusFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && frame_ && frame_->parentWidget() == watched)
        frame_->setGeometry(static_cast<QWidget*>(watched)->rect());
    // False lets the control handle its own resize as well.
    return false;
}

} // namespace ql
