#include "services/json/v2_backup.h"

#include "services/json/json_chars.h"
#include "services/json/json_piece_parser.h"
#include "services/json/json_post_scan.h"
#include "services/json/v2_post.h"

#include "services/files/folder_file_reader.h"

#include "services/support/memory_ahead.h"
#include "services/support/pages_behind.h"
#include "services/support/text_ops.h"
#include "services/support/two_parts.h"
#include "services/xml/xml_source.h"

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ql {
namespace {

enum class V2ReadStatus { Read, Failed, Cancelled };

// What reading a text or a folder gave, as the steps of the read hand it on.
struct V2Read {
    V2ReadStatus status = V2ReadStatus::Failed;
    V2Backup backup;    // when Read
    std::string reason; // when Failed: why, in words
    int64_t line = 0;   // the place of the fault in the text, 1-based; 0 where it has none
    int64_t column = 0;
};

// The read as a result: the backup, or the error with its place, or a cancel.
Result<V2Backup> AsResult(V2Read read) {
    if (read.status == V2ReadStatus::Read)
        return std::move(read.backup);
    if (read.status == V2ReadStatus::Cancelled)
        return Error::Cancelled();
    return Error{std::move(read.reason), read.line, read.column};
}

std::string_view SkipMarkAndBlanks(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    size_t start = text.find_first_not_of(" \t\r\n");
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// Whether a file name ends in ".json", in any letter case.
bool EndsWithJson(std::string_view name) {
    if (name.size() < 5)
        return false;
    std::string_view end = name.substr(name.size() - 5);
    return end[0] == '.' && std::equal(end.begin() + 1, end.end(), "json", [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + 32) : a) == b;
           });
}

// Collects posts from texts and files, then writes them as one v1 document.
class V2Collector {
  public:
    // expectedSize: about how many bytes of JSON will be read, to make room for the posts at once.
    // opens: whether this collector's text opens the document (the other parts' follow it).
    V2Collector(const ReadOptions& options, size_t expectedSize, bool opens = true) : options_(options) {
        if (expectedSize == kPostsStayInText) {
            inText_ = true;
            return;
        }
        // Address space only: pages never written take no memory.
        pieces_.reserve(expectedSize + kOpen.size() + kClose.size() + 64);
        if (opens)
            pieces_ += kOpen;
    }

    // Given as the expected size: no v1 text is written, each post stays where it lies in the text
    // it was read from (for a caller that writes the posts out again as they are).
    static constexpr size_t kPostsStayInText = ~size_t{0};

    // Reads the posts of one text; false (and the fault set) when it is not JSON or the
    // cancel flag was seen.
    // paddedAfter: the bytes after text may be read by the JSON parser (the folder reader's slack).
    bool AddText(std::string_view text, const std::atomic<bool>* cancel, V2Read& fault, size_t& found,
                 bool paddedAfter = false) {
        found = 0;
        if (AddLonePost(text, found, paddedAfter))
            return true;
        JsonPostRanges scan;
        std::string blogUrl;
        std::string blogName;
        if (!ScanText(text, cancel, scan, blogUrl, blogName, fault))
            return false;
        const size_t records = records_.size();
        const size_t pieces = pieces_.size();
        const size_t leftOut = leftOut_.size();
        if (AddPosts(text, scan.posts.data(), scan.posts.data() + scan.posts.size(),
                     {blogUrl, blogName, options_.textPostPictures}, cancel, fault, found))
            return true;
        // A text that is left out gives none of its posts, not those read before its fault.
        ForgetPostsFrom(records, pieces);
        leftOut_.resize(leftOut);
        found = 0;
        PreferScanFault(text, scan, cancel, fault);
        return false;
    }

    // Lets the posts read since records_ and pieces_ had these sizes go.
    void ForgetPostsFrom(size_t records, size_t pieces) {
        records_.resize(records);
        pieces_.resize(pieces);
    }

    // A text of one post object, as a backup folder's files are, read with one parse and no
    // scan: true when the text parsed and its object holds no posts list or response (what the
    // scan would have taken for one post). Anything else, a fault included, is left to the scan,
    // which finds the same post, or the fault with its place.
    bool AddLonePost(std::string_view text, size_t& found, bool paddedAfter) {
        const size_t start = text.find_first_not_of(" \t\r\n");
        if (start == std::string_view::npos || text[start] != '{')
            return false;
        simdjson::dom::element value;
        V2Read unused;
        simdjson::dom::object top;
        if (!Parse(text, {start, text.size()}, value, unused, paddedAfter) ||
            value.get(top) != simdjson::SUCCESS)
            return false;
        simdjson::dom::object blog;
        bool hasBlog = false;
        for (const auto field : top) {
            const std::string_view key = field.key;
            if (((key == "posts" || key == "liked_posts") && field.value.is_array()) ||
                (key == "response" && field.value.is_object()))
                return false;
            if (key == "blog" && field.value.is_object())
                hasBlog = field.value.get(blog) == simdjson::SUCCESS; // the last one, as the scan
        }
        V2PostContext context{{}, {}, options_.textPostPictures};
        std::string_view blogText;
        if (hasBlog && blog["url"].get(blogText) == simdjson::SUCCESS)
            context.blogUrl = blogText;
        if (hasBlog && blog["name"].get(blogText) == simdjson::SUCCESS)
            context.blogName = blogText;
        AddPost(value, context, found);
        return true;
    }

    // After a post of text failed to parse: when the scan was a quick one, a fault the full scan
    // finds comes first, as it does when the full scan is made before the posts are read.
    static void PreferScanFault(std::string_view text, const JsonPostRanges& scan,
                                const std::atomic<bool>* cancel, V2Read& fault) {
        if (fault.status != V2ReadStatus::Failed || scan.postsChecked)
            return;
        const Result<JsonPostRanges> full = ScanJsonPosts(text, cancel);
        if (full.Cancelled())
            fault.status = V2ReadStatus::Cancelled;
        else if (!full)
            NotJson(full.GetError(), fault);
    }

    // Checks the text and finds its posts and its response's blog address and name.
    bool ScanText(std::string_view text, const std::atomic<bool>* cancel, JsonPostRanges& scan,
                  std::string& blogUrl, std::string& blogName, V2Read& fault) {
        // The posts are parsed (and so checked) one by one anyway: a quick scan finds them.
        Result<JsonPostRanges> scanned = ScanJsonPosts(text, cancel, JsonScanDepth::Quick);
        if (scanned.Cancelled()) {
            fault.status = V2ReadStatus::Cancelled;
            return false;
        }
        if (!scanned)
            return NotJson(scanned.GetError(), fault);
        scan = std::move(scanned).Value();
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
        return true;
    }

    // Reads the posts that lie in the ranges from first to last; found counts the posts among
    // them (duplicates too). behind (may be null) lets the text's pages go as the posts are read.
    bool AddPosts(std::string_view text, const JsonRange* first, const JsonRange* last,
                  const V2PostContext& context, const std::atomic<bool>* cancel, V2Read& fault, size_t& found,
                  PagesBehind* behind = nullptr) {
        for (const JsonRange* range = first; range != last; ++range) {
            if (cancel && cancel->load(std::memory_order_relaxed)) {
                fault.status = V2ReadStatus::Cancelled;
                return false;
            }
            if (behind)
                behind->Passed(text.data() + range->begin);
            simdjson::dom::element value;
            if (!Parse(text, *range, value, fault))
                return false;
            AddPost(value, context, found, range);
        }
        return true;
    }

    // Reads a parsed value as a post (found counts it when it is one) and keeps it; of posts of
    // one id, the one read first stays (SortIds).
    // inText: where the value lies in its text (null when that text is not kept).
    void AddPost(simdjson::dom::element value, const V2PostContext& context, size_t& found,
                 const JsonRange* inText = nullptr) {
        const size_t begin = pieces_.size();
        if (!ReadV2Post(value, context, post_, inText_ ? nullptr : &pieces_)) {
            if (!post_.unusableId.empty())
                leftOut_.push_back("the post with the id " + PrintableName(post_.unusableId) +
                                   ": its id is no whole number");
            return;
        }
        ++found;
        Record record;
        SetId(record, post_.id);
        record.timestamp = post_.liked ? post_.likedTimestamp : post_.timestamp;
        record.plainTimestamp = post_.timestamp;
        record.liked = post_.liked;
        record.photo = post_.photo;
        record.textWithPictures = post_.textWithPictures;
        record.begin = inText_ ? inText->begin : begin;
        record.end = inText_ ? inText->end : pieces_.size();
        records_.push_back(std::move(record));
        ahead_.Keep(pieces_);
    }

    // Orders the ids of the posts read, once no more are read: of posts of one id, the first read
    // stays and the others are dropped (their elements stay in the text, outside every post
    // range). A collector orders its own ids on its own thread.
    void SortIds() {
        if (idsSorted_)
            return;
        idsSorted_ = true;
        ids_.reserve(records_.size());
        for (size_t k = 0; k < records_.size(); ++k)
            ids_.push_back(
                {records_[k].id, static_cast<uint32_t>(k), !records_[k].bigId.empty(), &records_[k]});
        std::sort(ids_.begin(), ids_.end(), [](const IdKey& a, const IdKey& b) {
            return IdLess(a, b) || (!IdLess(b, a) && a.read < b.read);
        });
        size_t held = 0;
        for (const IdKey& key : ids_) {
            if (held > 0 && !IdLess(ids_[held - 1], key))
                key.record->dropped = true; // read after the post of its id held already
            else
                ids_[held++] = key;
        }
        ids_.resize(held);
    }

    // Takes the posts other read after this one's, as if this one had read them: a post whose
    // id this one holds already is left out. other's text is kept as it is, to follow this one's
    // (no copy), and so are its records, where other's thread wrote them; this one reads nothing
    // more after.
    void Absorb(V2Collector&& other) {
        SortIds();
        other.SortIds();
        size_t shift = pieces_.size();
        for (const std::string& piece : rest_)
            shift += piece.size();
        if (!inText_)
            rest_.push_back(std::move(other.pieces_));
        for (Record& record : other.records_) {
            record.begin += shift;
            record.end += shift;
        }
        // Both lists of ids are in order: merged, an id of other's that this one holds is dropped.
        std::vector<IdKey> merged;
        merged.reserve(ids_.size() + other.ids_.size());
        auto mine = ids_.begin();
        auto theirs = other.ids_.begin();
        while (mine != ids_.end() || theirs != other.ids_.end()) {
            if (theirs == other.ids_.end() || (mine != ids_.end() && IdLess(*mine, *theirs))) {
                merged.push_back(*mine++);
            } else if (mine == ids_.end() || IdLess(*theirs, *mine)) {
                merged.push_back(*theirs++);
            } else {
                theirs++->record->dropped = true;
            }
        }
        ids_ = std::move(merged);
        absorbed_.push_back(std::move(other.records_)); // a move: the records stay where they are
        leftOut_.insert(leftOut_.end(), std::make_move_iterator(other.leftOut_.begin()),
                        std::make_move_iterator(other.leftOut_.end()));
    }

    // Makes room for about this many posts at once, instead of growing step by step.
    void Expect(size_t posts) { records_.reserve(posts); }

    // Whether no post was read (of posts read, one of each id is always kept).
    bool Empty() const {
        return records_.empty() && std::all_of(absorbed_.begin(), absorbed_.end(),
                                               [](const auto& records) { return records.empty(); });
    }

    V2Backup Finish() {
        SortIds();
        // Newest first: by time (the time each was liked, when every post has one), then by id.
        bool likes = true;
        uint64_t textPostsWithPictures = 0;
        ForEachKept([&](const Record& r) {
            likes = likes && r.liked;
            textPostsWithPictures += r.textWithPictures ? 1 : 0;
        });
        // The posts' order is their ranges' order; the text stays in the order it was read. The
        // kept records are ordered by their keys alone, in a list of their own.
        struct Order {
            int64_t time = 0;
            uint64_t id = 0;
            bool big = false; // the id is the record's digits (bigId)
            const Record* record = nullptr;
        };
        std::vector<Order> order;
        order.reserve(ids_.size());
        ForEachKept([&](const Record& r) {
            order.push_back({likes ? r.timestamp : r.plainTimestamp, r.id, !r.bigId.empty(), &r});
        });
        auto newer = [](const Order& a, const Order& b) {
            if (a.time != b.time)
                return a.time > b.time;
            if (!a.big && !b.big)
                return a.id > b.id;
            const std::string da = a.big ? a.record->bigId : std::to_string(a.id);
            const std::string db = b.big ? b.record->bigId : std::to_string(b.id);
            return da.size() != db.size() ? da.size() > db.size() : da > db;
        };
        if (!std::is_sorted(order.begin(), order.end(), newer))
            std::stable_sort(order.begin(), order.end(), newer);
        V2Backup backup;
        backup.textPostsWithPictures = textPostsWithPictures;
        backup.postsLeftOut = std::move(leftOut_);
        backup.posts.reserve(order.size());
        for (const Order& o : order)
            backup.posts.push_back({o.record->begin, o.record->end, o.record->photo});
        if (inText_)
            return backup;
        (rest_.empty() ? pieces_ : rest_.back()) += kClose;
        backup.xml = std::move(pieces_);
        backup.rest = std::move(rest_);
        return backup;
    }

  private:
    static constexpr std::string_view kOpen = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                              "<tumblr version=\"1.0\"><posts>";
    static constexpr std::string_view kClose = "</posts></tumblr>\n";

    struct Record {
        uint64_t id = 0;       // the id, when it fits
        std::string bigId;     // the id's digits when it does not (no leading zeros)
        int64_t timestamp = 0; // liked_timestamp when liked, else timestamp
        int64_t plainTimestamp = 0;
        bool liked = false;
        bool photo = false;
        bool textWithPictures = false;
        bool dropped = false; // a post of its id was read before it
        size_t begin = 0;
        size_t end = 0;
    };

    static void SetId(Record& record, const std::string& digits) {
        const size_t start = std::min(digits.find_first_not_of('0'), digits.size() - 1);
        const std::string_view significant = std::string_view(digits).substr(start);
        uint64_t value = 0;
        const auto [end, error] =
            std::from_chars(significant.data(), significant.data() + significant.size(), value);
        if (error == std::errc() && end == significant.data() + significant.size())
            record.id = value;
        else
            record.bigId = significant;
    }

    // A record's id, and where it was read among this collector's records.
    struct IdKey {
        uint64_t id = 0;
        uint32_t read = 0;
        bool big = false; // the id is the record's digits (bigId)
        Record* record = nullptr;
    };

    // The order of ids: those held in 64 bits first, by their value, then the others, by their
    // digits (no leading zeros: the longer first is the greater).
    static bool IdLess(const IdKey& a, const IdKey& b) {
        if (a.big != b.big)
            return b.big;
        if (!a.big)
            return a.id < b.id;
        const std::string& da = a.record->bigId;
        const std::string& db = b.record->bigId;
        return da.size() != db.size() ? da.size() < db.size() : da < db;
    }

    // The scan's fault, as the reader's: the text is not JSON there.
    static bool NotJson(const Error& scanFault, V2Read& fault) {
        fault.status = V2ReadStatus::Failed;
        fault.reason = "Not valid JSON: " + scanFault.text;
        fault.line = scanFault.line;
        fault.column = scanFault.column;
        return false;
    }

    static bool Fail(std::string_view text, uint64_t offset, std::string reason, V2Read& fault) {
        fault.status = V2ReadStatus::Failed;
        fault.reason = std::move(reason);
        LocateInText(text, static_cast<size_t>(offset), fault.line, fault.column);
        return false;
    }

    // Parses one value of the text alone, into the reused parser.
    bool Parse(std::string_view text, const JsonRange& range, simdjson::dom::element& value, V2Read& fault,
               bool paddedAfter = false) {
        Result<simdjson::dom::element> parsed = pieceParser_.Parse(text, range, paddedAfter);
        if (parsed) {
            value = parsed.Value();
            return true;
        }
        fault.status = V2ReadStatus::Failed;
        fault.reason = parsed.ErrorText();
        fault.line = parsed.GetError().line;
        fault.column = parsed.GetError().column;
        return false;
    }

    ReadOptions options_;
    bool inText_ = false; // the posts stay in their text (kPostsStayInText)
    JsonPieceParser pieceParser_;
    V2Post post_;
    std::string pieces_;
    // The texts of the posts absorbed from other collectors, each following the one before and
    // the first following pieces_.
    std::vector<std::string> rest_;
    std::vector<Record> records_;
    // The records of the collectors absorbed, in order, where their threads wrote them.
    std::vector<std::vector<Record>> absorbed_;
    std::vector<std::string> leftOut_; // the posts left out for their ids, named
    // The ids of the records kept, in their order (SortIds); of an id read twice, the first read.
    std::vector<IdKey> ids_;
    bool idsSorted_ = false;

    // Calls visit with every record kept, in the order read.
    template <class Visit> void ForEachKept(Visit visit) const {
        for (const Record& record : records_)
            if (!record.dropped)
                visit(record);
        for (const std::vector<Record>& records : absorbed_)
            for (const Record& record : records)
                if (!record.dropped)
                    visit(record);
    }
    MemoryAhead ahead_; // maps the room of pieces_ ahead of the writing
};

// How many parts a big folder's files are read in at once: two pairs.
constexpr size_t kFolderParts = 4;

// A post file of a folder: where its name lies in the listing's names, and whether the name
// before ".json" is a number (an id).
struct PostFile {
    uint64_t number = 0; // that number, when 64 bits hold it (held)
    uint32_t nameAt = 0;
    uint16_t nameLength = 0;
    uint16_t stemLength = 0;
    bool regular = false; // the listing said so
    bool numbered = false;
    bool held = false;
};

// The post files of a folder, their names one after another, each ended by a NUL.
struct PostFiles {
    std::string names;
    std::vector<PostFile> files;

    std::string_view Name(const PostFile& file) const {
        return {names.data() + file.nameAt, file.nameLength};
    }
    const char* CName(const PostFile& file) const { return names.data() + file.nameAt; }
};

// Lists the post files of a folder (names ending in ".json", not hidden, not folders) from its
// entries as they are, without a path made for each; or says why the folder can't be read.
Result<PostFiles> ListPostFiles(const std::string& folder) {
    // Why the folder can't be read, in the system's words for the error.
    const auto cantRead = [&folder](int code) {
        return Error{"Can't read the folder " + folder + ": " +
                     std::error_code(code, std::generic_category()).message()};
    };
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return cantRead(errno);
    PostFiles list;
    int failure = 0;
    const int folderFd = ::dirfd(listing);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (!entry) {
            failure = errno;
            break;
        }
        const std::string_view name = entry->d_name;
        if (name.size() <= 5 || name.front() == '.' || !EndsWithJson(name))
            continue;
        PostFile file;
        if (entry->d_type == DT_REG) {
            file.regular = true;
        } else if (entry->d_type == DT_DIR) {
            continue;
        } else { // a link, or a file system that does not say: what the name leads to
            struct stat info {};
            if (::fstatat(folderFd, entry->d_name, &info, 0) == 0) {
                if (S_ISDIR(info.st_mode))
                    continue;
                file.regular = S_ISREG(info.st_mode);
            }
        }
        file.nameAt = static_cast<uint32_t>(list.names.size());
        file.nameLength = static_cast<uint16_t>(name.size());
        file.stemLength = static_cast<uint16_t>(name.size() - 5);
        file.numbered = AllDigits(name.substr(0, file.stemLength));
        if (file.numbered) {
            const char* const end = name.data() + file.stemLength;
            const std::from_chars_result read = std::from_chars(name.data(), end, file.number);
            file.held = read.ec == std::errc() && read.ptr == end;
        }
        list.names.append(name).push_back('\0');
        list.files.push_back(file);
    }
    ::closedir(listing);
    if (failure != 0)
        return cantRead(failure);
    return list;
}

// Puts the post files in the order they are read: numbered names first, the highest number first
// (a longer run of digits first, then the greater), then the other names in text order. Runs of
// as many digits are in the order of their numbers, so names are compared only where those are
// equal or beyond 64 bits.
void PutInReadingOrder(PostFiles& list) {
    std::sort(list.files.begin(), list.files.end(), [&list](const PostFile& a, const PostFile& b) {
        if (a.numbered != b.numbered)
            return a.numbered;
        if (!a.numbered)
            return list.Name(a) < list.Name(b);
        if (a.stemLength != b.stemLength)
            return a.stemLength > b.stemLength;
        if (a.held && b.held && a.number != b.number)
            return a.number > b.number;
        return list.Name(a) > list.Name(b);
    });
}

std::string WithPlace(const V2Read& fault) {
    if (fault.line <= 0)
        return fault.reason;
    return fault.reason + " at line " + std::to_string(fault.line) + ", column " +
           std::to_string(fault.column);
}

// Reads the post files from first to last into collector; a file that is not read is named in
// skipped, as printable text (the names are the folder's, and reach messages and terminals). False
// when the cancel flag was seen.
bool ReadFiles(const std::string& folder, const PostFiles& list, const PostFile* first, const PostFile* last,
               V2Collector& collector, std::vector<std::string>& skipped, const std::atomic<bool>* cancel) {
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0)
                ::close(fd);
        }
    } closer{directory};
    // The parser reads ahead past a file's bytes, where it lies.
    FolderFileReader reader(directory, simdjson::SIMDJSON_PADDING);
    const char* names[FolderFileReader::kBatch];
    bool regular[FolderFileReader::kBatch];
    while (first != last) {
        const size_t count = std::min<size_t>(FolderFileReader::kBatch, static_cast<size_t>(last - first));
        for (size_t i = 0; i < count; ++i) {
            names[i] = list.CName(first[i]);
            regular[i] = first[i].regular;
        }
        if (directory >= 0)
            reader.ReadBatch(names, regular, count);
        for (size_t i = 0; i < count; ++i) {
            if (cancel && cancel->load(std::memory_order_relaxed))
                return false;
            const std::string_view name = list.Name(first[i]);
            std::string_view body;
            if (directory < 0 || !reader.Take(i, body)) {
                skipped.push_back(PrintableName(name) + ": can't be read");
                continue;
            }
            if (body.substr(0, 3) == "\xEF\xBB\xBF")
                body.remove_prefix(3);
            if (!LooksLikeJson(body)) {
                skipped.push_back(PrintableName(name) + ": not JSON");
                continue;
            }
            V2Read fault;
            size_t found = 0;
            if (!collector.AddText(body, cancel, fault, found, true)) {
                if (fault.status == V2ReadStatus::Cancelled)
                    return false;
                skipped.push_back(PrintableName(name) + ": " + WithPlace(fault));
                continue;
            }
            if (found == 0)
                skipped.push_back(PrintableName(name) + ": holds no Tumblr post");
        }
        first += count;
    }
    return true;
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
    // The file's text is read past its byte-order mark, and that text is looked at as JSON is.
    std::string_view text = start;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    return LooksLikeJson(text);
}

namespace {

// inPlace: the posts stay where they lie in the text, which is kept, instead of being written as
// v1 text while the text's pages go.
V2Read ReadText(std::string_view text, const ReadOptions& options, const std::atomic<bool>* cancel,
                bool inPlace) {
    // The posts' ranges are of the text as given; a fault's place is counted after the mark.
    const uint64_t mark = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    text.remove_prefix(mark);
    V2Read read;
    // Each half's photo posts are written as v1 text as they are read (about as many bytes as
    // their JSON, at most), so that nothing of the JSON text is needed after.
    V2Collector first(options, inPlace ? V2Collector::kPostsStayInText : text.size());
    JsonPostRanges scan;
    std::string blogUrl;
    std::string blogName;
    if (!first.ScanText(text, cancel, scan, blogUrl, blogName, read))
        return read;
    const V2PostContext context{blogUrl, blogName, options.textPostPictures};
    const JsonRange* begin = scan.posts.data();
    const JsonRange* end = begin + scan.posts.size();
    first.Expect(scan.posts.size());
    const bool split = SplitPays(scan.posts.size());
    const JsonRange* middle = split ? begin + scan.posts.size() / 2 : end;
    // The pages of a file's text go as the halves read past them: a run holds the file's pages
    // or the posts' v1 text, not both.
    const bool mapped = !inPlace && begin != end && InFileMapping(text.data(), text.size());
    // The second half's collector is made on its own thread, as is its memory.
    std::optional<V2Collector> second;
    V2Read secondFault;
    size_t found = 0;
    size_t secondFound = 0;
    bool firstOk = false;
    bool secondOk = true;
    (void)RunInTwo(
        split,
        [&] {
            PagesBehind behind(text.data() + (begin != end ? begin->begin : 0), mapped);
            firstOk = first.AddPosts(text, begin, middle, context, cancel, read, found, &behind);
            first.SortIds();
            return Status();
        },
        [&] {
            if (middle == end)
                return Status();
            PagesBehind behind(text.data() + middle->begin, mapped);
            second.emplace(options, inPlace ? V2Collector::kPostsStayInText : text.size() - middle->begin,
                           false);
            second->Expect(static_cast<size_t>(end - middle));
            secondOk =
                second->AddPosts(text, middle, end, context, cancel, secondFault, secondFound, &behind);
            second->SortIds();
            return Status();
        });
    if (!firstOk) {
        V2Collector::PreferScanFault(text, scan, cancel, read);
        return read; // the first fault in the text
    }
    if (!secondOk) {
        V2Collector::PreferScanFault(text, scan, cancel, secondFault);
        return secondFault;
    }
    if (second)
        first.Absorb(std::move(*second));
    if (found + secondFound == 0) {
        read.status = V2ReadStatus::Failed;
        read.reason = "The JSON text holds no Tumblr post";
        return read;
    }
    read.status = V2ReadStatus::Read;
    read.backup = first.Finish();
    for (PostRange& post : read.backup.posts) {
        post.begin += inPlace ? mark : 0;
        post.end += inPlace ? mark : 0;
    }
    return read;
}

V2Read ReadFolder(const std::string& folder, const ReadOptions& options, const std::atomic<bool>* cancel) {
    namespace fs = std::filesystem;
    V2Read read;
    std::error_code error;
    fs::path root(folder);
    if (fs::is_directory(root / "json", error))
        root /= "json";
    Result<PostFiles> listed = ListPostFiles(root.string());
    if (!listed) {
        read.reason = listed.ErrorText();
        return read;
    }
    PostFiles list = std::move(listed).Value();
    const std::vector<PostFile>& files = list.files;
    // The posts are sorted by their times whatever the files' order. tumblr-backup names each
    // file by its post's id, so the highest id first is mostly newest first already; other names
    // follow as text. The order also decides which of two files holding one post is read first.
    PutInReadingOrder(list);

    // Each part of the files is read by a collector of its own, all at once; the first takes what
    // the others read, in order, as if it had read it. Four parts on two cores: a file that is not
    // in the system's cache keeps its part waiting on the disk while the others go on. A post file
    // is about 2 KB; the room is address space until written.
    const size_t parts = SplitPays(files.size()) ? kFolderParts : 1;
    std::vector<std::optional<V2Collector>> collectors(parts);
    std::vector<std::vector<std::string>> skipped(parts);
    std::vector<char> cancelled(parts, 0);
    const auto readPart = [&](size_t part) {
        const size_t from = files.size() * part / parts;
        const size_t to = files.size() * (part + 1) / parts;
        V2Collector& collector = collectors[part].emplace(options, (to - from) * 4096, part == 0);
        collector.Expect(part == 0 ? files.size() : to - from);
        cancelled[part] = !ReadFiles(root.string(), list, files.data() + from, files.data() + to, collector,
                                     skipped[part], cancel);
        collector.SortIds();
        return Status();
    };
    // Parts 2k and 2k + 1 at once, and the two pairs at once.
    const auto readPair = [&](size_t first) {
        return RunInTwo(
            true, [&] { return readPart(first); }, [&] { return readPart(first + 1); });
    };
    if (parts == 1)
        (void)readPart(0);
    else
        (void)RunInTwo(
            true, [&] { return readPair(0); }, [&] { return readPair(2); });
    if (std::find(cancelled.begin(), cancelled.end(), 1) != cancelled.end()) {
        read.status = V2ReadStatus::Cancelled;
        return read;
    }
    V2Collector& collector = *collectors[0];
    for (size_t part = 1; part < parts; ++part) {
        collector.Absorb(std::move(*collectors[part]));
        collectors[part].reset();
        skipped[0].insert(skipped[0].end(), skipped[part].begin(), skipped[part].end());
    }
    if (collector.Empty()) {
        read.reason = files.empty() ? "The folder " + root.string() + " holds no post file (*.json)"
                                    : "No file of the folder " + root.string() + " holds a Tumblr post";
        return read;
    }
    read.status = V2ReadStatus::Read;
    read.backup = collector.Finish();
    read.backup.skippedFiles = std::move(skipped[0]);
    return read;
}

} // namespace

Result<V2Backup> ReadV2Text(std::string_view text, const ReadOptions& options,
                            const std::atomic<bool>* cancel) {
    return AsResult(ReadText(text, options, cancel, false));
}

Result<V2Backup> ReadV2TextInPlace(std::string_view text, const ReadOptions& options,
                                   const std::atomic<bool>* cancel) {
    return AsResult(ReadText(text, options, cancel, true));
}

Result<V2Backup> ReadV2Folder(const std::string& folder, const ReadOptions& options,
                              const std::atomic<bool>* cancel) {
    return AsResult(ReadFolder(folder, options, cancel));
}

} // namespace ql
