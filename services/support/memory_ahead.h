#pragma once

#include <cstddef>
#include <string>

namespace ql {

// Keeps the room a growing text will write next mapped ahead of it, as far ahead as the text has
// grown (up to a few megabytes at a time):
// one call maps many fresh pages for less than the page faults their first writes would take
// one by one. Only room the text has reserved is mapped; nothing where the system cannot.
class MemoryAhead {
  public:
    void Keep(std::string& text);

  private:
    const char* data_ = nullptr;
    size_t mappedTo_ = 0; // offset in the text's room up to which pages are mapped
};

enum class PageUse { Reading, Writing };

// Maps the pages wholly inside [from, from + size) now, for reading or for writing: one call maps
// them for less than a page fault at the first touch of each would take. A big range's halves
// are mapped on two cores. Nothing where the system cannot.
void MapPagesNow(const void* from, size_t size, PageUse use);

} // namespace ql
