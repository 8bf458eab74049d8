#pragma once

#include "services/support/result.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ql {

// What the user typed into one input field, kept between runs in a file of the data folder:
// the newest entry first, each text once, at most kMaxEntries of them.
class HistoryList {
  public:
    static constexpr size_t kMaxEntries = 30;

    // Binds the list to fileName in folder; nothing is read yet.
    void Open(const std::string& fileName, const std::string& folder);
    const std::string& FilePath() const { return path_; }

    // Reads the entries from the file. A missing file is an empty history, not a failure. Only
    // a regular file of at most 1 MiB is read, opened without blocking: anything else (a FIFO,
    // a device, a larger file) is an error and an empty history.
    Status LoadEntries();
    // Writes the entries to the file, atomically. A file that the load refused or could not
    // read is never replaced (it may hold entries the user wants back), and nothing is ever
    // written into what is not a regular file: both are errors that say so.
    Status SaveEntries() const;

    // Records text as the newest entry; an earlier equal entry moves up instead of staying
    // twice, and the oldest entries beyond kMaxEntries are dropped. An empty text is nothing
    // to pick later and is not recorded.
    void AddEntry(const std::string& text);

    // The entries, newest first.
    const std::vector<std::string>& Entries() const { return entries_; }

  private:
    std::string path_;
    std::vector<std::string> entries_;
    std::string keptBecause_; // why the save leaves the file alone; "" when it may write
};

} // namespace ql
