#pragma once

#include "services/support/result.h"

#include <string>
#include <string_view>

namespace ql {

// folder and name joined by exactly one "/".
std::string BuildFileName(std::string_view folder, std::string_view name);
// Creates the folder with all missing parents; a success when it exists afterwards.
Status CreateComplexDirectory(const std::string& path);

// The folder part of a path (without the final "/"), its file-name part, and its extension
// without the dot ("" when there is none).
std::string GetFilePath(std::string_view path);
std::string GetFileName(std::string_view path);
std::string GetFileExtension(std::string_view path);

// The user's data folder: $XDG_DATA_HOME, or ~/.local/share when that is not set.
std::string UserDataHome();
// The program's own data folder below it.
std::string AppDataFolderPath();

// The user's cache folder: $XDG_CACHE_HOME, or ~/.cache when that is not set (or not absolute).
std::string UserCacheHome();

} // namespace ql
