// quiverleaf_per_post_floor FILE: the least a per-post read of a backup can cost. Maps FILE
// read-only (the page cache's pages, no copy of the whole file), finds each <post> element by a
// plain search, copies it into one small reused buffer and parses it alone with pugixml into one
// reused document. No well-formedness checks at all, one thread. Prints how many posts are photo
// posts, so the parse cannot be optimised away. The floor the program's own per-post reading is
// measured against.

#include <pugixml.hpp>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Where needle first occurs in text from offset on, or npos. glibc's memmem skips ahead far
// faster than a search that stops at every '<' of the markup.
size_t Find(std::string_view text, std::string_view needle, size_t offset) {
    const void* found = memmem(text.data() + offset, text.size() - offset, needle.data(), needle.size());
    return found ? size_t(static_cast<const char*>(found) - text.data()) : std::string_view::npos;
}

// The next post element in text from offset on: from its "<post" to just past its "</post>" or
// its self-closing "/>". Empty once there is none, or the last one is cut short.
std::string_view NextPost(std::string_view text, size_t& offset) {
    constexpr std::string_view kOpen = "<post";
    constexpr std::string_view kClose = "</post>";
    while (true) {
        const size_t start = Find(text, kOpen, offset);
        if (start == std::string_view::npos || start + kOpen.size() >= text.size())
            return {};
        // "<posts" and the like are other elements.
        const char next = text[start + kOpen.size()];
        if (next != ' ' && next != '\t' && next != '\n' && next != '\r' && next != '>' && next != '/') {
            offset = start + kOpen.size();
            continue;
        }
        const size_t tagEnd = text.find('>', start + kOpen.size());
        if (tagEnd == std::string_view::npos)
            return {};
        size_t end = tagEnd + 1;
        if (text[tagEnd - 1] != '/') {
            const size_t close = Find(text, kClose, end);
            if (close == std::string_view::npos)
                return {};
            end = close + kClose.size();
        }
        offset = end;
        return text.substr(start, end - start);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s FILE\n", argc > 0 ? argv[0] : "quiverleaf_per_post_floor");
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    const size_t size = size_t(info.st_size);
    void* mapped = size ? mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0) : nullptr;
    if (mapped == MAP_FAILED) {
        std::perror(argv[1]);
        return 1;
    }
    close(fd);
    // Read front to back once: the kernel may read ahead and map more pages per fault.
    if (mapped)
        madvise(mapped, size, MADV_SEQUENTIAL);

    const std::string_view text(static_cast<const char*>(mapped), size);
    std::vector<char> buffer;
    pugi::xml_document document;
    size_t offset = 0;
    size_t photos = 0;
    for (std::string_view post = NextPost(text, offset); !post.empty(); post = NextPost(text, offset)) {
        // The in-place parse writes into its buffer, and the mapping is read-only.
        buffer.assign(post.begin(), post.end());
        document.load_buffer_inplace(buffer.data(), buffer.size(),
                                     pugi::parse_default | pugi::parse_embed_pcdata | pugi::parse_ws_pcdata,
                                     pugi::encoding_utf8);
        photos += std::strcmp(document.first_child().attribute("type").value(), "photo") == 0;
    }
    std::printf("%zu\n", photos);
    return 0;
}
