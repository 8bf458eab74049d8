#pragma once

#include <QString>

#include <memory>

class QDBusConnection;
class QWidget;

namespace ql {

// The link to the toolbar companion, a separately installed program of the same maker that may
// be missing: the session-bus service "Sidecar.ombToolbarProxy", whose methods are called by
// name with no interface. The program only tells it things and reads nothing back; every
// failure (no bus, no companion, a method it lacks, a call that fails) is ignored silently.
class ToolBarLink {
  public:
    // busAddress "" is the desktop session's bus; tests give a private one.
    explicit ToolBarLink(QString busAddress = {});
    ~ToolBarLink();
    ToolBarLink(const ToolBarLink&) = delete;
    ToolBarLink& operator=(const ToolBarLink&) = delete;

    // Reaches the companion (the bus starts it when it is installed but not running) and asks
    // it to show its toolbar. Later calls go nowhere when it could not be reached.
    void ToolBarStart();
    // Tells the companion that a window has loaded, or that it goes away, by its native id.
    void ToolBarMarkForm(QWidget* form);
    void ToolBarUnMarkForm(QWidget* form);

  private:
    // Calls a method of the companion; false when the companion is not there at all.
    bool Call(const char* method, const QVariantList& arguments);

    QString busAddress_;
    QString connectionName_;
    std::unique_ptr<QDBusConnection> toolBarProxy_; // empty while the companion is unknown or gone
};

} // namespace ql
