#pragma once

#include <cstddef>
#include <cstdint>

namespace ql {

// Whether the bytes [at, at + size) lie in one mapping of a file, rather than in memory of the
// process's own (whose pages, let go, would come back as zeros). False where it cannot be told.
bool InFileMapping(const void* at, size_t size);

// Lets the pages of a file mapping that a reading has passed go from the process's resident memory
// as the reading goes on, a few megabytes at a time: the file's pages stay in the system's cache,
// and a page read again is mapped again, so nothing read changes. Only whole pages are let go.
class PagesBehind {
  public:
    // Lets nothing go unless active (the text is a file's mapping, InFileMapping); from is where
    // the reading starts.
    PagesBehind(const char* from, bool active);
    // The reading has passed every byte before at.
    void Passed(const char* at);

  private:
    uintptr_t from_ = 0; // the first byte whose page is not let go yet
    bool active_ = false;
};

} // namespace ql
