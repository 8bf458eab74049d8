#include "tests/support/unexpected_box_closer.h"
#include "tests/ui/main_window_fixture.h"

#include "app/sidecar.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>

#include <chrono>
#include <optional>

namespace ql::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kService = "Sidecar.ombToolbarProxy";
// What the user would notice: the window's start held up, or its close.
constexpr auto kUnnoticed = 300ms;

// A session bus of the test's own, so no test reaches the desktop's. When given the fake
// companion's options (tests/ui/fake_toolbar_companion.cpp), the bus starts the companion on
// the first call to it, as an installed companion is started.
class PrivateBus {
  public:
    explicit PrivateBus(std::optional<QStringList> companionOptions = std::nullopt) {
        const std::string services = folder_.File("services");
        std::filesystem::create_directory(services);
        if (companionOptions) {
            const QStringList exec = QStringList{QUIVERLEAF_FAKE_COMPANION, Log()} + *companionOptions;
            WriteFile(services + "/companion.service", "[D-BUS Service]\nName=" + std::string(kService) +
                                                           "\nExec=" + exec.join(' ').toStdString() + "\n");
        }
        const std::string config = folder_.File("bus.conf");
        WriteFile(
            config,
            "<busconfig><type>session</type><listen>unix:path=" + folder_.File("socket") +
                "</listen><auth>EXTERNAL</auth><servicedir>" + services +
                "</servicedir><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty())
            return;
        daemon_.start(daemon,
                      {"--nofork", "--print-address=1", "--config-file=" + QString::fromStdString(config)});
        if (daemon_.waitForReadyRead(5000))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        if (!address_.isEmpty())
            QDBusConnection::disconnectFromBus("test");
        daemon_.kill();
        daemon_.waitForFinished();
    }

    // "" when the bus did not start.
    const QString& Address() const { return address_; }
    // The test's own connection to the bus.
    QDBusConnection Connection() const { return QDBusConnection::connectToBus(address_, "test"); }
    // The calls the companion has heard, in order, each as "Method arguments".
    std::vector<std::string> Calls() const {
        std::vector<std::string> calls;
        for (const QString& line :
             QString::fromStdString(ReadFile(Log().toStdString())).split('\n', Qt::SkipEmptyParts))
            calls.push_back(line.toStdString());
        return calls;
    }

  private:
    QString Log() const { return QString::fromStdString(folder_.File("calls.log")); }

    // Declared before daemon_ and therefore destroyed after it: the folder with the socket goes
    // only once the daemon has ended.
    TempDir folder_;
    QProcess daemon_;
    QString address_;
};

// The calls, with the window's id in the place of %1.
std::vector<std::string> WithId(const QStringList& calls, int32_t id) {
    std::vector<std::string> filled;
    for (const QString& call : calls)
        filled.push_back(QString(call).replace("%1", QString::number(id)).toStdString());
    return filled;
}

class SidecarTest : public MainWindowTest {
  protected:
    // Starts the link, then a window that the link is told about, as the program does.
    int32_t Open(ToolBarLink& link) {
        InLink([&] { link.ToolBarStart(); });
        window_ = std::make_unique<frmMain>(
            dataDir_.Path(),
            FormMarks{[this, &link](QWidget* form) { InLink([&] { link.ToolBarMarkForm(form); }); },
                      [this, &link](QWidget* form) { InLink([&] { link.ToolBarUnMarkForm(form); }); }});
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        return static_cast<int32_t>(window_->winId());
    }

    // Closes the window and finishes with the link as the program ends; how long the link took
    // to finish.
    std::chrono::milliseconds CloseAndFinish(ToolBarLink& link) {
        QSignalSpy finished(&link, &ToolBarLink::Finished);
        EXPECT_TRUE(Close());
        QElapsedTimer clock;
        clock.start();
        link.Finish();
        EXPECT_SOON(finished.count() == 1);
        return std::chrono::milliseconds(clock.elapsed());
    }

    // Runs a call of the link, adding the time it took to linkTime_.
    template <typename Call> void InLink(Call call) {
        QElapsedTimer clock;
        clock.start();
        call();
        linkTime_ += std::chrono::milliseconds(clock.elapsed());
    }

    std::chrono::milliseconds linkTime_{0}; // the GUI thread's time inside the link's calls
    UnexpectedBoxCloser boxCloser_;
};

struct CompanionCase {
    const char* name;
    QStringList options;    // the fake companion's
    bool runningBefore;     // running before the program starts, or started by its first call
    QStringList whileOpen;  // what it has heard once the window is open
    QStringList afterClose; // all it has heard once the program has ended
};

TEST_F(SidecarTest, TheCompanionHearsTheToolbarAndTheWindowsStartAndEndInOrder) {
    const QStringList all{"ShowToolBar", "MarkForm %1", "UnMarkForm %1"};
    const CompanionCase cases[] = {
        {"running", {"0"}, true, all.mid(0, 2), all},
        // Longer than any wait for an answer would reasonably be.
        {"started by the bus in 1.5 s", {"1500"}, false, all.mid(0, 2), all},
        {"without MarkForm",
         {"0", "--lacks", "MarkForm"},
         true,
         {"ShowToolBar"},
         {"ShowToolBar", "UnMarkForm %1"}},
    };
    StoreText(kQueryParametersSection, "Host Name", "someblog.tumblr.com");
    for (const CompanionCase& companion : cases) {
        SCOPED_TRACE(companion.name);
        PrivateBus bus(companion.options);
        ASSERT_FALSE(bus.Address().isEmpty()) << "dbus-daemon did not start";
        if (companion.runningBefore) {
            const QDBusPendingCall started = bus.Connection().asyncCall(
                QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "StartServiceByName")
                << QString(kService) << 0u);
            ASSERT_SOON(started.isFinished() && !started.isError());
        }
        linkTime_ = 0ms;

        auto link = std::make_unique<ToolBarLink>(bus.Address());
        const int32_t id = Open(*link);
        // The load went on to its end, past the companion's part.
        EXPECT_EQ(Find<QLineEdit>("txtHostName")->text(), "someblog.tumblr.com");
        EXPECT_SOON_EQ(bus.Calls(), WithId(companion.whileOpen, id));
        CloseAndFinish(*link);
        link.reset(); // the program ends
        EXPECT_SOON_EQ(bus.Calls(), WithId(companion.afterClose, id));
        EXPECT_LT(linkTime_, kUnnoticed);
        EXPECT_TRUE(test::MessageBoxes::ShownMessages().isEmpty());
    }
}

TEST_F(SidecarTest, AWindowClosedBeforeTheBusHasStartedTheCompanionIsNeverLeftMarked) {
    PrivateBus bus(QStringList{"600"});
    ASSERT_FALSE(bus.Address().isEmpty()) << "dbus-daemon did not start";
    auto link = std::make_unique<ToolBarLink>(bus.Address());
    const int32_t id = Open(*link);
    CloseAndFinish(*link);
    link.reset();
    // A call of the test's own, after all of the program's: once the companion has answered
    // it, it has heard whatever it was going to hear of the program.
    const QDBusPendingCall marker =
        bus.Connection().asyncCall(QDBusMessage::createMethodCall(kService, "/", QString(), "Marker"));
    ASSERT_SOON(marker.isFinished() && !marker.isError());
    const std::vector<std::string> none{"Marker"};
    const std::vector<std::string> all =
        WithId({"ShowToolBar", "MarkForm %1", "UnMarkForm %1", "Marker"}, id);
    EXPECT_TRUE(bus.Calls() == none || bus.Calls() == all) << testing::PrintToString(bus.Calls());
}

TEST_F(SidecarTest, ClosingTheLastWindowEndsTheProgramOnceTheCompanionsCallsAreOnTheBus) {
    PrivateBus bus(QStringList{"0"});
    ASSERT_FALSE(bus.Address().isEmpty()) << "dbus-daemon did not start";
    auto link = std::make_unique<ToolBarLink>(bus.Address());
    QSignalSpy finished(link.get(), &ToolBarLink::Finished);
    QuitWhenLastWindowClosed(*qApp, *link);
    const int32_t id = Open(*link);
    EXPECT_SOON_EQ(bus.Calls(), WithId({"ShowToolBar", "MarkForm %1"}, id));

    // The program's own event loop, which closing the window ends; one that went on for ever is
    // ended by the guard, with 1.
    QTimer::singleShot(0, [this] { EXPECT_TRUE(Close()); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(finished.count(), 1) << "the program ended before the link had finished";
    link.reset();
    EXPECT_SOON_EQ(bus.Calls(), WithId({"ShowToolBar", "MarkForm %1", "UnMarkForm %1"}, id));
    QGuiApplication::setQuitOnLastWindowClosed(true);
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

TEST_F(SidecarTest, AMissingOrSilentCompanionCostsTheWindowNothingAndSaysNothing) {
    struct SilentCase {
        const char* name;
        std::optional<QStringList> options; // the fake companion's; none installed without
        bool bus;
    };
    const SilentCase cases[] = {
        {"not installed", std::nullopt, true},
        {"no bus", std::nullopt, false},
        {"never answers", QStringList{"0", "--never-answers"}, true},
        {"started by the bus, never there", QStringList{"never"}, true},
    };
    for (const SilentCase& companion : cases) {
        SCOPED_TRACE(companion.name);
        PrivateBus bus(companion.options);
        ASSERT_FALSE(bus.Address().isEmpty()) << "dbus-daemon did not start";
        linkTime_ = 0ms;
        QtWarnings().clear();
        const QtMessageHandler previous = qInstallMessageHandler(RecordQtWarning);

        ToolBarLink link(companion.bus ? bus.Address()
                                       : "unix:path=" + QString::fromStdString(dataDir_.File("no-bus")));
        Open(link);
        EXPECT_LT(CloseAndFinish(link), kUnnoticed);
        EXPECT_LT(linkTime_, kUnnoticed);

        qInstallMessageHandler(previous);
        EXPECT_TRUE(test::MessageBoxes::ShownMessages().isEmpty());
        EXPECT_TRUE(QtWarnings().filter("bus", Qt::CaseInsensitive).isEmpty())
            << QtWarnings().join("\n").toStdString();
    }
}

} // namespace
} // namespace ql::test
