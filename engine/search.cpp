#include "search.h"

#include "generation_settings.h"
#include "queries.h"

#include <unicode/ucasemap.h>

#include <memory>

namespace ql {
namespace {

struct CaseMapCloser {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Case-folds UTF-8 text into out, reusing out's storage so a walk does not allocate per post.
void FoldCase(std::string_view text, std::string& out) {
    out.resize(text.size());
    if (IsAscii(text)) {
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
        }
        return;
    }
    thread_local std::unique_ptr<UCaseMap, CaseMapCloser> caseMap = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<UCaseMap, CaseMapCloser>(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status));
    }();
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = ucasemap_utf8FoldCase(caseMap.get(), out.data(), static_cast<int32_t>(out.size()),
                                               text.data(), static_cast<int32_t>(text.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(static_cast<size_t>(length)); // folding can lengthen a text ("ß" gives "ss")
            continue;
        }
        if (U_SUCCESS(status)) {
            out.resize(static_cast<size_t>(length));
            return;
        }
        break;
    }
    out.assign(text); // unfoldable text is compared as it stands
}

// The folded search text of the last call, kept so each post folds only its own text.
struct FoldedNeedle {
    std::string source;
    std::string folded;
    bool ready = false;
};

const std::string& FoldedSearchText(std::string_view searchFor) {
    thread_local FoldedNeedle needle;
    if (!needle.ready || needle.source != searchFor) {
        needle.source.assign(searchFor);
        FoldCase(searchFor, needle.folded);
        needle.ready = true;
    }
    return needle.folded;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Most captions and tags are ASCII: they are searched where they lie, without a folded copy.
// (An ASCII text cannot hold a needle whose folded form is not ASCII.)
bool AsciiContainsFolded(std::string_view text, std::string_view foldedNeedle) {
    size_t length = foldedNeedle.size();
    if (length == 0)
        return true;
    for (size_t i = 0; i + length <= text.size(); ++i) {
        if (AsciiLower(text[i]) != foldedNeedle[0])
            continue;
        size_t k = 1;
        while (k < length && AsciiLower(text[i + k]) == foldedNeedle[k])
            ++k;
        if (k == length)
            return true;
    }
    return false;
}

bool FoldedContains(std::string_view text, const std::string& foldedNeedle) {
    if (IsAscii(text))
        return AsciiContainsFolded(text, foldedNeedle);
    thread_local std::string foldedText;
    FoldCase(text, foldedText);
    return foldedText.find(foldedNeedle) != std::string::npos;
}

} // namespace

bool ContainsIgnoringCase(std::string_view text, std::string_view searchFor) {
    return FoldedContains(text, FoldedSearchText(searchFor));
}

bool PostMatchesSearch(const XmlDocument& /*document*/, const XmlNode& post, const std::string& searchFor,
                       int32_t& itemCount) {
    if (searchFor.empty()) {
        ++itemCount;
        return true;
    }
    const std::string& needle = FoldedSearchText(searchFor);
    thread_local std::string scratch;
    int32_t where = Settings().SearchWhere;
    bool matched = false;
    if (where == search_where::Caption || where == search_where::CaptionAndTags)
        matched = FoldedContains(XmlDocument::NodeTextView(post.SelectSingleNode(CaptionQuery()), scratch), needle);
    if (!matched && (where == search_where::Tags || where == search_where::CaptionAndTags)) {
        thread_local XmlNodeList tags;
        TagsQuery().SelectAll(post.Raw(), tags.Raw());
        for (int32_t k = 0; k < tags.Length() && !matched; ++k)
            matched = FoldedContains(XmlDocument::NodeTextView(tags.Item(k), scratch), needle);
    }
    if (matched)
        ++itemCount;
    return matched;
}

} // namespace ql
