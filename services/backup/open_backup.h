#pragma once

#include "services/backup/post_index.h"

#include <atomic>
#include <memory>
#include <string>

namespace ql {

// Which reader opens path, decided by what it is and holds: a folder, a file whose text opens
// as JSON (past blanks and a UTF-8 byte-order mark), or else XML. The one place that decides.
BackupFormat FormatOf(const std::string& path);

// Reads and checks the backup at path with the reader its format takes. A failure says why, with
// the fault's place in the text where it has one; a cancel (the flag, which may be null, is
// looked at between pieces of the work) is a cancelled error. Running out of memory is a failure
// too.
Result<std::shared_ptr<const PostIndex>> OpenBackup(const std::string& path,
                                                    const std::atomic<bool>* cancel = nullptr,
                                                    const ReadOptions& options = {});

// Where a generation gets the index of its backup from. A caller that generates again and again
// from the same backup (the window) hands in a source that keeps the index; without one, every
// generation reads the backup anew.
class PostIndexSource {
  public:
    virtual ~PostIndexSource() = default;
    // Called from the thread that runs the generation.
    virtual Result<std::shared_ptr<const PostIndex>>
    Load(const std::string& path, const std::atomic<bool>* cancel, const ReadOptions& options = {}) = 0;
};

} // namespace ql
