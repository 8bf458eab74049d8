#include "app/sidecar.h"

#include "services/threads/worker_thread.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <chrono>
#include <optional>

namespace ql {
namespace {

constexpr const char* kCompanionService = "Sidecar.ombToolbarProxy";
constexpr const char* kCompanionPath = "/";
// Destroying the link waits this long for a call to the bus that is under way.
constexpr std::chrono::milliseconds kStopWait{100};

int32_t NativeId(QWidget* form) {
    // The companion takes the id as a 32-bit integer; X11 window ids fit in one.
    return static_cast<int32_t>(form->winId());
}

} // namespace

// The link's connection to the bus. Lives on the link's worker thread: connecting blocks until
// the bus has answered, and the bus may be slow.
class ToolBarLink::Line final : public QObject {
    Q_OBJECT

  public:
    Line() : connectionName_("quiverleaf-toolbar-" + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}
    ~Line() override { QDBusConnection::disconnectFromBus(connectionName_); }

    void Connect(const QString& busAddress) {
        QDBusConnection connection =
            busAddress.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_)
                                 : QDBusConnection::connectToBus(busAddress, connectionName_);
        if (connection.isConnected())
            bus_ = connection;
    }

    // Hands the call to the bus without asking for an answer: the bus sends none, not even for
    // a companion that is missing or lacks the method, and this never waits for the companion.
    // The bus starts a companion that is installed but not running, holds the calls meanwhile
    // and delivers them in the order they were sent.
    void Send(const char* method, const QVariantList& arguments) {
        if (!bus_)
            return;
        QDBusMessage call =
            QDBusMessage::createMethodCall(kCompanionService, kCompanionPath, QString(), method);
        call.setArguments(arguments);
        call.setAutoStartService(true);
        bus_->send(call);
    }

    // Asks the bus itself something and waits for its answer (at most timeoutMs), then emits
    // OnTheBus. The bus handles a connection's messages in order, so once it has answered it
    // holds every call sent before: ending the program can no longer lose the last of them.
    void Settle(int timeoutMs) {
        if (bus_) {
            const QDBusMessage question = QDBusMessage::createMethodCall(
                "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId");
            bus_->call(question, QDBus::Block, timeoutMs);
        }
        emit OnTheBus();
    }

  signals:
    void OnTheBus();

  private:
    QString connectionName_;
    std::optional<QDBusConnection> bus_; // empty when the bus could not be reached
};

ToolBarLink::ToolBarLink(QString busAddress, QObject* parent)
    : QObject(parent), busAddress_(std::move(busAddress)) {}

ToolBarLink::~ToolBarLink() {
    // A thread stuck in a call to the bus is left to end with the process, with its line.
    if (worker_ && !worker_->Stop(kStopWait))
        (void)worker_.release();
}

void ToolBarLink::ToolBarStart() {
    if (worker_)
        return;
    worker_ = std::make_unique<WorkerThread>("toolbar-link");
    line_ = new Line;
    worker_->Adopt(line_);
    connect(line_, &Line::OnTheBus, this, &ToolBarLink::EmitFinishedOnce, Qt::QueuedConnection);
    worker_->Post([line = line_, address = busAddress_] {
        line->Connect(address);
        line->Send("ShowToolBar", {});
    });
}

void ToolBarLink::ToolBarMarkForm(QWidget* form) {
    if (worker_ && !finishing_ && form)
        worker_->Post([line = line_, id = NativeId(form)] { line->Send("MarkForm", {id}); });
}

void ToolBarLink::ToolBarUnMarkForm(QWidget* form) {
    if (worker_ && !finishing_ && form)
        worker_->Post([line = line_, id = NativeId(form)] { line->Send("UnMarkForm", {id}); });
}

void ToolBarLink::Finish() {
    if (finishing_)
        return;
    finishing_ = true;
    // The bound holds even while the worker is still connecting to a bus that does not answer.
    QTimer::singleShot(kFinishBoundMs, this, &ToolBarLink::EmitFinishedOnce);
    if (worker_)
        worker_->Post([line = line_] { line->Settle(kFinishBoundMs); });
    else
        QMetaObject::invokeMethod(this, &ToolBarLink::EmitFinishedOnce, Qt::QueuedConnection);
}

void ToolBarLink::EmitFinishedOnce() {
    if (finished_)
        return;
    finished_ = true;
    emit Finished();
}

void QuitWhenLastWindowClosed(QGuiApplication& app, ToolBarLink& link) {
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &link, &ToolBarLink::Finish);
    QObject::connect(&link, &ToolBarLink::Finished, &app, &QCoreApplication::quit);
}

} // namespace ql

#include "sidecar.moc"
