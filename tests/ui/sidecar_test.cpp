/*
 * Tests how the main window reports its start and end over D-Bus to a companion program, and that
 * it works unharmed when the companion lacks a method or is absent. PrivateBus starts a bus
 * daemon, CompanionHost puts a companion object on that bus from a second thread, and the
 * companion writes the calls it receives to a CallLog. The tests then run a window whose form
 * marks go through a ToolBarLink and compare the log with the expected calls. The bus and the log
 * have to outlive the host, so they are declared before it.
 */
#include "tests/support/unexpected_box_closer.h"
#include "tests/ui/main_window_fixture.h"

#include "app/sidecar.h"

#include <QDBusConnection>
#include <QLineEdit>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace ql::test {
namespace {

constexpr const char* kService = "Sidecar.ombToolbarProxy";

// A session bus of the test's own, so no test reaches the desktop's.
class PrivateBus {
  public:
    // Address() is filled only after the daemon has printed it. If dbus-daemon is not installed,
    // or prints nothing within five seconds, the address stays empty and the tests stop at their
    // first ASSERT.
    PrivateBus() {
        const std::string config = folder_.File("bus.conf");
        // The socket lies in the temporary folder, so buses of parallel runs do not meet. The
        // policy lets any client own any name, which the companion needs to register its service.
        WriteFile(config, "<busconfig><type>session</type><listen>unix:path=" + folder_.File("socket") +
                              "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                              "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                              "<allow own=\"*\"/></policy></busconfig>");
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty())
            return;
        // With --nofork the daemon stays the direct child of daemon_, so kill() in the destructor
        // reaches it; --print-address=1 sends the address to standard output, where readLine()
        // picks it up.
        daemon_.start(daemon,
                      {"--nofork", "--print-address=1", "--config-file=" + QString::fromStdString(config)});
        if (daemon_.waitForReadyRead(5000))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        daemon_.kill();
        daemon_.waitForFinished();
    }
    // "" when the bus did not start.
    const QString& Address() const { return address_; }

  private:
    // Declared before daemon_ and therefore destroyed after it: the folder with the socket goes
    // only once the daemon has ended.
    TempDir folder_;
    QProcess daemon_;
    QString address_;
};

// Records what the program called, in order. Runs on a thread of its own, as a separate
// program would: the window waits for each answer.
class CallLog {
  public:
    // Called on the companion's thread while the test's thread may be reading, hence the lock here
    // and in Calls().
    void Add(const QString& call) {
        QMutexLocker lock(&mutex_);
        calls_.append(call);
    }
    // Returns a copy made under the lock, so the caller can compare it while further calls come
    // in.
    QStringList Calls() {
        QMutexLocker lock(&mutex_);
        return calls_;
    }

  private:
    QMutex mutex_;
    QStringList calls_;
};

// The slots are the D-Bus interface: they are exported under their C++ names, so renaming one
// changes what callers can reach.
class FullCompanion : public QObject {
    Q_OBJECT
  public:
    explicit FullCompanion(CallLog& log) : log_(log) {}
  public slots:
    void ShowToolBar() { log_.Add("ShowToolBar"); }
    void MarkForm(int window) { log_.Add("MarkForm " + QString::number(window)); }
    void UnMarkForm(int window) { log_.Add("UnMarkForm " + QString::number(window)); }

  private:
    CallLog& log_;
};

// A companion of another version, without "MarkForm".
class CompanionWithoutMarkForm : public QObject {
    Q_OBJECT
  public:
    explicit CompanionWithoutMarkForm(CallLog& log) : log_(log) {}
  public slots:
    void ShowToolBar() { log_.Add("ShowToolBar"); }
    void UnMarkForm(int window) { log_.Add("UnMarkForm " + QString::number(window)); }

  private:
    CallLog& log_;
};

// Serves a companion object under the service's name on the bus, from its own thread.
class CompanionHost {
  public:
    // Takes ownership of the companion, which must have no parent, since an object with a parent
    // cannot be moved to another thread. It is moved before it is registered, so that its slots
    // run there; on the test's thread they could not run while the window is waiting there for the
    // answer.
    CompanionHost(const QString& address, QObject* companion) : companion_(companion) {
        thread_.start();
        companion_->moveToThread(&thread_);
        QDBusConnection connection = QDBusConnection::connectToBus(address, "companion");
        registered_ = connection.registerService(kService) &&
                      connection.registerObject("/", companion_, QDBusConnection::ExportAllSlots);
    }
    // The order matters: first no new calls, then the thread is ended and waited for, and only
    // then is the companion deleted, when none of its slots can still be running.
    ~CompanionHost() {
        QDBusConnection::disconnectFromBus("companion");
        thread_.quit();
        thread_.wait();
        delete companion_;
    }
    bool Registered() const { return registered_; }

  private:
    QThread thread_;
    QObject* companion_;
    bool registered_ = false;
};

class SidecarTest : public MainWindowTest {
  protected:
    // Starts the link and a window told about by it, as the program does, then closes it.
    int32_t OpenAndCloseWindow(ToolBarLink& link) {
        // The toolbar call comes before the window exists, which puts "ShowToolBar" first in the
        // log.
        link.ToolBarStart();
        window_ = std::make_unique<frmMain>(
            dataDir_.Path(), FormMarks{[&link](QWidget* form) { link.ToolBarMarkForm(form); },
                                       [&link](QWidget* form) { link.ToolBarUnMarkForm(form); }});
        window_->show();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
        // returns the id.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        // Read before Close(), while the window is still there, and narrowed to 32 bits to match
        // the int that the companion receives.
        const auto id = static_cast<int32_t>(window_->winId());
        EXPECT_TRUE(Close());
        return id;
    }

    UnexpectedBoxCloser boxCloser_;
};

TEST_F(SidecarTest, TheCompanionHearsOfTheToolbarAndTheWindowsStartAndEnd) {
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty()) << "dbus-daemon did not start";
    CallLog log;
    CompanionHost host(bus.Address(), new FullCompanion(log));
    ASSERT_TRUE(host.Registered());

    ToolBarLink link(bus.Address());
    const int32_t id = OpenAndCloseWindow(link);
    // Compares the whole list, so a repeated, additional or misplaced call fails as well as a
    // lacking one.
    EXPECT_EQ(log.Calls(), (QStringList{"ShowToolBar", "MarkForm " + QString::number(id),
                                        "UnMarkForm " + QString::number(id)}));
    EXPECT_TRUE(test::MessageBoxes::ShownMessages().isEmpty());
}

TEST_F(SidecarTest, ACompanionWithoutMarkFormLeavesTheWindowLoadingCompletely) {
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty()) << "dbus-daemon did not start";
    CallLog log;
    CompanionHost host(bus.Address(), new CompanionWithoutMarkForm(log));
    ASSERT_TRUE(host.Registered());
    StoreText(kQueryParametersSection, "Host Name", "someblog.tumblr.com");

    ToolBarLink link(bus.Address());
    link.ToolBarStart();
    // The window is built but not shown: the constructor alone has to tell the companion and load
    // the stored values.
    window_ = std::make_unique<frmMain>(dataDir_.Path(),
                                        FormMarks{[&link](QWidget* form) { link.ToolBarMarkForm(form); },
                                                  [&link](QWidget* form) { link.ToolBarUnMarkForm(form); }});
    // The query parameters come after the companion was told: the load went on to the end.
    EXPECT_EQ(Find<QLineEdit>("txtHostName")->text(), "someblog.tumblr.com");
    const auto id = static_cast<int32_t>(window_->winId());
    EXPECT_TRUE(Close());
    // The failed MarkForm leaves no entry, yet UnMarkForm still arrives, so one failed call must
    // not silence the later ones.
    EXPECT_EQ(log.Calls(), (QStringList{"ShowToolBar", "UnMarkForm " + QString::number(id)}));
    EXPECT_TRUE(test::MessageBoxes::ShownMessages().isEmpty());
}

// What Qt would print on standard error meanwhile.
QStringList& QtWarnings() {
    // Static because a Qt message handler is a plain function that can capture nothing. The list
    // outlives a test, so its user clears it first.
    static QStringList warnings;
    return warnings;
}

void RecordQtWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg)
        QtWarnings().append(text);
}

TEST_F(SidecarTest, WithoutCompanionOrBusTheWindowComesAndGoesSilently) {
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty()) << "dbus-daemon did not start";
    QtWarnings().clear();
    const QtMessageHandler previous = qInstallMessageHandler(RecordQtWarning);
    // Two kinds of absence: a running bus on which nobody owns the service, and a socket path
    // where no bus listens.
    for (const QString& address :
         {bus.Address(), QString("unix:path=" + QString::fromStdString(dataDir_.File("no-bus")))}) {
        ToolBarLink link(address);
        OpenAndCloseWindow(link);
        EXPECT_TRUE(test::MessageBoxes::ShownMessages().isEmpty()) << address.toStdString();
    }
    // Put back before the checks, so that later output goes its usual way again.
    qInstallMessageHandler(previous);
    // Only messages that mention "bus" in any case count, as in "QDBusConnection"; other Qt
    // warnings, say about fonts, do not fail the test.
    EXPECT_TRUE(QtWarnings().filter("bus", Qt::CaseInsensitive).isEmpty())
        << QtWarnings().join("\n").toStdString();
}

} // namespace
} // namespace ql::test

#include "sidecar_test.moc"
