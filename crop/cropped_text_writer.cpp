#include "crop/cropped_text_writer.h"

#include "services/files/atomic_file.h"
#include "services/xml/xml_backup.h"

#include <string_view>

namespace ql {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Gathers the pieces of the output into large writes: a crop keeps many short runs of text.
class PieceWriter {
  public:
    explicit PieceWriter(AtomicFile& file) : file_(file) { buffer_.reserve(kBufferSize); }

    Status Append(std::string_view piece) {
        if (buffer_.size() + piece.size() > kBufferSize) {
            if (Status flushed = Flush(); !flushed)
                return flushed;
        }
        if (piece.size() >= kBufferSize)
            return file_.Write(piece.data(), piece.size());
        buffer_.append(piece);
        return {};
    }

    Status Flush() {
        Status written = file_.Write(buffer_.data(), buffer_.size());
        buffer_.clear();
        return written;
    }

  private:
    static constexpr size_t kBufferSize = size_t{1} << 20;
    AtomicFile& file_;
    std::string buffer_;
};

// The length of the XML declaration at the start of text (0 when there is none), and where the
// value of its encoding pseudo-attribute lies (valueLength 0 when it names none).
size_t Declaration(std::string_view text, size_t& valueStart, size_t& valueLength) {
    valueStart = valueLength = 0;
    if (text.substr(0, 5) != "<?xml" || text.size() < 6 || !IsBlank(text[5]))
        return 0;
    size_t end = text.find("?>");
    if (end == std::string_view::npos)
        return 0;
    std::string_view declaration = text.substr(0, end);
    size_t at = declaration.find("encoding");
    if (at != std::string_view::npos) {
        at = declaration.find_first_of("\"'", at);
        size_t close = at == std::string_view::npos ? at : declaration.find(declaration[at], at + 1);
        if (close != std::string_view::npos) {
            valueStart = at + 1;
            valueLength = close - at - 1;
        }
    }
    return end + 2;
}

} // namespace

Status WriteCroppedText(const XmlPostIndex& index, const std::vector<uint8_t>& removed,
                        const std::string& output) {
    AtomicFile file(output);
    if (Status opened = file.Open(); !opened)
        return opened;
    PieceWriter writer(file);
    const std::string_view text = index.Text();
    size_t from = 0;
    Status ok;
    // The text was converted to UTF-8: a declaration that names the old encoding would make the
    // copy unreadable.
    size_t valueStart = 0;
    size_t valueLength = 0;
    if (index.Converted() && Declaration(text, valueStart, valueLength) > 0 && valueLength > 0) {
        ok = writer.Append(text.substr(0, valueStart));
        if (ok)
            ok = writer.Append("UTF-8");
        from = valueStart + valueLength;
    }
    const std::vector<PostRange>& posts = index.Posts();
    for (size_t k = 0; ok && k < posts.size(); ++k) {
        if (!removed[k])
            continue;
        auto cut = static_cast<size_t>(posts[k].begin);
        while (cut > from && IsBlank(text[cut - 1]))
            --cut;
        ok = writer.Append(text.substr(from, cut - from));
        from = static_cast<size_t>(posts[k].end);
    }
    if (ok)
        ok = writer.Append(text.substr(from));
    if (ok)
        ok = writer.Flush();
    // A copy of pages cut or rewritten meanwhile is no crop of the file: nothing is kept. Asked
    // before a write failure is told, since a write straight from lost pages fails (EFAULT)
    // without the signal that marks them.
    if (Status unchanged = index.Unchanged(); !unchanged)
        return unchanged;
    if (!ok)
        return ok;
    return file.Commit();
}

} // namespace ql
