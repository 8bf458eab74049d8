#include "services/xml/xml_source.h"

#include "services/files/read_to_end.h"
#include "services/support/memory_ahead.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ql {
namespace {

class FileHandle {
  public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int Get() const { return fd_; }

  private:
    int fd_;
};

// Reads up to size bytes: from offset on, or from where the file stands with offset -1 (a pipe
// has no offsets). False on a read error (errno tells which); size becomes what was read.
bool ReadFully(int fd, char* data, size_t& size, off_t offset = -1) {
    size_t done = 0;
    while (done < size) {
        ssize_t got = offset < 0 ? ::read(fd, data + done, size - done)
                                 : ::pread(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    size = done;
    return true;
}

// Whether a file of this type can hold a backup to read: a regular file, or a pipe or FIFO (process
// substitution, /dev/stdin) read as a stream. A folder, a device (/dev/zero, /dev/urandom, a
// terminal) or a socket is not a file.
bool IsReadableKind(mode_t mode) {
    return S_ISREG(mode) || S_ISFIFO(mode);
}

// Opens the file for reading, refusing what is not a file before opening it (a device may never
// end, or block in the open itself); -1 with the fault said otherwise.
int OpenForReading(const std::string& path, struct stat& info, Error& fault) {
    if (::stat(path.c_str(), &info) == 0 && !IsReadableKind(info.st_mode)) {
        fault.text = path + " is not a file";
        return -1;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        fault.text =
            errno == ENOENT ? "File not found: " + path : "Can't open " + path + ": " + std::strerror(errno);
        return -1;
    }
    if (::fstat(fd, &info) != 0) {
        fault.text = "Can't read " + path + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (!IsReadableKind(info.st_mode)) { // replaced between the look and the open
        fault.text = path + " is not a file";
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads an open file whole: a regular file by its size, anything else (a pipe, a device) to
// its end.
bool ReadOpenFile(int fd, const struct stat& info, const std::string& path, std::unique_ptr<char[]>& buffer,
                  size_t& size, Error& fault) {
    if (S_ISREG(info.st_mode)) {
        size = static_cast<size_t>(info.st_size);
        buffer = std::make_unique_for_overwrite<char[]>(std::max<size_t>(size, 1));
        if (ReadFully(fd, buffer.get(), size, 0)) // a file that shrank meanwhile gives what is left
            return true;
        fault.text = "Can't read " + path + ": " + std::strerror(errno);
        return false;
    }
    // A file without a size ahead (a pipe): to its end.
    Result<std::optional<std::string>> streamed = ReadToEnd(fd);
    if (!streamed) {
        fault.text = "Can't read " + path + ": " + streamed.ErrorText();
        return false;
    }
    const std::string& bytes = *streamed.Value();
    size = bytes.size();
    buffer = std::make_unique_for_overwrite<char[]>(std::max<size_t>(size, 1));
    std::memcpy(buffer.get(), bytes.data(), size);
    return true;
}

// Maps a regular file read-only; anything else, an empty file, or one the system will not map,
// is read into bytes whole, from the one opening (a pipe opens only once).
bool MapWholeFile(const std::string& path, FileMapping& mapping, std::unique_ptr<char[]>& bytes, size_t& size,
                  Error& fault) {
    struct stat info {};
    FileHandle file(OpenForReading(path, info, fault));
    if (file.Get() < 0)
        return false;
    if (S_ISREG(info.st_mode) && info.st_size > 0 &&
        mapping.Map(file.Get(), static_cast<size_t>(info.st_size))) {
        size = mapping.Size();
        return true;
    }
    return ReadOpenFile(file.Get(), info, path, bytes, size, fault);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// The encoding an ASCII-compatible file's XML declaration names ("" when it names none).
std::string DeclaredEncoding(std::string_view bytes) {
    if (!StartsWith(bytes, "<?xml") || bytes.size() < 6 ||
        (bytes[5] != ' ' && bytes[5] != '\t' && bytes[5] != '\r' && bytes[5] != '\n'))
        return {}; // no declaration ("<?xml-stylesheet" is another instruction)
    std::string_view declaration = bytes.substr(0, std::min<size_t>(bytes.find("?>"), 1024));
    size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return {};
    at = declaration.find_first_of("\"'", at);
    if (at == std::string_view::npos)
        return {};
    size_t close = declaration.find(declaration[at], at + 1);
    if (close == std::string_view::npos)
        return {};
    return std::string(declaration.substr(at + 1, close - at - 1));
}

// How the bytes are encoded: the ICU converter to read them with, or "" for UTF-8, and the
// length of the byte-order mark to drop.
std::string DetectEncoding(std::string_view bytes, size_t& markLength) {
    struct Signature {
        std::string_view bytes;
        const char* encoding;
        size_t markLength;
    };
    using namespace std::string_view_literals;
    // Longer signatures first: a UTF-32LE mark begins like a UTF-16LE one.
    const Signature signatures[] = {
        {"\xEF\xBB\xBF"sv, "", 3},
        {"\x00\x00\xFE\xFF"sv, "UTF-32BE", 4},
        {"\xFF\xFE\x00\x00"sv, "UTF-32LE", 4},
        {"\xFE\xFF"sv, "UTF-16BE", 2},
        {"\xFF\xFE"sv, "UTF-16LE", 2},
        {"\x00\x00\x00<"sv, "UTF-32BE", 0},
        {"<\x00\x00\x00"sv, "UTF-32LE", 0},
        {"\x00<"sv, "UTF-16BE", 0},
        {"<\x00"sv, "UTF-16LE", 0},
    };
    markLength = 0;
    for (const Signature& signature : signatures) {
        if (StartsWith(bytes, signature.bytes)) {
            markLength = signature.markLength;
            return signature.encoding;
        }
    }
    std::string declared = DeclaredEncoding(bytes);
    // An ASCII-compatible file cannot be in a 16- or 32-bit encoding, whatever it declares.
    for (std::string_view utf : {"utf-8", "utf8", "utf-16", "utf-32", "ucs-", "unicode"})
        if (StartsWithIgnoringCase(declared, utf))
            return "";
    return declared;
}

// Line and column of the end of UTF-16 text (what was converted before a fault).
void LocateEndOfUtf16(const UChar* text, size_t length, int64_t& line, int64_t& column) {
    line = 1;
    column = 1;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == u'\n') {
            ++line;
            column = 1;
        } else if (!U16_IS_TRAIL(text[i])) {
            ++column;
        }
    }
}

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// Whether a declared encoding name has the form XML gives it: a letter, then letters, digits,
// ".", "_" and "-". Only such a name is looked up or shown in a message.
bool IsEncodingName(std::string_view name) {
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (name.empty() || name.size() > 64 || !letter(name[0]))
        return false;
    return std::all_of(name.begin(), name.end(), [&](char c) {
        return letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    });
}

// Converts bytes in the named encoding to UTF-8; bytes not valid in it are a fault.
bool ConvertToUtf8(const std::string& encoding, std::string_view bytes, std::unique_ptr<char[]>& out,
                   size_t& outSize, Error& fault) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(encoding.c_str(), &status));
    if (U_FAILURE(status) || !converter) {
        fault.text = "The encoding \"" + encoding + "\" is not supported";
        return false;
    }
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // No encoding gives more UTF-16 units than it has bytes.
    std::vector<UChar> utf16(bytes.size() + 1);
    UChar* target = utf16.data();
    const char* source = bytes.data();
    ucnv_toUnicode(converter.get(), &target, utf16.data() + utf16.size(), &source,
                   bytes.data() + bytes.size(), nullptr, true, &status);
    size_t converted = static_cast<size_t>(target - utf16.data());
    if (U_FAILURE(status)) {
        fault.text = "Bytes that are not valid " + encoding + " text";
        LocateEndOfUtf16(utf16.data(), converted, fault.line, fault.column);
        return false;
    }
    // ICU counts in 32 bits: the text goes to UTF-8 in pieces, none ending inside a surrogate pair.
    std::vector<std::pair<size_t, size_t>> pieces; // start and length in UTF-16 units
    for (size_t start = 0; start < converted;) {
        size_t length = std::min<size_t>(converted - start, size_t{1} << 28);
        if (start + length < converted && U16_IS_LEAD(utf16[start + length - 1]))
            --length;
        pieces.emplace_back(start, length);
        start += length;
    }
    size_t total = 0;
    for (const auto& [start, length] : pieces) {
        int32_t needed = 0;
        status = U_ZERO_ERROR;
        u_strToUTF8(nullptr, 0, &needed, utf16.data() + start, static_cast<int32_t>(length), &status);
        if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
            fault.text = "Text that is not valid " + encoding;
            return false;
        }
        total += static_cast<size_t>(needed);
    }
    out = std::make_unique_for_overwrite<char[]>(std::max<size_t>(total, 1));
    size_t written = 0;
    for (const auto& [start, length] : pieces) {
        int32_t produced = 0;
        status = U_ZERO_ERROR;
        u_strToUTF8(out.get() + written, static_cast<int32_t>(std::min<size_t>(total - written, INT32_MAX)),
                    &produced, utf16.data() + start, static_cast<int32_t>(length), &status);
        if (U_FAILURE(status)) {
            fault.text = "Text that is not valid " + encoding;
            return false;
        }
        written += static_cast<size_t>(produced);
    }
    outSize = written;
    return true;
}

} // namespace

void XmlSource::MapAllPages() const {
    if (mapping_.Mapped())
        MapPagesNow(mapping_.Data(), mapping_.Size(), PageUse::Reading);
}

void XmlSource::Release() {
    buffer_.reset();
    std::string().swap(held_);
    mapping_.Release();
    text_ = nullptr;
    size_ = 0;
    converted_ = false;
}

void XmlSource::Hold(std::string text) {
    Release();
    held_ = std::move(text);
    text_ = held_.data();
    size_ = held_.size();
}

Status XmlSource::Read(const std::string& path) {
    Release();
    Error fault;
    // Reading and converting allocate the whole text; running out of memory is this file's
    // fault, told in our words.
    try {
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
        if (!MapWholeFile(path, mapping_, bytes, size, fault))
            return fault;
        const char* raw = mapping_.Mapped() ? mapping_.Data() : bytes.get();
        size_t markLength = 0;
        std::string encoding = DetectEncoding({raw, size}, markLength);
        if (encoding.empty()) {
            if (!mapping_.Mapped())
                buffer_ = std::move(bytes);
            text_ = raw + markLength;
            size_ = size - markLength;
            return {};
        }
        if (!IsEncodingName(encoding)) {
            Release();
            return Error{"The XML declaration names no valid encoding"};
        }
        std::string_view text(raw + markLength, size - markLength);
        bool converted = ConvertToUtf8(encoding, text, buffer_, size_, fault);
        // The converted copy is all that is needed from here on, if it is a copy of the file.
        if (Status unchanged = mapping_.Unchanged(); !unchanged) {
            Release();
            return unchanged;
        }
        mapping_.Release();
        if (!converted) {
            Release();
            return fault;
        }
        text_ = buffer_.get();
        converted_ = true;
        return {};
    } catch (const std::bad_alloc&) {
        Release();
        return Error{"Not enough memory to load " + path};
    }
}

void LocateInText(std::string_view text, size_t offset, int64_t& line, int64_t& column) {
    line = 1;
    column = 1;
    offset = std::min(offset, text.size());
    for (size_t i = 0; i < offset; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column; // count characters, not UTF-8 continuation bytes
        }
    }
}

} // namespace ql
