// blog_window_bench PORT HOST POSTS [--cancels N] [--seed N] [--json FILE]:
// opens the main window offscreen with a proxy given by hand at 127.0.0.1:PORT (a fake Tumblr
// serving HOST's POSTS posts, bench/fake_tumblr_server) and drives Whole blog (API v1) through
// the window's own controls. First one whole-blog fetch into a fresh copy, while a timer on the
// GUI thread measures how long the window stops answering; then N fresh fetches, each stopped at
// a random moment of its first seconds by Cancel or Esc in turn, timing how soon the window is
// idle again; last one fresh fetch stopped with Esc as soon as its last page is in, while the
// backup is written. Prints the figures; --json also writes them for bench/run. Settings and
// data go to temporary folders, never the user's own.

#include "bench/cpu_time.h"
#include "bench/gui_stall_monitor.h"
#include "bench/rng.h"
#include "bench/spin_until.h"
#include "tests/support/dialog_hooks.h"

#include "services/proxy/proxy_settings.h"
#include "ui/blog_fetch_runner.h"
#include "ui/frm_main.h"
#include "ui/widgets/message_box.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

using namespace qlbench;
using ql::BlogFetchProgress;
using ql::BlogFetchRunner;
using ql::frmMain;

// A whole-blog fetch longer than this is a hung run, and the benchmark fails.
constexpr int kFetchTimeoutMs = 1'800'000;
// Cancel is pressed at a moment drawn uniformly over this much of a fresh fetch's start.
constexpr double kCancelSpanMs = 3000;

struct Options {
    int port = 0;
    QString host;
    qint64 posts = 0;
    int cancels = 10;
    uint64_t seed = 1;
    QString jsonPath;
};

// One press of Cancel or Esc in a fetch.
struct StopTrial {
    QString how;          // "Cancel" or "Esc"
    double plannedMs = 0; // when it was to be pressed, from the click on Whole blog
    double pressedMs = 0;
    int calls = 0;         // calls made by then, as the last progress told
    double latencyMs = 0;  // from the press to the window being idle again
    bool pressed = false;  // false: the fetch ended before the moment
    bool finished = false; // the fetch finished all the same (its summary came)
};

struct Figures {
    double wholeMs = 0;     // from the click on Whole blog to idle, the summary answered
    double lastPageMs = -1; // when the progress told every post in: the backup is written after
    double cpuMs = 0;       // the process's CPU time meanwhile, every thread
    int progressReports = 0;
    TickGap wholeGap;
    TickGap wholeBusiest;
    std::vector<TickGap> notedGaps;
    std::vector<StopTrial> stops;
    int stopAttempts = 0;
    TickGap stopGap; // the longest GUI gap over the stopped fetches
    StopTrial writeStop;
    TickGap writeStopGap;
};

bool Fail(const QString& why) {
    std::fprintf(stderr, "blog_window_bench: %s\n", qPrintable(why));
    return false;
}

bool ParseOptions(const QApplication& app, Options& options) {
    QCommandLineParser parser;
    parser.setApplicationDescription("Times the main window while it fetches a whole blog.");
    parser.addHelpOption();
    parser.addPositionalArgument("port", "The loopback port of the fake Tumblr, used as a proxy.");
    parser.addPositionalArgument("host", "The blog's host name.");
    parser.addPositionalArgument("posts", "How many posts the blog has.");
    const QCommandLineOption cancels("cancels", "Fetches stopped at random moments (default 10).", "n", "10");
    const QCommandLineOption seed("seed", "Seed of the random moments (default 1).", "n", "1");
    const QCommandLineOption json("json", "Also write the figures as JSON to file.", "file");
    parser.addOptions({cancels, seed, json});
    parser.process(app);
    const QStringList arguments = parser.positionalArguments();
    bool numbers[4] = {};
    if (arguments.size() == 3) {
        options.port = arguments.at(0).toInt(&numbers[0]);
        options.host = arguments.at(1);
        options.posts = arguments.at(2).toLongLong(&numbers[1]);
    }
    options.cancels = parser.value(cancels).toInt(&numbers[2]);
    options.seed = parser.value(seed).toULongLong(&numbers[3]);
    options.jsonPath = parser.value(json);
    for (bool number : numbers)
        if (!number) {
            std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
            return false;
        }
    return true;
}

// Closes any modal dialog the window opens for real (the hooks answer its own message boxes),
// which would otherwise wait for a person forever; what it said is kept and the benchmark fails.
class DialogCloser {
  public:
    DialogCloser() {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                const auto* box = qobject_cast<QMessageBox*>(dialog);
                closed_ += (box ? box->text() : dialog->windowTitle()) + "\n";
                dialog->close();
            }
        });
        timer_.start();
    }
    const QString& Closed() const { return closed_; }

  private:
    QTimer timer_;
    QString closed_;
};

// Drives Whole blog through the window's controls and follows the runner's progress.
class BlogDriver {
  public:
    BlogDriver(frmMain& window, QString dataFolder) : window_(window), dataFolder_(std::move(dataFolder)) {}

    ql::Status FindControls() {
        host_ = window_.findChild<QLineEdit*>("txtHostName");
        api_ = window_.findChild<QComboBox*>("cboBlogApi");
        getBlog_ = window_.findChild<QPushButton*>("cmdGetBlog");
        progress_ = window_.findChild<QWidget*>("pnlProgress");
        cancel_ = progress_ ? progress_->findChild<QPushButton*>("cmdCancel") : nullptr;
        runner_ = window_.findChild<BlogFetchRunner*>();
        const std::pair<const char*, const QObject*> needed[] = {
            {"txtHostName", host_},     {"cboBlogApi", api_},   {"cmdGetBlog", getBlog_},
            {"pnlProgress", progress_}, {"cmdCancel", cancel_}, {"the blog fetch runner", runner_}};
        for (const auto& [name, control] : needed)
            if (!control)
                return ql::Error{std::string("The window has no ") + name + "."};
        QObject::connect(runner_, &BlogFetchRunner::Progress, &window_,
                         [this](BlogFetchRunner::RunId, const BlogFetchProgress& progress) {
                             ++reports_;
                             calls_ = progress.calls;
                             if (lastPageMs_ < 0 && progress.totalPosts > 0 &&
                                 progress.posts >= progress.totalPosts)
                                 lastPageMs_ = SinceClickMs();
                         });
        return {};
    }

    bool ShowWindow() {
        window_.show();
        return SpinUntil([this] { return window_.windowHandle() && window_.windowHandle()->isExposed(); },
                         10'000);
    }

    // A fresh fetch: the kept copy and its unfinished fetch go first.
    bool ClickWholeBlog(const QString& host) {
        QDir(dataFolder_ + "/Blogs").removeRecursively();
        host_->setText(host);
        api_->setCurrentIndex(0);
        reports_ = 0;
        calls_ = 0;
        lastPageMs_ = -1;
        sinceClick_.start();
        getBlog_->click();
        return window_.IsOnline();
    }

    bool Ended() const { return !window_.IsOnline(); }
    double SinceClickMs() const { return double(sinceClick_.nsecsElapsed()) / 1e6; }
    double LastPageMs() const { return lastPageMs_; }
    int Reports() const { return reports_; }

    // Presses Cancel or Esc at once, unless the fetch has ended, and waits until the window is
    // idle; the trial's press, latency and calls filled in.
    void StopNow(StopTrial& trial) {
        if (Ended())
            return;
        trial.pressedMs = SinceClickMs();
        trial.calls = calls_;
        const qsizetype shown = ql::test::MessageBoxes::ShownMessages().size();
        QElapsedTimer sincePress;
        sincePress.start();
        if (trial.how == "Esc")
            PressEsc();
        else
            cancel_->click();
        trial.pressed = true;
        trial.latencyMs = SpinUntil([this] { return Ended(); }, kFetchTimeoutMs)
                              ? double(sincePress.nsecsElapsed()) / 1e6
                              : -1;
        trial.finished = ql::test::MessageBoxes::ShownMessages().size() > shown;
    }

  private:
    static void PressEsc() {
        QWidget* target =
            QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QCoreApplication::sendEvent(target, &release);
    }

    frmMain& window_;
    QString dataFolder_;
    QLineEdit* host_ = nullptr;
    QComboBox* api_ = nullptr;
    QPushButton* getBlog_ = nullptr;
    QWidget* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    BlogFetchRunner* runner_ = nullptr;
    QElapsedTimer sinceClick_;
    int reports_ = 0;
    int calls_ = 0;
    double lastPageMs_ = -1;
};

QString Summary(const Options& options) {
    return "The copy of " + options.host + " now holds " + QLocale().toString(options.posts) + " posts.";
}

bool WholeFetch(BlogDriver& driver, GuiStallMonitor& monitor, const Options& options, Figures& figures) {
    ql::test::MessageBoxes::SetNextAnswer(ql::MessageAnswer::Ok);
    const double cpuAtClickMs = ProcessCpuMs();
    monitor.Start();
    if (!driver.ClickWholeBlog(options.host))
        return Fail("Whole blog did not start a fetch");
    const bool ended = SpinUntil([&] { return driver.Ended(); }, kFetchTimeoutMs);
    monitor.Stop();
    figures.wholeMs = driver.SinceClickMs();
    figures.cpuMs = ProcessCpuMs() - cpuAtClickMs;
    figures.lastPageMs = driver.LastPageMs();
    figures.progressReports = driver.Reports();
    figures.wholeGap = monitor.Longest();
    figures.wholeBusiest = monitor.Busiest();
    figures.notedGaps = monitor.NotedGaps();
    if (!ended)
        return Fail("the whole-blog fetch did not end");
    const QList<ql::Message> shown = ql::test::MessageBoxes::ShownMessages();
    if (shown.isEmpty() || QString::fromStdString(shown.back().text) != Summary(options))
        return Fail("the fetch did not end with \"" + Summary(options) + "\" but \"" +
                    (shown.isEmpty() ? QString() : QString::fromStdString(shown.back().text)) + "\"");
    ql::test::MessageBoxes::ClearShownMessages();
    return true;
}

// Cancel or Esc, in turn, at moments drawn uniformly over the first kCancelSpanMs of fresh
// fetches. A fetch that ended before its moment does not count, and another is started, up to
// twice the number wanted.
bool TimeStops(BlogDriver& driver, GuiStallMonitor& monitor, const Options& options, Figures& figures) {
    Rng rng(options.seed);
    int pressed = 0;
    while (pressed < options.cancels && figures.stopAttempts < 2 * options.cancels) {
        StopTrial trial;
        trial.how = pressed % 2 == 0 ? "Cancel" : "Esc";
        trial.plannedMs = kCancelSpanMs * double(rng.Next() >> 11) / double(1ull << 53);
        ++figures.stopAttempts;
        ql::test::MessageBoxes::SetNextAnswer(ql::MessageAnswer::Ok);
        monitor.Start();
        if (!driver.ClickWholeBlog(options.host))
            return Fail("Whole blog did not start a fetch");
        SpinUntil([&] { return driver.Ended() || driver.SinceClickMs() >= trial.plannedMs; },
                  kFetchTimeoutMs);
        driver.StopNow(trial);
        const bool ended = SpinUntil([&] { return driver.Ended(); }, kFetchTimeoutMs);
        monitor.Stop();
        if (!ended || (trial.pressed && trial.latencyMs < 0))
            return Fail("the window stayed busy after " + trial.how);
        if (trial.pressed && trial.finished)
            return Fail("a fetch stopped with " + trial.how + " in its first seconds finished all the same");
        pressed += trial.pressed;
        figures.stops.push_back(trial);
        if (monitor.Longest().wallMs > figures.stopGap.wallMs)
            figures.stopGap = monitor.Longest();
    }
    ql::test::MessageBoxes::ClearShownMessages();
    return true;
}

// Esc as soon as the progress tells every post in: the fetch is writing the backup then.
bool TimeWriteStop(BlogDriver& driver, GuiStallMonitor& monitor, const Options& options, Figures& figures) {
    StopTrial& trial = figures.writeStop;
    trial.how = "Esc";
    ql::test::MessageBoxes::SetNextAnswer(ql::MessageAnswer::Ok);
    monitor.Start();
    if (!driver.ClickWholeBlog(options.host))
        return Fail("Whole blog did not start a fetch");
    SpinUntil([&] { return driver.Ended() || driver.LastPageMs() >= 0; }, kFetchTimeoutMs);
    trial.plannedMs = driver.LastPageMs();
    driver.StopNow(trial);
    const bool ended = SpinUntil([&] { return driver.Ended(); }, kFetchTimeoutMs);
    monitor.Stop();
    figures.writeStopGap = monitor.Longest();
    if (!ended || (trial.pressed && trial.latencyMs < 0))
        return Fail("the window stayed busy after Esc while the backup was written");
    ql::test::MessageBoxes::ClearShownMessages();
    return true;
}

bool Run(const Options& options, Figures& figures) {
    QTemporaryDir settingsFolder;
    QTemporaryDir dataFolder;
    if (!settingsFolder.isValid() || !dataFolder.isValid())
        return Fail("can't make temporary folders");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());
    ql::ProxyConfig proxy;
    proxy.mode = ql::ProxyConfig::Mode::Manual;
    proxy.host = "127.0.0.1";
    proxy.port = options.port;
    if (ql::Result<ql::ProxySaved> saved = ql::SaveProxy(ql::kHttpProxyName, proxy); !saved)
        return Fail(QString::fromStdString(saved.ErrorText()));

    DialogCloser dialogs;
    frmMain window(dataFolder.path().toStdString());
    BlogDriver driver(window, dataFolder.path());
    if (const ql::Status found = driver.FindControls(); !found)
        return Fail(QString::fromStdString(found.ErrorText()));
    if (!driver.ShowWindow())
        return Fail("the window was never shown");

    GuiStallMonitor monitor;
    const bool ran = WholeFetch(driver, monitor, options, figures) &&
                     TimeStops(driver, monitor, options, figures) &&
                     TimeWriteStop(driver, monitor, options, figures);
    QString messages = dialogs.Closed();
    for (const ql::Message& message : ql::test::MessageBoxes::ShownMessages())
        messages += QString::fromStdString(message.text) + "\n";
    if (ran && !messages.isEmpty())
        return Fail("the window showed messages:\n" + messages);
    return ran;
}

QJsonObject GapJson(const TickGap& gap) {
    return {{"at_ms", gap.atMs}, {"wall_ms", gap.wallMs}, {"busy_ms", gap.busyMs}};
}

QJsonObject TrialJson(const StopTrial& trial) {
    return {{"how", trial.how},          {"planned_ms", trial.plannedMs}, {"pressed_ms", trial.pressedMs},
            {"calls", trial.calls},      {"latency_ms", trial.latencyMs}, {"pressed", trial.pressed},
            {"finished", trial.finished}};
}

bool WriteJson(const Options& options, const Figures& figures) {
    QJsonArray stops;
    for (const StopTrial& trial : figures.stops)
        stops.append(TrialJson(trial));
    QJsonArray noted;
    for (const TickGap& gap : figures.notedGaps)
        noted.append(GapJson(gap));
    const QJsonObject json{{"posts", double(options.posts)},
                           {"whole_ms", figures.wholeMs},
                           {"last_page_ms", figures.lastPageMs},
                           {"cpu_ms", figures.cpuMs},
                           {"progress_reports", figures.progressReports},
                           {"whole_gap", GapJson(figures.wholeGap)},
                           {"whole_busiest", GapJson(figures.wholeBusiest)},
                           {"noted_gaps", noted},
                           {"stops", stops},
                           {"stop_attempts", figures.stopAttempts},
                           {"stop_gap", GapJson(figures.stopGap)},
                           {"cancel_span_ms", kCancelSpanMs},
                           {"write_stop", TrialJson(figures.writeStop)},
                           {"write_stop_gap", GapJson(figures.writeStopGap)}};
    QFile file(options.jsonPath);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(json).toJson()) >= 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Options options;
    if (!ParseOptions(app, options))
        return 2;
    Figures figures;
    if (!Run(options, figures))
        return 1;
    double worst = 0;
    for (const StopTrial& trial : figures.stops)
        worst = std::max(worst, trial.latencyMs);
    std::printf(
        "whole blog of %lld posts: %.0f ms (last page in at %.0f ms), longest GUI gap %.1f ms (GUI busy "
        "%.1f ms)\n",
        static_cast<long long>(options.posts), figures.wholeMs, figures.lastPageMs, figures.wholeGap.wallMs,
        figures.wholeGap.busyMs);
    std::printf("Cancel/Esc -> idle over %zu stops: worst %.1f ms; longest GUI gap then %.1f ms\n",
                figures.stops.size(), worst, figures.stopGap.wallMs);
    std::printf("Esc as the last page came: %s, %.1f ms to idle%s\n",
                figures.writeStop.pressed ? "pressed" : "not pressed (the fetch had ended)",
                figures.writeStop.latencyMs,
                figures.writeStop.finished ? ", the fetch finished all the same" : "");
    if (!options.jsonPath.isEmpty() && !WriteJson(options, figures)) {
        Fail("can't write " + options.jsonPath);
        return 1;
    }
    return 0;
}
