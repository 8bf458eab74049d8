// window_bench BACKUP [--cancels N] [--seed N] [--first METHOD] [--second METHOD] [--json FILE]
//              [--load-backup FILE] [--load-cancels N]:
// opens the main window on BACKUP and drives it through its own buttons: one generation while
// a timer on the GUI thread measures how long the window stops answering, a second generation
// with another method on the kept document, then Cancel pressed at random moments of fresh
// runs, timing how soon the window is idle again, and Tools > Crop on the same backup while
// the timer watches the GUI thread again. Last, with --load-backup, Cancel pressed early in fresh
// runs on that (bigger) backup, while it loads. Prints a table; --json also writes the
// figures for bench/run. Meant for QT_QPA_PLATFORM=offscreen; settings and histories go to
// temporary folders, never the user's own.

#include "bench/cpu_time.h"
#include "bench/gui_stall_monitor.h"
#include "bench/rng.h"
#include "bench/spin_until.h"
#include "bench/window_driver.h"
#include "bench/window_report.h"
#include "tests/support/dialog_hooks.h"

#include "ui/frm_main.h"
#include "ui/widgets/file_dialog.h"
#include "ui/widgets/message_box.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

using namespace qlbench;

struct Options {
    QString backup;
    int cancels = 20;
    uint64_t seed = 1;
    int firstMethod = 17;
    int secondMethod = 13;
    QString jsonPath;
    QString loadBackup;
    int loadCancels = 4;
};

// The presses of Cancel during the load of --load-backup are this far apart, from the click on.
constexpr double kLoadCancelStepMs = 250;

bool ParseOptions(const QApplication& app, Options& options) {
    QCommandLineParser parser;
    parser.setApplicationDescription("Times the main window's generations, GUI stalls and Cancel.");
    parser.addHelpOption();
    parser.addPositionalArgument("backup", "The XML backup to generate from.");
    const QCommandLineOption cancels("cancels", "Presses of Cancel to time (default 20).", "n", "20");
    const QCommandLineOption seed("seed", "Seed of the random cancel moments (default 1).", "n", "1");
    const QCommandLineOption first("first", "Method of the first generation (default 17).", "n", "17");
    const QCommandLineOption second("second", "Method of the second generation (default 13).", "n", "13");
    const QCommandLineOption json("json", "Also write the figures as JSON to file.", "file");
    const QCommandLineOption loadBackup("load-backup", "Also press Cancel while this backup loads.", "file");
    const QCommandLineOption loadCancels("load-cancels", "Presses of Cancel while it loads (default 4).", "n",
                                         "4");
    parser.addOptions({cancels, seed, first, second, json, loadBackup, loadCancels});
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
        return false;
    }
    bool numbers[5] = {};
    options.backup = parser.positionalArguments().at(0);
    options.cancels = parser.value(cancels).toInt(&numbers[0]);
    options.seed = parser.value(seed).toULongLong(&numbers[1]);
    options.firstMethod = parser.value(first).toInt(&numbers[2]);
    options.secondMethod = parser.value(second).toInt(&numbers[3]);
    options.jsonPath = parser.value(json);
    options.loadBackup = parser.value(loadBackup);
    options.loadCancels = parser.value(loadCancels).toInt(&numbers[4]);
    for (bool number : numbers)
        if (!number) {
            std::fprintf(
                stderr,
                "window_bench: --cancels, --seed, --first, --second and --load-cancels take numbers\n");
            return false;
        }
    return true;
}

// Reads the whole file once, so the first generation is timed from the page cache as the
// batch benchmark's runs are, not from the disk.
bool WarmPageCache(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    while (!file.read(1 << 20).isEmpty()) {
    }
    return file.error() == QFileDevice::NoError;
}

// Closes any modal dialog the window opens (a message about a failure), which would otherwise
// wait for a person forever; the message is kept and the benchmark fails.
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
    // Every message the window asked for, shown or not; empty when all went well.
    QString Messages() const {
        QString texts = closed_;
        for (const ql::Message& message : ql::test::MessageBoxes::ShownMessages())
            if (!texts.contains(QString::fromStdString(message.text)))
                texts += QString::fromStdString(message.text) + "\n";
        return texts;
    }

  private:
    QTimer timer_;
    QString closed_;
};

bool Fail(const QString& why) {
    std::fprintf(stderr, "window_bench: %s\n", qPrintable(why));
    return false;
}

// One generation to its end, with the GUI gaps measured from the click.
bool Generate(WindowDriver& driver, frmMain& window, GuiStallMonitor& monitor, int method,
              GenerationFigures& figures) {
    figures.method = method;
    driver.SelectMethod(method);
    const double cpuAtClickMs = ProcessCpuMs();
    monitor.Start();
    if (!driver.ClickGenerate())
        return Fail(QString("method %1: Generate! did not start a run").arg(method));
    figures.ms = driver.WaitUntilIdle();
    monitor.Stop();
    figures.cpuMs = ProcessCpuMs() - cpuAtClickMs;
    if (figures.ms < 0)
        return Fail(QString("method %1: the run did not end").arg(method));
    figures.walkShownMs = driver.WalkShownMs();
    figures.longestGap = monitor.Longest();
    figures.busiestGap = monitor.Busiest();
    figures.notedGaps = monitor.NotedGaps();
    figures.postBytes = window.GeneratedPostText().size();
    if (figures.postBytes == 0)
        return Fail(QString("method %1 gave no post").arg(method));
    return true;
}

// Cancel pressed at moments drawn uniformly over the first run's length, loading included;
// every run parses afresh. A run that ends before its moment is not counted, and another
// is started, up to twice the number wanted.
bool TimeCancels(WindowDriver& driver, GuiStallMonitor& monitor, const Options& options, double firstRunMs,
                 WindowFigures& figures) {
    Rng rng(options.seed);
    driver.SelectMethod(options.firstMethod);
    int pressed = 0;
    while (pressed < options.cancels && figures.cancelAttempts < 2 * options.cancels) {
        if (!driver.WaitUntilRunsEnded())
            return Fail("an abandoned run did not end");
        driver.ForgetDocument(options.backup);
        const double plannedMs = firstRunMs * double(rng.Next() >> 11) / double(1ull << 53);
        ++figures.cancelAttempts;
        monitor.Start();
        if (!driver.ClickGenerate())
            return Fail("Generate! did not start a run");
        const CancelTrial trial = driver.CancelAt(plannedMs);
        monitor.Stop();
        if (trial.pressed && trial.latencyMs < 0)
            return Fail("the window stayed busy after Cancel");
        if (driver.WaitUntilIdle() < 0)
            return Fail("a run did not end");
        pressed += trial.pressed;
        figures.cancels.push_back(trial);
        if (monitor.Longest().wallMs > figures.longestCancelGap.wallMs)
            figures.longestCancelGap = monitor.Longest();
    }
    return driver.WaitUntilRunsEnded() || Fail("an abandoned run did not end");
}

// Tools > Crop saved XML file... on the backup, its dialogs answered in advance, from the command
// to the summary; the crop runs on a thread of its own meanwhile.
bool TimeCrop(frmMain& window, GuiStallMonitor& monitor, const Options& options, const QString& output,
              WindowFigures& figures) {
    auto* command = window.findChild<QAction*>("mnuTools_0");
    if (!command)
        return Fail("no Tools > Crop command");
    if (!SpinUntil([&] { return command->isEnabled(); }, 10'000))
        return Fail("Tools > Crop stayed disabled");
    ql::test::FileDialogs::SetNextFileNames({options.backup, output});
    ql::test::MessageBoxes::SetNextAnswer(ql::MessageAnswer::Ok);
    const qsizetype shownBefore = ql::test::MessageBoxes::ShownMessages().size();
    QElapsedTimer clock;
    clock.start();
    monitor.Start();
    command->trigger();
    const bool ended =
        SpinUntil([&] { return ql::test::MessageBoxes::ShownMessages().size() > shownBefore; }, 600'000);
    monitor.Stop();
    figures.cropMs = double(clock.nsecsElapsed()) / 1e6;
    figures.cropLongestGap = monitor.Longest();
    if (!ended)
        return Fail("the crop did not end");
    const ql::Message summary = ql::test::MessageBoxes::ShownMessages().back();
    QFile::remove(output);
    if (summary.style != ql::MessageStyle::Information)
        return Fail("the crop failed: " + QString::fromStdString(summary.text));
    ql::test::MessageBoxes::ClearShownMessages();
    return true;
}

// Cancel pressed early in fresh runs on --load-backup, kLoadCancelStepMs apart from the click
// on: while the file loads, as long as the load lasts. Each trial keeps the progress text's phase
// when it was pressed, so a press that came after the load is told apart.
bool TimeLoadCancels(WindowDriver& driver, const Options& options, WindowFigures& figures) {
    if (options.loadBackup.isEmpty() || options.loadCancels <= 0)
        return true;
    figures.loadBackup = QFileInfo(options.loadBackup).fileName();
    figures.loadBackupBytes = QFileInfo(options.loadBackup).size();
    if (!WarmPageCache(options.loadBackup))
        return Fail("can't read " + options.loadBackup);
    driver.SelectMethod(options.firstMethod);
    for (int index = 0; index < options.loadCancels; ++index) {
        if (!driver.WaitUntilRunsEnded())
            return Fail("an abandoned run did not end");
        driver.ForgetDocument(options.loadBackup);
        if (!driver.ClickGenerate())
            return Fail("Generate! did not start a run on " + options.loadBackup);
        const CancelTrial trial = driver.CancelAt(index * kLoadCancelStepMs);
        if (trial.pressed && trial.latencyMs < 0)
            return Fail("the window stayed busy after Cancel during the load");
        if (driver.WaitUntilIdle() < 0)
            return Fail("a run did not end");
        figures.loadCancels.push_back(trial);
    }
    return driver.WaitUntilRunsEnded() || Fail("an abandoned run did not end");
}

bool RunBenchmark(const Options& options, WindowFigures& figures) {
    figures.backup = QFileInfo(options.backup).fileName();
    figures.backupBytes = QFileInfo(options.backup).size();
    figures.seed = options.seed;
    if (!WarmPageCache(options.backup))
        return Fail("can't read " + options.backup);

    QTemporaryDir settingsFolder;
    QTemporaryDir dataFolder;
    if (!settingsFolder.isValid() || !dataFolder.isValid())
        return Fail("can't make temporary folders");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());

    DialogCloser dialogs;
    frmMain window(dataFolder.path().toStdString());
    WindowDriver driver(window);
    if (const ql::Status found = driver.FindControls(); !found)
        return Fail(QString::fromStdString(found.ErrorText()));
    if (!driver.ShowWindow())
        return Fail("the window was never shown");
    window.UseXML({}, options.backup);

    GuiStallMonitor monitor;
    const bool ran = Generate(driver, window, monitor, options.firstMethod, figures.first) &&
                     Generate(driver, window, monitor, options.secondMethod, figures.second) &&
                     TimeCancels(driver, monitor, options, figures.first.ms, figures) &&
                     TimeCrop(window, monitor, options, dataFolder.filePath("cropped.xml"), figures) &&
                     TimeLoadCancels(driver, options, figures);
    if (const QString messages = dialogs.Messages(); !messages.isEmpty())
        return Fail("the window showed messages:\n" + messages);
    return ran;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Options options;
    if (!ParseOptions(app, options))
        return 2;
    WindowFigures figures;
    if (!RunBenchmark(options, figures))
        return 1;
    PrintTable(figures);
    if (!options.jsonPath.isEmpty() && !WriteJson(figures, options.jsonPath)) {
        Fail("can't write " + options.jsonPath);
        return 1;
    }
    return 0;
}
