/*
 * Maps a blog, tag and API to a folder name and back, so that the folders on disk are themselves
 * the index of kept copies. CopyName spells a name, and ReadName parses one and then accepts it
 * only if CopyName spells it the same again. ListBlogCopies walks the directory, passes each entry
 * through ReadName, checks what the folder holds and fills in the counts that WriteBlogCopyInfo
 * stored. Nothing is cached between calls, so each listing reflects the disk as it was read.
 */
#include "services/blogs/blog_copies.h"

#include "services/files/atomic_file.h"
#include "services/files/read_to_end.h"
#include "services/http/read_request.h"
#include "services/support/paths.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <tuple>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ql {
namespace {

constexpr std::string_view kV1Suffix = " (v1)";
constexpr std::string_view kV2Suffix = " (v2)";
constexpr std::string_view kTagMark = " #";
constexpr size_t kMaxInfoBytes = 4096;

// The host as a name: lower-case ASCII letters, digits, '-', '.' and '_' as they are, any other
// byte and a leading dot as %XX.
std::string HostPart(const std::string& host) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name;
    for (size_t k = 0; k < host.size(); ++k) {
        auto c = static_cast<unsigned char>(host[k]);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c - 'A' + 'a');
        // A space and '%' are not plain, so an encoded host can't contain " #" or a stray escape,
        // and the first " #" in a folder name is where the tag starts.
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || (c == '.' && k > 0);
        if (plain) {
            name += static_cast<char>(c);
        } else {
            // The high four bits give the first digit and the low four the second: '/' is 0x2F and
            // becomes "%2F".
            name += '%';
            name += kHex[c >> 4];
            name += kHex[c & 15];
        }
    }
    return name;
}

// Host "Example.tumblr.com" without a tag gives "example.tumblr.com (v1)" for V1. ReadName
// compares against this spelling, so changing it would drop existing folders from the list.
std::string CopyName(const std::string& host, const std::string& tag, BlogApi api) {
    return HostPart(host) + (tag.empty() ? "" : std::string(kTagMark) + PercentEncode(tag)) +
           std::string(api == BlogApi::V1 ? kV1Suffix : kV2Suffix);
}

std::optional<std::string> PercentDecode(std::string_view text) {
    std::string bytes;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] != '%') {
            bytes += text[k];
            continue;
        }
        unsigned value = 0;
        // Two digits must follow the '%': in "%4" k + 2 is 2, equal to the size, and the text is
        // refused, while "%41" passes and gives 'A'.
        if (k + 2 >= text.size())
            return std::nullopt;
        // from_chars stops quietly at the first character that is no hex digit, so the end pointer
        // is checked too: "%4G" parses as 4 but stops one short.
        const auto [at, error] = std::from_chars(text.data() + k + 1, text.data() + k + 3, value, 16);
        if (error != std::errc() || at != text.data() + k + 3)
            return std::nullopt;
        bytes += static_cast<char>(value);
        k += 2;
    }
    return bytes;
}

bool IsUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes 0x80 to 0xC1 and those from 0xF5 up can't begin a character and get length 0,
        // which fails below.
        const size_t length = c < 0x80                 ? 1
                              : c >= 0xC2 && c <= 0xDF ? 2
                              : c >= 0xE0 && c <= 0xEF ? 3
                              : c >= 0xF0 && c <= 0xF4 ? 4
                                                       : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        const auto second = length > 1 ? static_cast<unsigned char>(text[i + 1]) : 0;
        // Some lead bytes narrow the range of the second: this refuses overlong forms (E0 80 80),
        // surrogates (ED A0 80) and values above U+10FFFF (F4 90 80 80).
        if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) || (c == 0xF0 && second < 0x90) ||
            (c == 0xF4 && second > 0x8F))
            return false;
        i += length;
    }
    return true;
}

// The blog, tag and API a folder's name stands for; none for a name that BlogCopyFolder does not
// give.
std::optional<BlogCopy> ReadName(const std::string_view whole) {
    std::string_view name = whole;
    BlogCopy copy;
    if (name.ends_with(kV1Suffix))
        copy.api = BlogApi::V1;
    else if (name.ends_with(kV2Suffix))
        copy.api = BlogApi::V2;
    else
        return std::nullopt;
    // Both suffixes are five characters long, so one size serves for either.
    name.remove_suffix(kV1Suffix.size());
    // Without a mark this is npos, and substr then takes the whole name as the host.
    const size_t mark = name.find(kTagMark);
    const std::optional<std::string> host = PercentDecode(name.substr(0, mark));
    const std::optional<std::string> tag = mark == std::string_view::npos
                                               ? std::optional<std::string>("")
                                               : PercentDecode(name.substr(mark + kTagMark.size()));
    if (!host || !tag || host->empty() || !IsUtf8(*host) || !IsUtf8(*tag))
        return std::nullopt;
    copy.host = *host;
    copy.tag = *tag;
    // Only the one spelling of a copy's name counts.
    if (CopyName(copy.host, copy.tag, copy.api) != whole)
        return std::nullopt;
    return copy;
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The posts and time an info file tells; what it does not tell (or a file that is not one of
// ours) stays as it was.
void ReadInfo(const std::string& path, BlogCopy& copy) {
    // O_NOFOLLOW makes a link fail to open, and O_NONBLOCK keeps a pipe without a writer from
    // blocking the listing. The type is then checked on the open descriptor, so it is the checked
    // file that is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat info {};
    std::optional<std::string> text;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        if (Result<std::optional<std::string>> read = ReadToEnd(fd, kMaxInfoBytes); read)
            text = std::move(read.Value());
    }
    ::close(fd);
    if (!text)
        return;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const size_t blank = line.find(' ');
        if (blank == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, blank);
        const std::string_view value = line.substr(blank + 1);
        int64_t number = 0;
        const auto [at, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        // The whole value must be a number: "posts 12x" is skipped. Negative values are skipped
        // too, which keeps -1 free to mean an unknown count.
        if (error != std::errc() || at != value.data() + value.size() || number < 0)
            continue;
        if (key == "posts")
            copy.posts = number;
        else if (key == "updated")
            copy.updated = number;
    }
}

} // namespace

std::string BlogCopyFolder(const std::string& dataFolder, const std::string& host, const std::string& tag,
                           BlogApi api) {
    return BuildFileName(BuildFileName(dataFolder, "Blogs"), CopyName(host, tag, api));
}

std::string BlogCopyBackup(const std::string& folder, BlogApi api) {
    return BuildFileName(folder, api == BlogApi::V1 ? "posts.xml" : "posts.json");
}

std::string BlogCopyWorkFolder(const std::string& folder) {
    return BuildFileName(folder, "fetch");
}

std::string BlogCopyInfoFile(const std::string& folder) {
    return BuildFileName(folder, "info");
}

Status WriteBlogCopyInfo(const std::string& infoFile, int64_t posts, int64_t updated) {
    // The keys must match those ReadInfo looks for; 120 posts give the line "posts 120".
    return WriteFileAtomically(infoFile, "posts " + std::to_string(posts) + "\nupdated " +
                                             std::to_string(updated) + "\n");
}

std::vector<BlogCopy> ListBlogCopies(const std::string& dataFolder) {
    std::vector<BlogCopy> copies;
    const std::string blogs = BuildFileName(dataFolder, "Blogs");
    DIR* listing = ::opendir(blogs.c_str());
    // A folder that can't be opened, such as one not created yet, gives an empty list and no
    // error.
    if (listing == nullptr)
        return copies;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        // This passes over "." and ".." and loses no copy, since HostPart writes a leading dot as
        // "%2E".
        if (name.empty() || name.front() == '.')
            continue;
        std::optional<BlogCopy> copy = ReadName(name);
        if (!copy)
            continue;
        copy->folder = BuildFileName(blogs, name);
        struct stat info {};
        // lstat looks at the entry itself, so a link to a directory is skipped.
        if (::lstat(copy->folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        const std::string backup = BlogCopyBackup(copy->folder, copy->api);
        if (IsRegularFile(backup))
            copy->backup = backup;
        // This can be true beside a backup, as when an update stopped halfway.
        copy->unfinished = HasUnfinishedFetch(BlogCopyWorkFolder(copy->folder));
        if (copy->backup.empty() && !copy->unfinished)
            continue; // a first fetch that failed before its first page: nothing to use or go on with
        ReadInfo(BlogCopyInfoFile(copy->folder), *copy);
        copies.push_back(std::move(*copy));
    }
    ::closedir(listing);
    // readdir promises no order. V1 comes before V2 by the enum's order, and no two entries
    // compare equal because names are unique.
    std::sort(copies.begin(), copies.end(), [](const BlogCopy& a, const BlogCopy& b) {
        return std::tuple(a.host, a.tag, a.api) < std::tuple(b.host, b.tag, b.api);
    });
    return copies;
}

} // namespace ql
