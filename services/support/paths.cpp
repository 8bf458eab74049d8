/*
 * Joins and splits paths as plain text, creates folders and works out where the user's data and
 * cache belong. XdgFolder picks the base folder from the environment, and the functions after it
 * add to that through BuildFileName. They only name a folder; creating it is a separate call to
 * CreateComplexDirectory.
 */
#include "services/support/paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

namespace ql {

std::string BuildFileName(std::string_view folder, std::string_view name) {
    // A lone "/" is kept, so "/" and "a" give "/a" and not "a".
    while (!folder.empty() && folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    // An absolute name is placed below folder too; with an empty folder, "/a" comes out as "a".
    while (!name.empty() && name.front() == '/')
        name.remove_prefix(1);
    if (folder.empty())
        return std::string(name);
    if (name.empty())
        return std::string(folder);
    std::string joined(folder);
    if (joined.back() != '/')
        joined += '/';
    joined += name;
    return joined;
}

Status CreateComplexDirectory(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Whether the folder is there decides, not ec, which only adds its reason to the message.
    if (std::filesystem::is_directory(path))
        return {};
    return Error{"Can't create folder " + path + (ec ? ": " + ec.message() : std::string())};
}

std::string GetFilePath(std::string_view path) {
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    // For "/a" the part before the slash is empty, which would read as no folder at all, so the
    // root is given.
    return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

std::string GetFileName(std::string_view path) {
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string GetFileExtension(std::string_view path) {
    std::string name = GetFileName(path);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {}; // no dot, or a hidden file's leading dot
    return name.substr(dot + 1);
}

namespace {

// $variable when it is an absolute path, else fallback below the home folder.
std::string XdgFolder(const char* variable, std::string_view fallback) {
    const char* xdg = std::getenv(variable);
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (!home || !home[0]) {
        // Without a usable HOME, the user's entry in the password database names the home folder,
        // and /tmp stands in when there is no entry.
        const passwd* entry = getpwuid(getuid());
        home = entry ? entry->pw_dir : "/tmp";
    }
    return BuildFileName(home, fallback);
}

} // namespace

std::string UserDataHome() {
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

std::string UserCacheHome() {
    return XdgFolder("XDG_CACHE_HOME", ".cache");
}

std::string AppDataFolderPath() {
    return BuildFileName(UserDataHome(), "Fernhollow/Quiverleaf");
}

} // namespace ql
