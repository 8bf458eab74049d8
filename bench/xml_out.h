#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace qlbench {

// A buffered XML text writer on a FILE: a million posts go out in 1 MiB blocks and never sit
// in memory together.
class XmlOut {
  public:
    explicit XmlOut(std::FILE* file) : file_(file) { buffer_.reserve(kBlock + 64 * 1024); }
    ~XmlOut() { Flush(); }
    XmlOut(const XmlOut&) = delete;
    XmlOut& operator=(const XmlOut&) = delete;

    XmlOut& Raw(std::string_view text) {
        buffer_ += text;
        MaybeFlush();
        return *this;
    }
    // Text with the five markup characters escaped, fit for character data and attribute values.
    XmlOut& Escaped(std::string_view text);
    XmlOut& Number(uint64_t value) { return Raw(std::to_string(value)); }
    // <name>escaped text</name>
    XmlOut& Element(std::string_view name, std::string_view text);
    // name="escaped value" with a leading space.
    XmlOut& Attribute(std::string_view name, std::string_view value);

    // False once any write failed.
    bool Flush();

  private:
    static constexpr size_t kBlock = 1 << 20;
    void MaybeFlush() {
        if (buffer_.size() >= kBlock)
            Flush();
    }

    std::FILE* file_;
    std::string buffer_;
    bool ok_ = true;
};

} // namespace qlbench
