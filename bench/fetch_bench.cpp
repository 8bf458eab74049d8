// fetch_bench PORT BYTES [--stops N] [--stop-after BYTES] [--json FILE]:
// opens the main window offscreen with a proxy given by hand at 127.0.0.1:PORT (a server that
// answers every request with BYTES bytes) and drives Get XML through the window's own controls.
// First one whole fetch while a timer on the GUI thread measures how long the window stops
// answering; then N fresh fetches, each stopped with Esc once the temporary file beside
// Received.XML holds --stop-after bytes, timing how soon the window is idle again. Last, the
// process's peak resident memory (VmHWM). Prints the figures; --json also writes them for
// bench/run. Settings and data go to temporary folders, never the user's own.

#include "bench/gui_stall_monitor.h"
#include "bench/spin_until.h"
#include "tests/support/dialog_hooks.h"

#include "services/proxy/proxy_settings.h"
#include "ui/frm_main.h"
#include "ui/widgets/message_box.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <climits>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace qlbench;
using ql::frmMain;

// Fifteen minutes, given afresh to each wait for a fetch to end, for the temporary file to grow
// and for Esc to take effect.
constexpr int kFetchTimeoutMs = 900'000;

// ParseOptions overwrites these defaults with the parser's own, so a new default for stops or
// stopAfter has to be changed there too.
struct Options {
    int port = 0;
    qint64 bytes = 0;
    int stops = 5;
    qint64 stopAfter = 256LL << 20;
    QString jsonPath;
};

// stopMs gets one entry per stopped fetch, while stopGap keeps just the worst gap over all of
// them.
struct Figures {
    double fetchMs = 0;
    TickGap fetchGap;
    std::vector<double> stopMs;
    TickGap stopGap;
    qint64 peakRssKiB = 0;
};

// Returns false whatever the reason, so a caller can report and give up in one statement.
bool Fail(const QString& why) {
    std::fprintf(stderr, "fetch_bench: %s\n", qPrintable(why));
    return false;
}

bool ParseOptions(const QApplication& app, Options& options) {
    QCommandLineParser parser;
    parser.setApplicationDescription("Times the main window while it fetches a large answer.");
    parser.addHelpOption();
    parser.addPositionalArgument("port", "The loopback port of the server, used as a proxy.");
    parser.addPositionalArgument("bytes", "How many bytes the server sends.");
    const QCommandLineOption stops("stops", "Fetches stopped with Esc (default 5).", "n", "5");
    const QCommandLineOption stopAfter("stop-after", "Bytes in the file before Esc (default 256 MiB).", "n",
                                       QString::number(256LL << 20));
    const QCommandLineOption json("json", "Also write the figures as JSON to file.", "file");
    parser.addOptions({stops, stopAfter, json});
    parser.process(app);
    const QStringList arguments = parser.positionalArguments();
    // One flag per number, all false at first: without exactly two positional arguments the first
    // two stay false, and the loop below prints the help.
    bool numbers[4] = {};
    if (arguments.size() == 2) {
        options.port = arguments.at(0).toInt(&numbers[0]);
        options.bytes = arguments.at(1).toLongLong(&numbers[1]);
    }
    options.stops = parser.value(stops).toInt(&numbers[2]);
    options.stopAfter = parser.value(stopAfter).toLongLong(&numbers[3]);
    options.jsonPath = parser.value(json);
    for (bool number : numbers)
        if (!number) {
            std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
            return false;
        }
    return true;
}

// The process's peak resident memory so far, from /proc/self/status.
qint64 PeakRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The line reads like "VmHWM:   524288 kB": substr(6) drops the label, stoll skips the blanks
    // and stops at the unit, giving 524288. Without such a line the result is -1.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6));
    return -1;
}

// The temporary file the answer is streamed into: a hidden file beside Received.XML or, where the
// file system gives files without a name (O_TMPFILE), the open file of ours in that folder that
// has none yet, which /proc/self/fd shows as "FOLDER/#INODE (deleted)". -1 while there is neither.
qint64 TemporaryFileSize(const QString& folder) {
    // The name starts with a dot, so QDir lists it only with the Hidden filter.
    const QFileInfoList entries = QDir(folder).entryInfoList({".Received.XML.*"}, QDir::Files | QDir::Hidden);
    if (!entries.isEmpty())
        return entries.first().size();
    // The links in /proc/self/fd show resolved paths, so a temporary folder reached through a
    // symbolic link would not match without canonicalPath.
    const std::string unnamedPrefix = QDir(folder).canonicalPath().toStdString() + "/#";
    DIR* open = ::opendir("/proc/self/fd");
    if (open == nullptr)
        return -1;
    qint64 size = -1;
    while (const dirent* entry = ::readdir(open)) {
        const std::string fdPath = std::string("/proc/self/fd/") + entry->d_name;
        char target[PATH_MAX];
        // readlink adds no terminating zero, hence the view of exactly length characters below.
        // For "." and ".." it fails with -1, and the length test passes them over.
        const ssize_t length = ::readlink(fdPath.c_str(), target, sizeof target);
        struct stat info {};
        if (length > 0 && std::string_view(target, size_t(length)).starts_with(unnamedPrefix) &&
            ::stat(fdPath.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            // stat on the /proc path follows it to the open file itself, so the size can be read
            // although the file has no name in the folder.
            size = info.st_size;
            break;
        }
    }
    ::closedir(open);
    return size;
}

// Sends the key where a person's would go: to the widget with the focus, or else to the active
// window. sendEvent delivers at once, so the handlers have run when this returns. It needs one of
// the two to exist, which is why Run first waits for the window to be active.
void PressEsc() {
    QWidget* target =
        QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
}

// Stops at the first failure and returns false; main then prints no figures, so a half-filled
// Figures is never shown.
bool Run(const Options& options, Figures& figures) {
    QTemporaryDir settingsFolder;
    QTemporaryDir dataFolder;
    if (!settingsFolder.isValid() || !dataFolder.isValid())
        return Fail("can't make temporary folders");
    // setPath affects only QSettings objects made afterwards, so it comes before the proxy is
    // saved and the window is built.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());
    ql::ProxyConfig proxy;
    proxy.mode = ql::ProxyConfig::Mode::Manual;
    proxy.host = "127.0.0.1";
    proxy.port = options.port;
    if (ql::Result<ql::ProxySaved> saved = ql::SaveProxy(ql::kHttpProxyName, proxy); !saved)
        return Fail(QString::fromStdString(saved.ErrorText()));

    // A message box would wait for a person: close it, and fail.
    QString messages;
    // A modal box runs its own event loop inside the call that opened it, and this timer still
    // fires there. The texts are gathered here and fail the run at its end.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            const auto* box = qobject_cast<QMessageBox*>(dialog);
            messages += (box ? box->text() : dialog->windowTitle()) + "\n";
            dialog->close();
        }
    });
    closer.start(50);

    // Declared after the temporary folders, so it is destroyed before they are removed.
    frmMain window(dataFolder.path().toStdString());
    window.show();
    auto* host = window.findChild<QLineEdit*>("txtHostName");
    auto* getXml = window.findChild<QPushButton*>("cmdGetXML");
    if (host == nullptr || getXml == nullptr)
        return Fail("no txtHostName or cmdGetXML");
    if (!SpinUntil([&] { return window.isActiveWindow(); }, 10'000))
        return Fail("the window was never active");
    host->setText("blog.example.com");
    const QString received = dataFolder.filePath("Received.XML");

    GuiStallMonitor monitor;
    QElapsedTimer clock;
    clock.start();
    // Started before the click, so that a stall in the click's own handler counts as well. click()
    // runs that handler before it returns, which is why IsOnline can be checked right after.
    monitor.Start();
    getXml->click();
    if (!window.IsOnline())
        return Fail("Get XML did not start a fetch");
    const bool fetched = SpinUntil([&] { return !window.IsOnline(); }, kFetchTimeoutMs);
    monitor.Stop();
    figures.fetchMs = double(clock.nsecsElapsed()) / 1e6;
    figures.fetchGap = monitor.Longest();
    if (!fetched)
        return Fail("the fetch did not end");
    // A short or failed answer would give a meaningless time. The stopped fetches below also rely
    // on this complete file being there.
    if (QFileInfo(received).size() != options.bytes)
        return Fail(QString("Received.XML holds %1 bytes, not %2")
                        .arg(QFileInfo(received).size())
                        .arg(options.bytes));

    for (int index = 0; index < options.stops; ++index) {
        monitor.Start();
        getXml->click();
        if (!window.IsOnline())
            return Fail("Get XML did not start a fetch");
        // stopAfter has to be below the answer's size, as the file must reach it while the fetch
        // still runs. While there is no file yet, the size is -1 and the wait goes on.
        if (!SpinUntil([&] { return TemporaryFileSize(dataFolder.path()) >= options.stopAfter; },
                       kFetchTimeoutMs))
            return Fail("the temporary file never grew to --stop-after");
        // Restarted just before the key, so the time spent filling the file is left out.
        clock.restart();
        PressEsc();
        const bool stopped = SpinUntil([&] { return !window.IsOnline(); }, kFetchTimeoutMs);
        figures.stopMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        monitor.Stop();
        if (!stopped)
            return Fail("Esc did not stop the fetch");
        // The monitor has run since this round's click, so the gap may lie anywhere in the fetch,
        // before or after Esc.
        if (monitor.Longest().wallMs > figures.stopGap.wallMs)
            figures.stopGap = monitor.Longest();
        // Any size from 0 up means a temporary file is still there, even an empty one.
        // Received.XML is compared by size, not by content.
        if (QFileInfo(received).size() != options.bytes || TemporaryFileSize(dataFolder.path()) >= 0)
            return Fail("a stopped fetch changed Received.XML or left its temporary file");
    }
    // The kernel's figure is a high-water mark, so reading it last covers the whole fetch and
    // every stop.
    figures.peakRssKiB = PeakRssKiB();
    // The second source of messages, beside the boxes the timer closed: those the test hook
    // recorded.
    for (const ql::Message& message : ql::test::MessageBoxes::ShownMessages())
        messages += QString::fromStdString(message.text) + "\n";
    if (!messages.isEmpty())
        return Fail("the window showed messages:\n" + messages);
    return true;
}

QJsonObject GapJson(const TickGap& gap) {
    return {{"at_ms", gap.atMs}, {"wall_ms", gap.wallMs}, {"busy_ms", gap.busyMs}};
}

} // namespace

// Exits with 2 for bad arguments, and with 1 when the run fails or the JSON can't be written.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Options options;
    if (!ParseOptions(app, options))
        return 2;
    Figures figures;
    if (!Run(options, figures))
        return 1;
    // Stays 0 when --stops is 0, as there is nothing to compare.
    double worstStop = 0;
    QJsonArray stops;
    for (double ms : figures.stopMs) {
        worstStop = std::max(worstStop, ms);
        stops.append(ms);
    }
    std::printf("whole fetch of %lld bytes: %.0f ms, longest GUI gap %.1f ms (GUI busy %.1f ms)\n",
                static_cast<long long>(options.bytes), figures.fetchMs, figures.fetchGap.wallMs,
                figures.fetchGap.busyMs);
    std::printf("Esc -> idle over %zu stops: worst %.1f ms; longest GUI gap then %.1f ms\n",
                figures.stopMs.size(), worstStop, figures.stopGap.wallMs);
    std::printf("peak resident memory: %.1f MiB\n", double(figures.peakRssKiB) / 1024);
    if (!options.jsonPath.isEmpty()) {
        // QJsonValue takes the integers as doubles, exact up to 2^53, far above these byte counts.
        const QJsonObject json{{"bytes", double(options.bytes)},
                               {"fetch_ms", figures.fetchMs},
                               {"fetch_gap", GapJson(figures.fetchGap)},
                               {"stop_ms", stops},
                               {"stop_gap", GapJson(figures.stopGap)},
                               {"stop_after", double(options.stopAfter)},
                               {"peak_rss_kib", double(figures.peakRssKiB)}};
        QFile file(options.jsonPath);
        // The figures are already on standard output by now, so a failure here loses only the
        // JSON.
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(json).toJson()) < 0) {
            Fail("can't write " + options.jsonPath);
            return 1;
        }
    }
    return 0;
}
