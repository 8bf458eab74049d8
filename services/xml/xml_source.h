#pragma once

#include "services/files/file_mapping.h"
#include "services/support/result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ql {

// An XML file's text as UTF-8: its byte-order mark dropped, and a file in another encoding
// (UTF-16, UTF-32, or one its declaration names) converted. Bytes that are not valid in the
// file's encoding are a fault. The text of a UTF-8 file is the file's own pages, mapped
// read-only, so a big backup costs no memory of its own.
class XmlSource {
  public:
    XmlSource() = default;
    ~XmlSource() { Release(); }
    XmlSource(const XmlSource&) = delete;
    XmlSource& operator=(const XmlSource&) = delete;

    // Why the file could not be read as text: the reason, with the line and column of the fault
    // where it has a place in the text.
    Status Read(const std::string& path);
    // Takes text made in memory (UTF-8) as the text, in place of a file's.
    void Hold(std::string text);

    std::string_view Text() const { return {text_, size_}; }
    // For a mapped file: maps all its pages now, a big file's halves on two cores, where one call
    // costs less than a page fault at the first touch of each page. Nothing for text in a buffer.
    void MapAllPages() const;
    void Release();
    // Whether the file was in another encoding than UTF-8 and the text is its conversion.
    bool Converted() const { return converted_; }
    // Whether the text is still the file's as it was read: fails with kFileChangedWhileRead when
    // the file shrank or was rewritten under its mapped pages. A reader asks before it trusts what
    // it found, a fault included (the cut pages read as zeros).
    Status Unchanged() const { return mapping_.Unchanged(); }

  private:
    std::unique_ptr<char[]> buffer_;
    std::string held_;
    FileMapping mapping_;
    const char* text_ = nullptr;
    size_t size_ = 0;
    bool converted_ = false;
};

// The 1-based line and column (in characters) of a byte offset in UTF-8 text.
void LocateInText(std::string_view text, size_t offset, int64_t& line, int64_t& column);

} // namespace ql
