/*
 * Delivers the parts of a post and words the line that reports it. WritePostParts either collects
 * views of the texts and separators for WriteAllToStandardOutput, or derives a file name for each
 * part, checks the names against the input and only then writes. The first failure ends the run as
 * an Error, and files written before it stay.
 */
#include "app/part_output.h"

#include "services/files/atomic_file.h"
#include "services/support/paths.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>

#include <sys/uio.h>
#include <unistd.h>

namespace ql {
namespace {

// Writing the post over its own input would destroy the user's backup.
bool IsInputFile(const std::string& outFileName, const std::string& inFileName) {
    // Compares the files, not their spelling, so a link to the input counts as the input. An
    // output that doesn't exist yet counts as different.
    std::error_code ec;
    return std::filesystem::equivalent(outFileName, inFileName, ec) && !ec;
}

std::string Parts(size_t count) {
    return std::to_string(count) + (count == 1 ? " part" : " parts");
}

} // namespace

std::string PartFileName(const std::string& outFileName, size_t number) {
    if (number <= 1)
        return outFileName;
    // The extension is the last dot's of the file's own name; a name's leading dot starts none.
    const size_t nameStart = outFileName.find_last_of('/') + 1;
    const size_t dot = outFileName.rfind('.');
    // Without a slash, nameStart wraps from npos to 0. In a.b/post the dot at 1 lies before
    // nameStart 4, so part 2 is a.b/post-2.
    const size_t at = dot != std::string::npos && dot > nameStart ? dot : outFileName.size();
    return outFileName.substr(0, at) + "-" + std::to_string(number) + outFileName.substr(at);
}

std::string PartSeparator(size_t number, size_t count) {
    return "\r\n=== part " + std::to_string(number) + " of " + std::to_string(count) + " ===\r\n";
}

Status WriteToStandardOutput(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        return Error{"Can't write to standard output."};
    return {};
}

Status WriteAllToStandardOutput(const std::vector<std::string_view>& pieces) {
    // writev bypasses stdio's buffer, so text printed earlier must leave first to keep its place.
    if (std::fflush(stdout) != 0)
        return Error{"Can't write to standard output."};
    // Many pieces a call, none copied: thousands of small parts take a few writes, as one post does.
    std::vector<iovec> vectors;
    vectors.reserve(pieces.size());
    // Empty pieces are dropped because a batch of nothing else would make writev return 0, which
    // counts as failure below.
    for (std::string_view piece : pieces)
        if (!piece.empty())
            vectors.push_back({const_cast<char*>(piece.data()), piece.size()});
    size_t next = 0;
    while (next < vectors.size()) {
        // writev refuses more than IOV_MAX vectors: with a limit of 1024, 2500 pieces go as 1024,
        // 1024 and 452.
        const int batch = static_cast<int>(std::min<size_t>(vectors.size() - next, IOV_MAX));
        const ssize_t wrote = ::writev(STDOUT_FILENO, vectors.data() + next, batch);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return Error{"Can't write to standard output."};
        // Past the pieces written whole, into the one written in part.
        auto left = static_cast<size_t>(wrote);
        // With pieces of 5, 3 and 4 bytes and 6 written, the first is passed and the second
        // resumes at its byte 1 with 2 left.
        while (next < vectors.size() && left >= vectors[next].iov_len)
            left -= vectors[next++].iov_len;
        if (left > 0) {
            vectors[next].iov_base = static_cast<char*>(vectors[next].iov_base) + left;
            vectors[next].iov_len -= left;
        }
    }
    return {};
}

Result<std::string> WritePostParts(const std::vector<PostPart>& parts, const std::string& outFileName,
                                   const std::string& inFileName) {
    const size_t count = parts.size();
    if (outFileName == "-") {
        std::vector<std::string> separators;
        std::vector<std::string_view> pieces;
        // pieces holds views into these strings, which a regrowth could leave dangling.
        separators.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            if (i > 0)
                pieces.push_back(separators.emplace_back(PartSeparator(i + 1, count)));
            pieces.push_back(parts[i].text);
        }
        if (Status written = WriteAllToStandardOutput(pieces); !written)
            return written.GetError();
        return "Wrote " + Parts(count) + " to standard output.";
    }
    // All names are checked before the first write, so a clash at part 3 leaves parts 1 and 2
    // unwritten.
    for (size_t i = 0; i < count; ++i)
        if (const std::string name = PartFileName(outFileName, i + 1); IsInputFile(name, inFileName))
            return Error{"The output file is the input file: " + name};
    for (size_t i = 0; i < count; ++i)
        if (Status written = WriteTextFile(PartFileName(outFileName, i + 1), parts[i].text); !written)
            return written.GetError();
    std::string told = "Wrote " + Parts(count) + ": " + outFileName;
    // Three parts of post.txt read "post.txt and post-2.txt to post-3.txt".
    if (count == 2)
        told += " and " + PartFileName(outFileName, 2);
    else if (count > 2)
        told += " and " + PartFileName(outFileName, 2) + " to " + PartFileName(outFileName, count);
    told += ".";
    // Files a longer run left are not this run's to remove: they may be the user's by now.
    const std::string next = PartFileName(outFileName, count + 1);
    std::error_code ec;
    if (std::filesystem::exists(next, ec))
        told += " " + next + " is left from an earlier run; it is no part of this post.";
    return told;
}

} // namespace ql
