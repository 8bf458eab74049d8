// A stand-in for the toolbar companion, which a test's private bus starts from a service file:
//
//   fake_toolbar_companion LOG DELAY [--lacks METHOD] [--never-answers]
//
// It waits DELAY milliseconds ("never": for ever) before it takes the companion's name on the
// bus that started it, then appends one line per call to LOG: the method, then its arguments,
// and answers the call when an answer is asked for. With --lacks it ignores calls of METHOD, as
// a companion of another version would; with --never-answers it takes the name but never
// handles nor answers a call. It ends with the bus.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QStringList>
#include <QTimer>

#include <cstdlib>

namespace {

class Companion final : public QDBusVirtualObject {
  public:
    Companion(QString log, QString lacks, bool answers)
        : log_(std::move(log)), lacks_(std::move(lacks)), answers_(answers) {}

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (!answers_)
            return true;
        if (message.member() == lacks_)
            return false;
        QStringList line{message.member()};
        for (const QVariant& argument : message.arguments())
            line.append(argument.toString());
        {
            // Written out before the answer: whoever has the answer finds the line.
            QFile file(log_);
            if (file.open(QIODevice::Append))
                file.write((line.join(' ') + '\n').toUtf8());
        }
        if (message.isReplyRequired())
            connection.send(message.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

  private:
    QString log_;
    QString lacks_;
    bool answers_;
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() < 2)
        return EXIT_FAILURE;
    const QString log = arguments.takeFirst();
    const QString delay = arguments.takeFirst();
    QString lacks;
    bool answers = true;
    while (!arguments.isEmpty()) {
        const QString option = arguments.takeFirst();
        if (option == "--lacks" && !arguments.isEmpty())
            lacks = arguments.takeFirst();
        else if (option == "--never-answers")
            answers = false;
        else
            return EXIT_FAILURE;
    }
    // The bus that started it, whose going away ends it (the bus's test is over).
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::ActivationBus, "bus");
    if (!bus.isConnected())
        return EXIT_FAILURE;
    QTimer busWatch;
    QObject::connect(&busWatch, &QTimer::timeout, [&bus] {
        if (!bus.isConnected())
            QCoreApplication::quit();
    });
    busWatch.start(100);

    Companion companion(log, lacks, answers);
    if (delay != "never") {
        QTimer::singleShot(delay.toInt(), [&bus, &companion] {
            if (!bus.registerVirtualObject("/", &companion) ||
                !bus.registerService("Sidecar.ombToolbarProxy"))
                QCoreApplication::exit(EXIT_FAILURE);
        });
    }
    return QCoreApplication::exec();
}
