/*
 * Turns the figures of a benchmark run into two outputs: an aligned text table on standard output
 * and a JSON file. Both reduce the cancel trials the same way: the latencies of the pressed ones
 * are pulled out and sorted, and the median and the worst are read from that list. The table also
 * holds four figures against the targets and prints a verdict beside each; the JSON carries the
 * raw numbers without verdicts. Nothing is measured here and the figures are only read, so the two
 * outputs can be made in either order.
 */
#include "bench/window_report.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>

namespace qlbench {
namespace {

// Leaves out the trials whose run ended before the press, since their latency measures no cancel
// and would pull the median down. The ascending order is relied on by the callers: Median indexes
// into the list and the worst latency is taken from its back.
std::vector<double> PressedLatencies(const std::vector<CancelTrial>& trials) {
    std::vector<double> latencies;
    for (const CancelTrial& trial : trials)
        if (trial.pressed)
            latencies.push_back(trial.latencyMs);
    std::sort(latencies.begin(), latencies.end());
    return latencies;
}

// Needs its input sorted ascending. With 100, 200, 400 the middle index is 1 and the result 200;
// with 100, 200, 400, 500 it is 2, and the elements at 1 and 2 average to 300. An empty list gives
// -1, which no real latency can be, and which also keeps the index middle - 1 from wrapping
// around.
double Median(const std::vector<double>& sorted) {
    if (sorted.empty())
        return -1;
    const size_t middle = sorted.size() / 2;
    return sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

const char* Verdict(bool met) {
    return met ? "PASS" : "FAIL";
}

QJsonObject GapJson(const TickGap& gap) {
    return {{"at_ms", gap.atMs}, {"wall_ms", gap.wallMs}, {"busy_ms", gap.busyMs}};
}

// Keeps the trials that were never pressed, in the order they were run, so a reader of the JSON
// has to look at "pressed" before using the latency.
QJsonArray CancelsJson(const std::vector<CancelTrial>& trials) {
    QJsonArray cancels;
    for (const CancelTrial& trial : trials)
        cancels.append(QJsonObject{{"planned_ms", trial.plannedMs},
                                   {"pressed", trial.pressed},
                                   {"pressed_ms", trial.pressedMs},
                                   {"phase", trial.phase},
                                   {"latency_ms", trial.latencyMs}});
    return cancels;
}

void PrintCancels(const std::vector<CancelTrial>& trials) {
    for (const CancelTrial& trial : trials) {
        // An unpressed trial has only its planned moment to show, so a dash fills the column of
        // the pressed time.
        if (trial.pressed)
            std::printf("  %7.0f %7.0f  %-22s %7.1f\n", trial.plannedMs, trial.pressedMs,
                        qPrintable(trial.phase), trial.latencyMs);
        else
            std::printf("  %7.0f       -  (the run ended first)\n", trial.plannedMs);
    }
}

QJsonObject GenerationJson(const GenerationFigures& run) {
    QJsonArray noted;
    for (const TickGap& gap : run.notedGaps)
        noted.append(GapJson(gap));
    return {{"method", run.method},
            {"ms", run.ms},
            {"cpu_ms", run.cpuMs},
            {"walk_shown_ms", run.walkShownMs},
            {"longest_gap", GapJson(run.longestGap)},
            {"busiest_gap", GapJson(run.busiestGap)},
            {"noted_gaps", noted},
            {"post_bytes", double(run.postBytes)}};
}

} // namespace

void PrintTable(const WindowFigures& figures) {
    const GenerationFigures& first = figures.first;
    const GenerationFigures& second = figures.second;
    const std::vector<double> latencies = PressedLatencies(figures.cancels);
    // A fraction, compared as such with the target and multiplied by 100 only for printing: 3500
    // ms after a first run of 10000 ms gives 0.35, shown as 35 % against 40 %, a PASS.
    const double share = second.ms / first.ms;
    // The list is sorted, so its last element is the longest wait; -1 stands for no press at all.
    const double worstCancel = latencies.empty() ? -1 : latencies.back();

    // Megabytes are decimal here, 1e6 bytes each. The seed is cast because the type behind
    // uint64_t differs between platforms while %llu expects unsigned long long.
    std::printf("window_bench: %s (%.1f MB), seed %llu\n", qPrintable(figures.backup),
                double(figures.backupBytes) / 1e6, static_cast<unsigned long long>(figures.seed));
    std::printf("%-44s %12s  %-10s %s\n", "measure", "value", "target", "");
    // The temporary QString behind qPrintable lives until the end of the whole printf statement,
    // so the pointer stays valid while it is printed. Storing that pointer in a variable first
    // would leave it dangling.
    std::printf("%-44s %9.0f ms              (CPU time %.0f ms)\n",
                qPrintable(QString("first generation, method %1").arg(first.method)), first.ms, first.cpuMs);
    // A negative value here means the walk's progress never showed during the run.
    std::printf("%-44s %9.0f ms\n", "  of which loading (until the walk showed)", first.walkShownMs);
    // The verdict uses the unrounded gap: 50.04 ms prints as 50.0 and still fails the target of
    // 50. It judges wall time; the busy time beside it tells how much of the gap the GUI thread
    // spent working.
    std::printf("%-44s %9.1f ms  <= %-7.0f %s  (GUI thread busy %.1f ms of it, at +%.0f ms)\n",
                "GUI stall: longest tick gap, first run", first.longestGap.wallMs, kStallTargetMs,
                Verdict(first.longestGap.wallMs <= kStallTargetMs), first.longestGap.busyMs,
                first.longestGap.atMs);
    std::printf("%-44s %9.1f ms              (a gap of %.1f ms, at +%.0f ms)\n",
                "  most GUI CPU time in one gap", first.busiestGap.busyMs, first.busiestGap.wallMs,
                first.busiestGap.atMs);
    std::printf("%-44s %9.0f ms              (CPU time %.0f ms)\n",
                qPrintable(QString("second generation, method %1, kept").arg(second.method)), second.ms,
                second.cpuMs);
    // Only the elapsed time decides the verdict; the share of CPU time is printed for comparison.
    std::printf("%-44s %9.0f %%   <= %-7.0f %s  (CPU time: %.0f %%)\n", "  second / first", share * 100,
                kSecondRunTargetShare * 100, Verdict(share <= kSecondRunTargetShare),
                second.cpuMs / first.cpuMs * 100);
    std::printf("%-44s %9.1f ms              (GUI thread busy %.1f ms of it)\n",
                "  longest tick gap, second run", second.longestGap.wallMs, second.longestGap.busyMs);
    std::printf("%-44s %9zu of %d started\n", "cancels pressed", latencies.size(), figures.cancelAttempts);
    std::printf("%-44s %9.1f ms\n", "cancel -> idle, median", Median(latencies));
    // The check for an empty list matters: without it the placeholder -1 would lie below the
    // target, and a benchmark that never pressed Cancel would pass.
    std::printf("%-44s %9.1f ms  <= %-7.0f %s\n", "cancel -> idle, worst", worstCancel, kCancelTargetMs,
                Verdict(!latencies.empty() && worstCancel <= kCancelTargetMs));
    std::printf("%-44s %9.1f ms              (GUI thread busy %.1f ms of it)\n",
                "  longest tick gap, cancelled runs", figures.longestCancelGap.wallMs,
                figures.longestCancelGap.busyMs);
    std::printf("%-44s %9.0f ms\n", "crop of the same backup", figures.cropMs);
    std::printf("%-44s %9.1f ms  <= %-7.0f %s  (GUI thread busy %.1f ms of it)\n", "  longest tick gap, crop",
                figures.cropLongestGap.wallMs, kStallTargetMs,
                Verdict(figures.cropLongestGap.wallMs <= kStallTargetMs), figures.cropLongestGap.busyMs);
    std::printf("\ncancels: planned ms, pressed ms, phase, cancel -> idle ms\n");
    PrintCancels(figures.cancels);
    // These presses are listed for reading only; they enter neither the median nor the worst
    // latency above.
    if (!figures.loadCancels.empty()) {
        std::printf("\ncancels while %s (%.1f MB) loads: planned ms, pressed ms, phase, cancel -> idle ms\n",
                    qPrintable(figures.loadBackup), double(figures.loadBackupBytes) / 1e6);
        PrintCancels(figures.loadCancels);
    }
    // Only the first run's noted gaps are printed; those of the second run reach the JSON alone.
    if (!first.notedGaps.empty()) {
        std::printf("\ngaps of %.0f ms or more in the first run: at ms, wall ms, GUI busy ms\n",
                    GuiStallMonitor::kNotedGapMs);
        for (const TickGap& gap : first.notedGaps)
            std::printf("  %7.0f %7.1f %7.1f\n", gap.atMs, gap.wallMs, gap.busyMs);
    }
    std::fflush(stdout);
}

bool WriteJson(const WindowFigures& figures, const QString& path) {
    const std::vector<double> latencies = PressedLatencies(figures.cancels);
    // The seed goes out as text because a JSON number is read as a double by many parsers, Qt's
    // included, and would lose digits above 2^53. The byte counts are stored as doubles, which is
    // exact up to that same limit.
    const QJsonObject root{
        {"backup", figures.backup},
        {"backup_bytes", double(figures.backupBytes)},
        {"seed", QString::number(figures.seed)},
        {"first", GenerationJson(figures.first)},
        {"second", GenerationJson(figures.second)},
        {"cancel_attempts", figures.cancelAttempts},
        {"cancels", CancelsJson(figures.cancels)},
        {"cancel_median_ms", Median(latencies)},
        {"cancel_worst_ms", latencies.empty() ? -1 : latencies.back()},
        {"cancel_longest_gap", GapJson(figures.longestCancelGap)},
        {"crop_ms", figures.cropMs},
        {"crop_longest_gap", GapJson(figures.cropLongestGap)},
        {"load_backup", figures.loadBackup},
        {"load_backup_bytes", double(figures.loadBackupBytes)},
        {"load_cancels", CancelsJson(figures.loadCancels)},
    };
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = QJsonDocument(root).toJson();
    // QFile buffers what it is given, so a full disk may show only when the buffer is flushed;
    // both results are needed to know that the text went out.
    return file.write(text) == text.size() && file.flush();
}

} // namespace qlbench
