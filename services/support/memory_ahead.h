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

// Maps the fresh pages of [from, from + size) for writing, half on another thread: a big text
// about to be copied there lands on pages already there. Only pages wholly inside the range.
void MapForWriting(char* from, size_t size);

} // namespace ql
