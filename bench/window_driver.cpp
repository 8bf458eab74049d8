/*
 * Plays the main window's user: picks a method, presses the window's own buttons and times what
 * follows. FindControls has to succeed first, as it fills the control pointers and makes the
 * connections that count ended runs. ClickGenerate then restarts the clock that WaitUntilIdle and
 * CancelAt read. The waits go through SpinUntil, so the window keeps handling events meanwhile.
 */
#include "bench/window_driver.h"

#include "bench/spin_until.h"

#include "ui/frm_main.h"
#include "ui/generation_runner.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QWindow>

namespace qlbench {

WindowDriver::WindowDriver(frmMain& window) : window_(window) {}

ql::Status WindowDriver::FindControls() {
    methods_ = window_.findChild<QComboBox*>("cboGenerationMethod");
    generate_ = window_.findChild<QPushButton*>("cmdGeneratePost");
    progress_ = window_.findChild<QWidget*>("pnlProgress");
    status_ = progress_ ? progress_->findChild<QLabel*>("lblStatus") : nullptr;
    cancel_ = progress_ ? progress_->findChild<QPushButton*>("cmdCancel") : nullptr;
    // The runner is the one place that says when an abandoned run has really ended.
    runner_ = window_.findChild<GenerationRunner*>();
    const std::pair<const char*, const QObject*> needed[] = {{"cboGenerationMethod", methods_},
                                                             {"cmdGeneratePost", generate_},
                                                             {"pnlProgress", progress_},
                                                             {"lblStatus", status_},
                                                             {"cmdCancel", cancel_},
                                                             {"the generation runner", runner_}};
    for (const auto& [name, control] : needed) {
        if (!control)
            return ql::Error{std::string("The window has no ") + name + "."};
    }
    // A second call of FindControls would connect again and count each ended run twice.
    QObject::connect(runner_, &GenerationRunner::Finished, &window_, [this] { ++runsEnded_; });
    QObject::connect(runner_, &GenerationRunner::StatusShown, &window_,
                     [this](GenerationRunner::RunId, bool, const QString& text) {
                         // Only the first such text after a click is timed; walkShownMs_ stays -1
                         // when none appears.
                         if (walkShownMs_ < 0 && text.startsWith("Parsing XML nodes"))
                             walkShownMs_ = SinceClickMs();
                     });
    return {};
}

bool WindowDriver::ShowWindow() {
    window_.show();
    return SpinUntil([this] { return window_.windowHandle() && window_.windowHandle()->isExposed(); },
                     kTimeoutMs);
}

void WindowDriver::SelectMethod(int index) {
    methods_->setCurrentIndex(index);
}

bool WindowDriver::ClickGenerate() {
    // Reset and started before the click, so that work done inside the click is timed as well.
    walkShownMs_ = -1;
    sinceClick_.start();
    generate_->click();
    // A click that started nothing isn't counted, or WaitUntilRunsEnded would wait for an end that
    // never comes.
    if (!window_.IsOnline())
        return false;
    ++runsStarted_;
    return true;
}

double WindowDriver::WaitUntilIdle() {
    if (!SpinUntil([this] { return !window_.IsOnline(); }, kTimeoutMs))
        return -1;
    return SinceClickMs();
}

CancelTrial WindowDriver::CancelAt(double plannedMs) {
    CancelTrial trial;
    trial.plannedMs = plannedMs;
    const auto ended = [this] { return !window_.IsOnline(); };
    SpinUntil([&] { return ended() || SinceClickMs() >= plannedMs; }, kTimeoutMs);
    // A moment that falls before the progress panel shows is put off until it does, so pressedMs
    // can be well past plannedMs.
    SpinUntil([&] { return ended() || progress_->isVisible(); }, kTimeoutMs);
    if (ended())
        return trial;

    trial.pressedMs = SinceClickMs();
    // Read before the click, which may change the text; only its first line is kept.
    trial.phase = status_->text().section('\n', 0, 0);
    QElapsedTimer sincePress;
    sincePress.start();
    cancel_->click();
    trial.pressed = true;
    trial.latencyMs = SpinUntil(ended, kTimeoutMs) ? double(sincePress.nsecsElapsed()) / 1e6 : -1;
    return trial;
}

bool WindowDriver::WaitUntilRunsEnded() {
    // Compares running totals, because the window can be idle while a cancelled run is still
    // winding down.
    return SpinUntil([this] { return runsEnded_ >= runsStarted_; }, kTimeoutMs);
}

void WindowDriver::ForgetDocument(const QString& path) {
    // The detour through another path makes the second call a change of file even when path was
    // already in use.
    window_.UseXML({}, path + ".another-file");
    window_.UseXML({}, path);
}

} // namespace qlbench
