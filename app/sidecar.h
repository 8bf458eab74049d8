#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QGuiApplication;
class QWidget;

namespace ql {
class WorkerThread;

// The link to the toolbar companion, a separately installed program of the same maker that may
// be missing: the session-bus service "Sidecar.ombToolbarProxy", whose methods are called by
// name with no interface. The program only tells it things and reads nothing back; every
// failure (no bus, no companion, a method it lacks, a call that fails) is ignored silently.
//
// Nothing here waits for the companion. The calls go to the bus without asking for an answer,
// in order, from a thread of the link's own; the bus delivers them in that order, holding them
// while it starts a companion that is installed but not running yet. Should this program end
// before the companion has taken its name, the bus drops all of its calls together, so the
// companion hears either every call or none.
class ToolBarLink final : public QObject {
    Q_OBJECT

  public:
    // busAddress "" is the desktop session's bus; tests give a private one.
    explicit ToolBarLink(QString busAddress = {}, QObject* parent = nullptr);
    // Sends nothing more; calls that have not reached the bus by now may be lost (Finish first).
    ~ToolBarLink() override;
    ToolBarLink(const ToolBarLink&) = delete;
    ToolBarLink& operator=(const ToolBarLink&) = delete;

    // Connects to the bus and asks the companion to show its toolbar (the bus starts it when it
    // is installed but not running). Once per link; later calls go nowhere without it.
    void ToolBarStart();
    // Tells the companion that a window has loaded, or that it goes away, by its native id.
    void ToolBarMarkForm(QWidget* form);
    void ToolBarUnMarkForm(QWidget* form);

    // Waits, off the GUI thread, until the bus holds every call made so far, then emits
    // Finished; after kFinishBoundMs at the latest whatever happened. The program ends on it.
    // Calls made afterwards go nowhere.
    void Finish();
    static constexpr int kFinishBoundMs = 250;

  signals:
    void Finished();

  private:
    class Line;

    void EmitFinishedOnce();

    QString busAddress_;
    std::unique_ptr<WorkerThread> worker_;
    Line* line_ = nullptr; // lives on worker_'s thread, which deletes it as it ends
    bool finishing_ = false;
    bool finished_ = false;
};

// Ends app once its last window has closed and link has finished with the companion, in place
// of Qt's quit at the last window's close, which could lose the companion's last call.
void QuitWhenLastWindowClosed(QGuiApplication& app, ToolBarLink& link);

} // namespace ql
