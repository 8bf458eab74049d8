/*
 * Derives the cropped copy's name by putting a marker before the extension, or at the end without
 * one.
 */
#include "crop/cropped_file_name.h"

#include "services/support/paths.h"

namespace ql {

std::string MakeCroppedFileName(const std::string& fileName) {
    const std::string extension = GetFileExtension(fileName);
    if (extension.empty())
        return fileName + " [Cropped]";
    // The extra 1 drops the dot: "blog.xml" keeps 8 - 3 - 1 = 4 characters and becomes "blog
    // [Cropped].xml".
    return fileName.substr(0, fileName.size() - extension.size() - 1) + " [Cropped]." + extension;
}

} // namespace ql
