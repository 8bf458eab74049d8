#include "app/sidecar.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QUuid>
#include <QWidget>

namespace ql {
namespace {

constexpr const char* kCompanionService = "Sidecar.ombToolbarProxy";
constexpr const char* kCompanionPath = "/";
// A companion that stops answering costs the window at most this much once; it is then dropped.
constexpr int kCallTimeoutMs = 1000;

bool CompanionIsMissing(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ErrorMessage)
        return false;
    // A method the companion lacks is its own matter; a companion that is not there, or does
    // not answer, is not called again.
    const QDBusError::ErrorType error = QDBusError(reply).type();
    return error == QDBusError::ServiceUnknown || error == QDBusError::NoReply ||
           error == QDBusError::Disconnected || error == QDBusError::Timeout ||
           error == QDBusError::TimedOut || error == QDBusError::NoServer;
}

int32_t NativeId(QWidget* form) {
    // The companion takes the id as a 32-bit integer; X11 window ids fit in one.
    return static_cast<int32_t>(form->winId());
}

} // namespace

ToolBarLink::ToolBarLink(QString busAddress)
    : busAddress_(std::move(busAddress)),
      connectionName_("quiverleaf-toolbar-" + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

ToolBarLink::~ToolBarLink() {
    toolBarProxy_.reset();
    QDBusConnection::disconnectFromBus(connectionName_);
}

void ToolBarLink::ToolBarStart() {
    auto connection = std::make_unique<QDBusConnection>(
        busAddress_.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_)
                              : QDBusConnection::connectToBus(busAddress_, connectionName_));
    if (!connection->isConnected())
        return;
    toolBarProxy_ = std::move(connection);
    Call("ShowToolBar", {});
}

void ToolBarLink::ToolBarMarkForm(QWidget* form) {
    if (toolBarProxy_ && form)
        Call("MarkForm", {NativeId(form)});
}

void ToolBarLink::ToolBarUnMarkForm(QWidget* form) {
    if (toolBarProxy_ && form)
        Call("UnMarkForm", {NativeId(form)});
}

bool ToolBarLink::Call(const char* method, const QVariantList& arguments) {
    if (!toolBarProxy_)
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kCompanionService, kCompanionPath, QString(), method);
    call.setArguments(arguments);
    // Waits for the answer without running the window's event loop meanwhile.
    const QDBusMessage reply = toolBarProxy_->call(call, QDBus::Block, kCallTimeoutMs);
    if (CompanionIsMissing(reply)) {
        toolBarProxy_.reset();
        return false;
    }
    return true;
}

} // namespace ql
