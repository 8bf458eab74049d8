#include "services/xml/xml_backup.h"

#include "services/xml/xml_parse_fault.h"
#include "services/xml/xml_parse_options.h"
#include "services/xml/xml_post_reader.h"
#include "services/xml/xml_text_check.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <new>

namespace ql {
namespace {

// Whether the /tumblr/posts/post elements of a document parsed in place from text are the posts
// the scan found: the same starts and the same photo posts. Which of them have no type attribute
// is taken from the document, as the scan may not have read every start tag whole.
bool SamePosts(const pugi::xml_document& document, const char* text, std::vector<PostRange>& posts) {
    size_t k = 0;
    pugi::xml_node root = document.document_element();
    if (std::strcmp(root.name(), "tumblr") == 0) {
        for (pugi::xml_node list = root.child("posts"); list; list = list.next_sibling("posts")) {
            for (pugi::xml_node post = list.child("post"); post; post = post.next_sibling("post"), ++k) {
                if (k >= posts.size() || posts[k].begin != static_cast<uint64_t>(post.name() - 1 - text) ||
                    posts[k].photo != (std::strcmp(post.attribute("type").value(), "photo") == 0))
                    return false;
                posts[k].untyped = post.attribute("type") ? 0 : 1;
            }
        }
    }
    return k == posts.size();
}

// A text whose tags the scan could not vouch for is parsed whole, on a private copy, as a
// document load would: its refusal is the load's, word for word.
Error ParseToDecide(std::string_view text, const std::string& path, std::vector<PostRange>& posts,
                    bool& accepted) {
    auto copy = std::make_unique_for_overwrite<char[]>(std::max<size_t>(text.size(), 1));
    std::memcpy(copy.get(), text.data(), text.size());
    pugi::xml_document document;
    pugi::xml_parse_result result =
        document.load_buffer_inplace(copy.get(), text.size(), kXmlParseOptions, pugi::encoding_utf8);
    accepted = static_cast<bool>(result);
    if (!result) {
        int64_t line = 0;
        int64_t column = 0;
        if (ParseStatusHasPlace(result.status))
            LocateInText(text, static_cast<size_t>(std::max<ptrdiff_t>(result.offset, 0)), line, column);
        return MakeParseError(DescribeParseStatus(result, path), line, column);
    }
    if (SamePosts(document, copy.get(), posts))
        return {};
    // The scan read the prolog (a document type declaration) otherwise than the parser: the
    // posts are found again from where the parser found the root element.
    const auto rootStart = static_cast<size_t>(document.document_element().name() - 1 - copy.get());
    std::vector<PostRange> fromRoot = FindXmlPosts(text.substr(rootStart));
    for (PostRange& post : fromRoot) {
        post.begin += rootStart;
        post.end += rootStart;
    }
    if (SamePosts(document, copy.get(), fromRoot)) {
        posts = std::move(fromRoot);
        return {};
    }
    accepted = false;
    return MakeParseError("The posts of " + path + " could not be told apart", 0, 0);
}

} // namespace

std::unique_ptr<PostReader> XmlPostIndex::NewReader() const {
    return std::make_unique<XmlTextPostReader<XmlPostIndex>>(*this);
}

struct XmlBackupOpener {
    static Result<std::shared_ptr<const XmlPostIndex>> Open(const std::string& path,
                                                            const std::atomic<bool>* cancel) {
        auto index = std::make_shared<XmlPostIndex>();
        if (Status read = index->source_.Read(path); !read)
            return MakeParseError(read.ErrorText(), read.GetError().line, read.GetError().column);
        index->source_.MapAllPages(); // before the check's first read of every page
        const std::string_view text = index->source_.Text();
        Result<XmlTextIndex> check = CheckAndIndexXmlText(text, cancel);
        if (check.Cancelled())
            return Error::Cancelled();
        // A fault found in pages cut from under the check is the file's change, not its text's.
        if (Status unchanged = index->source_.Unchanged(); !unchanged)
            return unchanged.GetError();
        if (!check) {
            const Error& fault = check.GetError();
            return MakeParseError(fault.text, fault.line, fault.column);
        }
        XmlTextIndex& found = check.Value();
        if (found.structureInDoubt) {
            bool accepted = false;
            Error error = ParseToDecide(text, path, found.posts, accepted);
            if (!accepted)
                return index->source_.Unchanged() ? error : Error{kFileChangedWhileRead};
        }
        index->SetPosts(std::move(found.posts));
        return std::shared_ptr<const XmlPostIndex>(std::move(index));
    }
};

Result<std::shared_ptr<const XmlPostIndex>> OpenXmlBackup(const std::string& path,
                                                          const std::atomic<bool>* cancel) {
    // The one boundary of the load: running out of memory anywhere inside is this file's failure,
    // told in our words.
    try {
        return XmlBackupOpener::Open(path, cancel);
    } catch (const std::bad_alloc&) {
        return MakeParseError("Not enough memory to load " + path, 0, 0);
    }
}

} // namespace ql
