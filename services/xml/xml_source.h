#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ql {

// Why an XML file could not be read as text, with the line and column of the fault where it
// has a place in the text (0 where it has none).
struct XmlSourceFault {
    std::string reason;
    int64_t line = 0;
    int64_t column = 0;
};

// An XML file's text as UTF-8: its byte-order mark dropped, and a file in another encoding
// (UTF-16, UTF-32, or one its declaration names) converted. Bytes that are not valid in the
// file's encoding are a fault. Writable text is a private copy that a parse may write into;
// read-only text of a UTF-8 file is the file's own pages, mapped, so a big backup costs no
// memory of its own.
class XmlSource {
  public:
    enum class Access { Writable, ReadOnly };

    XmlSource() = default;
    ~XmlSource() { Release(); }
    XmlSource(const XmlSource&) = delete;
    XmlSource& operator=(const XmlSource&) = delete;

    bool Read(const std::string& path, XmlSourceFault& fault, Access access = Access::Writable);
    // Takes text made in memory (UTF-8) as the text, in place of a file's.
    void Hold(std::string text);

    // The text to parse in place; only after a Writable read.
    char* Data() { return buffer_.get() + start_; }
    size_t Size() const { return size_; }
    std::string_view Text() const { return {text_, size_}; }
    void Release();
    // Whether the file was in another encoding than UTF-8 and the text is its conversion.
    bool Converted() const { return converted_; }

  private:
    std::unique_ptr<char[]> buffer_;
    std::string held_;
    void* mapping_ = nullptr;
    size_t mappingSize_ = 0;
    const char* text_ = nullptr;
    size_t start_ = 0; // past a byte-order mark
    size_t size_ = 0;
    bool converted_ = false;
};

// The 1-based line and column (in characters) of a byte offset in UTF-8 text.
void LocateInText(std::string_view text, size_t offset, int64_t& line, int64_t& column);

} // namespace ql
