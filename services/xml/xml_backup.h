#pragma once

#include "services/backup/post_index.h"
#include "services/xml/xml_source.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace ql {

// A v1 XML backup read and checked once, and where its /tumblr/posts/post elements lie. The text
// is the file's own pages where the file is UTF-8 (a converted copy otherwise); each post is
// parsed alone when it is visited.
class XmlPostIndex final : public PostIndex {
  public:
    std::string_view Text() const { return source_.Text(); }
    std::string_view PostText(const PostRange& post) const {
        return Text().substr(static_cast<size_t>(post.begin), static_cast<size_t>(post.end - post.begin));
    }
    // Whether the file was in an encoding other than UTF-8 and the text is its conversion.
    bool Converted() const { return source_.Converted(); }

    uint64_t TextSize() const override { return Text().size(); }
    std::unique_ptr<PostReader> NewReader() const override;
    Status Unchanged() const override { return source_.Unchanged(); }
    BackupFormat Format() const override { return BackupFormat::Xml; }

  private:
    friend struct XmlBackupOpener;
    XmlSource source_;
};

// Reads the XML file, checks it is well-formed (refusing what a whole-document parse refuses,
// with the same reason, line and column) and finds its posts, in one pass over the text. The
// cancel flag (may be null) is looked at between pieces of the pass.
Result<std::shared_ptr<const XmlPostIndex>> OpenXmlBackup(const std::string& path,
                                                          const std::atomic<bool>* cancel = nullptr);

} // namespace ql
