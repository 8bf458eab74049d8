/*
 * Decides whether a post matches the search text by folding both to one case and looking for the
 * one within the other. SearchFilter folds the search text once, on construction, then tests the
 * captions and tags of posts against it through its own CaseFolder. ASCII text is compared in
 * place; other text is folded into a buffer that the folder reuses, so calls on one object must
 * not overlap.
 */
#include "engine/search.h"

#include "engine/generation_settings.h"
#include "engine/queries.h"

#include "services/xml/xml_text.h"

#include <unicode/ucasemap.h>

namespace ql {
namespace {

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Most captions and tags are ASCII: they are searched where they lie, without a folded copy.
// (An ASCII text cannot hold a needle whose folded form is not ASCII.)
bool AsciiContainsFolded(std::string_view text, std::string_view foldedNeedle) {
    size_t length = foldedNeedle.size();
    if (length == 0)
        return true;
    // Adding length to i keeps the test right for a text shorter than the needle, where
    // text.size() - length would wrap around to a huge unsigned number.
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

} // namespace

void CaseFolder::CaseMapCloser::operator()(UCaseMap* map) const {
    ucasemap_close(map);
}

CaseFolder::CaseFolder() {
    UErrorCode status = U_ZERO_ERROR;
    caseMap_.reset(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status));
    // Without a case map the folder still works: ASCII is lowered by hand, and Fold hands back
    // other text unchanged.
    if (U_FAILURE(status))
        caseMap_.reset();
}

CaseFolder::~CaseFolder() = default;

// text must not lie in out, which is resized before text is read.
void CaseFolder::Fold(std::string_view text, std::string& out) {
    out.resize(text.size());
    if (IsAscii(text)) {
        for (size_t i = 0; i < text.size(); ++i)
            out[i] = AsciiLower(text[i]);
        return;
    }
    // The first attempt guesses that folding keeps the byte length. On overflow ICU reports the
    // length needed, and the second attempt runs with exactly that much room.
    for (int attempt = 0; caseMap_ && attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = ucasemap_utf8FoldCase(caseMap_.get(), out.data(), static_cast<int32_t>(out.size()),
                                               text.data(), static_cast<int32_t>(text.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(static_cast<size_t>(length)); // folding can lengthen a text ("ß" gives "ss")
            continue;
        }
        if (U_SUCCESS(status)) {
            // Folding can also shorten a text, so the unused end of the buffer is cut off.
            out.resize(static_cast<size_t>(length));
            return;
        }
        break;
    }
    out.assign(text); // unfoldable text is compared as it stands
}

bool CaseFolder::Contains(std::string_view text, std::string_view foldedNeedle) {
    if (IsAscii(text))
        return AsciiContainsFolded(text, foldedNeedle);
    Fold(text, foldedText_);
    return foldedText_.find(foldedNeedle) != std::string::npos;
}

SearchFilter::SearchFilter(std::string_view searchFor, int32_t searchWhere)
    : everyPost_(searchFor.empty()), searchWhere_(searchWhere) {
    folder_.Fold(searchFor, needle_);
}

bool SearchFilter::PostMatchesSearch(const XmlNode& post, int32_t& itemCount) {
    if (everyPost_) {
        ++itemCount;
        return true;
    }
    bool matched = false;
    if (searchWhere_ == search_where::Caption || searchWhere_ == search_where::CaptionAndTags)
        matched = folder_.Contains(NodeTextView(post.SelectSingleNode(CaptionQuery()), scratch_), needle_);
    // Tags are selected only when the caption has not matched, so a post that matches in both is
    // counted once.
    if (!matched && (searchWhere_ == search_where::Tags || searchWhere_ == search_where::CaptionAndTags)) {
        TagsQuery().SelectAll(post.Raw(), tags_.Raw());
        for (int32_t k = 0; k < tags_.Length() && !matched; ++k)
            matched = folder_.Contains(NodeTextView(tags_.Item(k), scratch_), needle_);
    }
    if (matched)
        ++itemCount;
    return matched;
}

bool ContainsIgnoringCase(std::string_view text, std::string_view searchFor) {
    CaseFolder folder;
    std::string needle;
    folder.Fold(searchFor, needle);
    return folder.Contains(text, needle);
}

} // namespace ql
