#pragma once

#include "services/backup/post_index.h"
#include "services/support/result.h"

#include <atomic>
#include <cstddef>
#include <string_view>
#include <vector>

namespace ql {

// What the one pass over a well-formed text found.
struct XmlTextIndex {
    // The tags do not all have the shape pugixml surely accepts (an end tag that closes another
    // element, a tag left open, a document type declaration, ...): only a parse can tell.
    bool structureInDoubt = false;
    // Every /tumblr/posts/post element (children of the root tumblr's posts children), in file
    // order, from its '<' to just past its end tag (or its "/>"), a photo post when its type
    // attribute, decoded, is "photo", untyped when its start tag, read whole, has no type
    // attribute; to be trusted only when the structure is not in doubt or a parse accepted it.
    std::vector<PostRange> posts;
};

// The checks of XML 1.0 well-formedness that pugixml, a fast non-validating parser, leaves
// out, run over UTF-8 text (without a byte-order mark) before it is parsed: every byte
// sequence is valid UTF-8 and every character one XML allows; character references name such
// characters; entity references name the five predefined entities (entities declared in a
// DTD are not supported); a document type declaration declares no attribute list and
// references no parameter entity (the defaults and value types such a list declares would be
// lost); nothing but blanks, comments, processing instructions and a document type
// declaration stands outside the one root element; and an XML declaration comes first. The
// structure itself (tags that match, quotes that close) is pugixml's to check. The pass is
// iterative: no recursion on the document's depth.
//
// The one pass over a backup's text that a load makes: the checks above, the tags' shape, and
// where the posts lie. A big text is scanned in two parts at once, on two threads, with the
// same answer. The cancel flag (may be null) is looked at every few hundred kilobytes; once seen,
// the check fails with Error::Cancelled(). A text that is not well-formed fails with the reason
// as the error's text ("Reference to undeclared entity &media;") and the 1-based line and column
// (in characters) of the fault in text.
Result<XmlTextIndex> CheckAndIndexXmlText(std::string_view text, const std::atomic<bool>* cancel = nullptr);

// The same with the second part starting at split, whatever the text's size: any split gives
// the answer, fault and posts of a one-part scan.
Result<XmlTextIndex> CheckAndIndexXmlTextSplitAt(std::string_view text, size_t split,
                                                 const std::atomic<bool>* cancel = nullptr);

// The posts a one-part scan of text finds before it stops, at the text's end or at its first
// fault: for a text a parser accepted whose prolog the scan read otherwise, the posts from where
// the parser found the root element.
std::vector<PostRange> FindXmlPosts(std::string_view text);

} // namespace ql
