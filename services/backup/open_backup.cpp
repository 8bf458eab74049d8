/*
 * Looks at a path once to choose its reader, then hands back that reader's index as a shared
 * read-only PostIndex, or its error unchanged.
 */
#include "services/backup/open_backup.h"

#include "services/json/json_backup.h"
#include "services/json/v2_backup.h"
#include "services/xml/xml_backup.h"

#include <filesystem>

namespace ql {

BackupFormat FormatOf(const std::string& path) {
    std::error_code error;
    // The error_code overload keeps a path that can't be looked at from throwing; it counts as no
    // folder and goes on to the text check.
    if (!path.empty() && std::filesystem::is_directory(path, error))
        return BackupFormat::Folder;
    return IsJsonFile(path) ? BackupFormat::JsonText : BackupFormat::Xml;
}

Result<std::shared_ptr<const PostIndex>> OpenBackup(const std::string& path, const std::atomic<bool>* cancel,
                                                    const ReadOptions& options) {
    // Each reader's index, as the index every reader gives.
    auto opened = [](auto result) -> Result<std::shared_ptr<const PostIndex>> {
        if (!result)
            return result.GetError();
        return std::shared_ptr<const PostIndex>(std::move(result).Value());
    };
    switch (FormatOf(path)) {
    case BackupFormat::Folder:
        return opened(OpenFolderBackup(path, cancel, options));
    case BackupFormat::JsonText:
        return opened(OpenJsonBackup(path, cancel, options));
    case BackupFormat::Xml:
        break;
    }
    // The XML reader takes no options, because the one there is concerns API v2 posts.
    return opened(OpenXmlBackup(path, cancel));
}

} // namespace ql
