#include "app_data_folder.h"

#include <support/paths.h>

namespace ql {

std::string AppDataFolder;

bool InitAppDataFolder(std::string& error) {
    AppDataFolder = AppDataFolderPath();
    return CreateComplexDirectory(AppDataFolder, error);
}

} // namespace ql
