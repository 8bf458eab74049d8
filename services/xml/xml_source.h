#pragma once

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

// An XML file's text as UTF-8, read whole and ready to be parsed in place: its byte-order mark
// dropped, and a file in another encoding (UTF-16, UTF-32, or one its declaration names)
// converted. Bytes that are not valid in the file's encoding are a fault.
class XmlSource {
  public:
    bool Read(const std::string& path, XmlSourceFault& fault);

    char* Data() { return buffer_.get() + start_; }
    size_t Size() const { return size_; }
    std::string_view Text() const { return {buffer_.get() + start_, size_}; }
    void Release() {
        buffer_.reset();
        size_ = 0;
        start_ = 0;
    }

  private:
    std::unique_ptr<char[]> buffer_;
    size_t start_ = 0; // past a byte-order mark
    size_t size_ = 0;
};

// The 1-based line and column (in characters) of a byte offset in UTF-8 text.
void LocateInText(std::string_view text, size_t offset, int64_t& line, int64_t& column);

} // namespace ql
