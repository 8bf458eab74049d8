#pragma once

#include "bench/gui_stall_monitor.h"
#include "bench/window_driver.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace qlbench {

// The targets the window is held to.
constexpr double kStallTargetMs = 50;
constexpr double kCancelTargetMs = 300;
constexpr double kSecondRunTargetShare = 0.40;

// One generation driven to its end.
struct GenerationFigures {
    int method = 0;
    double ms = 0;           // from the click on Generate! to the window being idle
    double cpuMs = 0;        // the process's CPU time meanwhile, every thread
    double walkShownMs = -1; // when the walk's progress first showed: about the load's length
    TickGap longestGap;
    TickGap busiestGap;
    std::vector<TickGap> notedGaps;
    size_t postBytes = 0;
};

// Everything one run of the benchmark measured.
struct WindowFigures {
    QString backup;
    int64_t backupBytes = 0;
    uint64_t seed = 0;
    GenerationFigures first;  // from a freshly opened window, the file parsed
    GenerationFigures second; // another method straight after, the parsed document kept
    std::vector<CancelTrial> cancels;
    int cancelAttempts = 0;   // runs started for them, those that ended before the press included
    TickGap longestCancelGap; // the longest GUI gap over all of the cancelled runs
    double cropMs = 0;        // Tools > Crop on the same backup: from the command to the summary
    TickGap cropLongestGap;   // the longest GUI gap meanwhile
    QString loadBackup;       // the backup of the presses during the load; empty without them
    int64_t loadBackupBytes = 0;
    std::vector<CancelTrial> loadCancels; // pressed early in fresh runs on it, while it loads
};

// The table for people, on standard output.
void PrintTable(const WindowFigures& figures);
// The same figures, and every cancel, as JSON for bench/run; false when the file cannot be written.
bool WriteJson(const WindowFigures& figures, const QString& path);

} // namespace qlbench
