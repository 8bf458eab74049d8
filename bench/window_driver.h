#pragma once

#include "services/support/result.h"

#include <QElapsedTimer>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace ql {
class frmMain;
class GenerationRunner;
} // namespace ql

namespace qlbench {

using ql::frmMain;
using ql::GenerationRunner;

// One press of Cancel during a generation.
struct CancelTrial {
    double plannedMs = 0; // when Cancel was to be pressed, from the click on Generate!
    double pressedMs = 0; // when it was pressed: later than planned while the progress display
                          // was not shown yet (nobody can press a button not on the screen)
    QString phase;        // the progress text's first line then: loading the file or walking posts
    double latencyMs = 0; // from the press to the window being idle again
    bool pressed = false; // false: the run ended before the planned moment
};

// Drives the main window as its user does, through the controls' object names, and times it.
// Every wait runs the event loop; none sleeps.
class WindowDriver {
  public:
    // A wait longer than this is a hung run, and the benchmark fails.
    static constexpr int kTimeoutMs = 300'000;

    explicit WindowDriver(frmMain& window);

    // An error, with the reason, when a control the driver needs is missing.
    ql::Status FindControls();
    bool ShowWindow();

    void SelectMethod(int index);
    // Clicks Generate!; false when the window did not turn busy.
    bool ClickGenerate();
    // Runs the event loop until the window is idle; the milliseconds from the last click on
    // Generate!, or a negative number on a time-out.
    double WaitUntilIdle();
    // When the last run first showed the walk's progress ("Parsing XML nodes..."), from the
    // click; negative when it did not.
    double WalkShownMs() const { return walkShownMs_; }
    // After a click on Generate!: presses Cancel plannedMs after that click and waits until the
    // window is idle.
    CancelTrial CancelAt(double plannedMs);
    // Runs the event loop until every run started has sent its result, the abandoned ones
    // included, so the next run does not queue behind one still parsing.
    bool WaitUntilRunsEnded();
    // Makes the window forget the parsed document of path by making another file current and
    // then path again, so the next run parses afresh.
    void ForgetDocument(const QString& path);

  private:
    double SinceClickMs() const { return double(sinceClick_.nsecsElapsed()) / 1e6; }

    frmMain& window_;
    QComboBox* methods_ = nullptr;
    QPushButton* generate_ = nullptr;
    QWidget* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* cancel_ = nullptr;
    GenerationRunner* runner_ = nullptr;
    int runsStarted_ = 0;
    int runsEnded_ = 0;
    QElapsedTimer sinceClick_;
    double walkShownMs_ = -1;
};

} // namespace qlbench
