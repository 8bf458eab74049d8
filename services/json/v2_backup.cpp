#include "v2_backup.h"

#include "json_post_scan.h"
#include "v2_post.h"

#include <xml/xml_source.h>

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unordered_set>

namespace ql {
namespace {

std::string_view SkipMarkAndBlanks(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    size_t start = text.find_first_not_of(" \t\r\n");
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// The offset of the first byte of text that is not valid UTF-8 (text.size() when all is).
size_t FirstInvalidUtf8(std::string_view text) {
    const size_t size = text.size();
    for (size_t i = 0; i < size;) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = c < 0x80                 ? 1
                        : c >= 0xC2 && c <= 0xDF ? 2
                        : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4
                                                 : 0;
        if (length == 0 || i + length > size)
            return i;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return i;
        const auto second = static_cast<unsigned char>(text[i + 1 < size ? i + 1 : i]);
        if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) || (c == 0xF0 && second < 0x90) ||
            (c == 0xF4 && second > 0x8F))
            return i;
        i += length;
    }
    return size;
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The surrogate half a \uXXXX escape at at stands for: 1 high, 2 low, 0 neither.
int SurrogateAt(std::string_view text, size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u' || !IsHex(text[at + 5]))
        return 0;
    const char a = static_cast<char>(text[at + 2] | 0x20);
    const char b = static_cast<char>(text[at + 3] | 0x20);
    if (a != 'd')
        return 0;
    if (b == '8' || b == '9' || b == 'a' || b == 'b')
        return 1;
    if (b == 'c' || b == 'd' || b == 'e' || b == 'f')
        return 2;
    return 0;
}

// The text with every \u escape of a lone surrogate (half of a pair without its other half)
// taken out: such escapes stand for no character.
std::string WithoutLoneSurrogates(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const int half = SurrogateAt(text, i);
        if (half == 1 && SurrogateAt(text, i + 6) == 2) {
            out.append(text.substr(i, 12));
            i += 11;
        } else if (half != 0) {
            i += 5;
        } else {
            out.append(text.substr(i, 2)); // any other escape, kept whole
            ++i;
        }
    }
    return out;
}

// Collects posts from texts and files, then writes them as one v1 document.
class V2Collector {
  public:
    explicit V2Collector(const V2ReadOptions& options) : options_(options) {}

    // Reads the posts of one text; false (and the fault set) when it is not JSON or the
    // cancel flag was seen.
    bool AddText(std::string_view text, const std::atomic<bool>* cancel, V2Read& fault, size_t& found) {
        found = 0;
        JsonPostScan scan = ScanJsonPosts(text, cancel);
        if (scan.cancelled) {
            fault.status = V2ReadStatus::Cancelled;
            return false;
        }
        if (!scan.ok)
            return Fail(text, scan.offset, "Not valid JSON: " + scan.fault, fault);
        std::string blogUrl;
        std::string blogName;
        if (scan.blog.end > scan.blog.begin) {
            simdjson::dom::element blog;
            if (!Parse(text, scan.blog, blog, fault))
                return false;
            std::string_view value;
            if (blog["url"].get(value) == simdjson::SUCCESS)
                blogUrl = value;
            if (blog["name"].get(value) == simdjson::SUCCESS)
                blogName = value;
        }
        V2PostContext context{blogUrl, blogName, options_.textPostPictures};
        for (const JsonRange& range : scan.posts) {
            if (cancel && cancel->load(std::memory_order_relaxed)) {
                fault.status = V2ReadStatus::Cancelled;
                return false;
            }
            simdjson::dom::element value;
            if (!Parse(text, range, value, fault))
                return false;
            if (!ReadV2Post(value, context, post_))
                continue;
            ++found;
            if (!ids_.insert(post_.id).second)
                continue; // the same post again: the first one read stays
            if (post_.textWithPictures)
                ++textPostsWithPictures_;
            Record record;
            record.id = post_.id;
            record.timestamp = post_.liked ? post_.likedTimestamp : post_.timestamp;
            record.plainTimestamp = post_.timestamp;
            record.liked = post_.liked;
            record.photo = post_.photo;
            record.begin = pieces_.size();
            pieces_ += post_.xml;
            record.end = pieces_.size();
            records_.push_back(std::move(record));
        }
        return true;
    }

    bool Empty() const { return records_.empty(); }

    V2Backup Finish() {
        // Newest first: by time (the time each was liked, when every post has one), then by id.
        const bool likes =
            std::all_of(records_.begin(), records_.end(), [](const Record& r) { return r.liked; });
        std::stable_sort(records_.begin(), records_.end(), [likes](const Record& a, const Record& b) {
            const int64_t ta = likes ? a.timestamp : a.plainTimestamp;
            const int64_t tb = likes ? b.timestamp : b.plainTimestamp;
            if (ta != tb)
                return ta > tb;
            if (a.id.size() != b.id.size())
                return a.id.size() > b.id.size();
            return a.id > b.id;
        });
        V2Backup backup;
        static constexpr std::string_view kOpen = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                  "<tumblr version=\"1.0\"><posts>";
        static constexpr std::string_view kClose = "</posts></tumblr>\n";
        backup.xml.reserve(kOpen.size() + pieces_.size() + kClose.size());
        backup.xml += kOpen;
        backup.posts.reserve(records_.size());
        for (const Record& record : records_) {
            PostRange range;
            range.begin = backup.xml.size();
            backup.xml.append(pieces_, record.begin, record.end - record.begin);
            range.end = backup.xml.size();
            range.photo = record.photo;
            backup.posts.push_back(range);
        }
        backup.xml += kClose;
        backup.textPostsWithPictures = textPostsWithPictures_;
        std::string().swap(pieces_);
        return backup;
    }

  private:
    struct Record {
        std::string id;
        int64_t timestamp = 0; // liked_timestamp when liked, else timestamp
        int64_t plainTimestamp = 0;
        bool liked = false;
        bool photo = false;
        size_t begin = 0;
        size_t end = 0;
    };

    static bool Fail(std::string_view text, uint64_t offset, std::string reason, V2Read& fault) {
        fault.status = V2ReadStatus::Failed;
        fault.reason = std::move(reason);
        LocateInText(text, static_cast<size_t>(offset), fault.line, fault.column);
        return false;
    }

    // Parses one value of the text alone, into the reused parser.
    bool Parse(std::string_view text, const JsonRange& range, simdjson::dom::element& value, V2Read& fault) {
        std::string_view piece = text.substr(range.begin, range.end - range.begin);
        buffer_.resize(piece.size() + simdjson::SIMDJSON_PADDING);
        std::memcpy(buffer_.data(), piece.data(), piece.size());
        simdjson::error_code error = parser_.parse(buffer_.data(), piece.size(), false).get(value);
        if (error == simdjson::STRING_ERROR) { // a lone surrogate's escape stands for nothing
            std::string repaired = WithoutLoneSurrogates(piece);
            buffer_.resize(repaired.size() + simdjson::SIMDJSON_PADDING);
            std::memcpy(buffer_.data(), repaired.data(), repaired.size());
            error = parser_.parse(buffer_.data(), repaired.size(), false).get(value);
        }
        if (error == simdjson::SUCCESS)
            return true;
        if (error == simdjson::UTF8_ERROR)
            return Fail(text, range.begin + FirstInvalidUtf8(piece), "Text that is not valid UTF-8", fault);
        if (error == simdjson::MEMALLOC)
            return Fail(text, range.begin, "Not enough memory to read the post", fault);
        return Fail(text, range.begin, std::string("Not valid JSON: ") + simdjson::error_message(error),
                    fault);
    }

    V2ReadOptions options_;
    simdjson::dom::parser parser_;
    std::string buffer_;
    V2Post post_;
    std::string pieces_;
    std::vector<Record> records_;
    std::unordered_set<std::string> ids_;
    uint64_t textPostsWithPictures_ = 0;
};

bool ReadFile(const std::filesystem::path& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0)
        return false;
    file.seekg(0);
    text.resize(static_cast<size_t>(size));
    file.read(text.data(), size);
    text.resize(static_cast<size_t>(file.gcount()));
    return !file.bad();
}

std::string WithPlace(const V2Read& fault) {
    if (fault.line <= 0)
        return fault.reason;
    return fault.reason + " at line " + std::to_string(fault.line) + ", column " +
           std::to_string(fault.column);
}

} // namespace

bool LooksLikeJson(std::string_view text) {
    text = SkipMarkAndBlanks(text);
    return !text.empty() && (text.front() == '{' || text.front() == '[');
}

bool IsJsonFile(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    std::ifstream file(path, std::ios::binary);
    std::string start(4096, '\0');
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<size_t>(file.gcount()));
    return LooksLikeJson(start);
}

V2Read ReadV2Text(std::string_view text, const V2ReadOptions& options, const std::atomic<bool>* cancel) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    V2Read read;
    V2Collector collector(options);
    size_t found = 0;
    if (!collector.AddText(text, cancel, read, found))
        return read;
    if (found == 0) {
        read.status = V2ReadStatus::Failed;
        read.reason = "The JSON text holds no Tumblr post";
        return read;
    }
    read.status = V2ReadStatus::Read;
    read.backup = collector.Finish();
    return read;
}

V2Read ReadV2Folder(const std::string& folder, const V2ReadOptions& options,
                    const std::atomic<bool>* cancel) {
    namespace fs = std::filesystem;
    V2Read read;
    std::error_code error;
    fs::path root(folder);
    if (fs::is_directory(root / "json", error))
        root /= "json";
    std::vector<fs::path> files;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::string extension = it->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
        if (name.empty() || name.front() == '.' || extension != ".json")
            continue;
        std::error_code kind;
        if (!it->is_directory(kind))
            files.push_back(it->path());
    }
    if (error) {
        read.reason = "Can't read the folder " + root.string() + ": " + error.message();
        return read;
    }
    // Names sort as text: the order says nothing, posts are sorted by their times.
    std::sort(files.begin(), files.end());

    V2Collector collector(options);
    std::vector<std::string> skipped;
    std::string text;
    for (const fs::path& file : files) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            read.status = V2ReadStatus::Cancelled;
            return read;
        }
        const std::string name = file.filename().string();
        if (!ReadFile(file, text)) {
            skipped.push_back(name + ": can't be read");
            continue;
        }
        std::string_view body = text;
        if (body.substr(0, 3) == "\xEF\xBB\xBF")
            body.remove_prefix(3);
        if (!LooksLikeJson(body)) {
            skipped.push_back(name + ": not JSON");
            continue;
        }
        V2Read fault;
        size_t found = 0;
        if (!collector.AddText(body, cancel, fault, found)) {
            if (fault.status == V2ReadStatus::Cancelled) {
                read.status = V2ReadStatus::Cancelled;
                return read;
            }
            skipped.push_back(name + ": " + WithPlace(fault));
            continue;
        }
        if (found == 0)
            skipped.push_back(name + ": holds no Tumblr post");
    }
    if (collector.Empty()) {
        read.reason = files.empty() ? "The folder " + root.string() + " holds no post file (*.json)"
                                    : "No file of the folder " + root.string() + " holds a Tumblr post";
        return read;
    }
    read.status = V2ReadStatus::Read;
    read.backup = collector.Finish();
    read.backup.skippedFiles = std::move(skipped);
    return read;
}

} // namespace ql
