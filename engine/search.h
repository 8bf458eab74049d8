#pragma once

#include "services/xml/xml_node.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct UCaseMap;

namespace ql {

// Unicode default case folding of UTF-8 text ("STRASSE" and "straße" fold alike). It keeps
// its ICU case map for reuse; one folder serves one thread.
class CaseFolder {
  public:
    CaseFolder();
    ~CaseFolder();
    CaseFolder(const CaseFolder&) = delete;
    CaseFolder& operator=(const CaseFolder&) = delete;

    // Folds text into out, reusing out's storage. Text that cannot be folded is kept as it is.
    void Fold(std::string_view text, std::string& out);
    // Whether text holds the already folded needle, ignoring case.
    bool Contains(std::string_view text, std::string_view foldedNeedle);

  private:
    struct CaseMapCloser {
        void operator()(UCaseMap* map) const;
    };
    std::unique_ptr<UCaseMap, CaseMapCloser> caseMap_;
    std::string foldedText_;
};

// The search filter of one walk: whether a post's caption or tags (by searchWhere) hold the
// search text, compared without regard to case in all of Unicode.
class SearchFilter {
  public:
    SearchFilter(std::string_view searchFor, int32_t searchWhere);

    // True when the post matches, and then itemCount is raised by one. An empty search text
    // matches every post.
    bool PostMatchesSearch(const XmlNode& post, int32_t& itemCount);

  private:
    CaseFolder folder_;
    std::string needle_; // the search text, case-folded
    bool everyPost_;
    int32_t searchWhere_;
    std::string scratch_;
    XmlNodeList tags_;
};

// Unicode case-insensitive substring test ("КОТ" is found in "кот").
bool ContainsIgnoringCase(std::string_view text, std::string_view searchFor);

} // namespace ql
