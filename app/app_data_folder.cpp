/*
 * Computes the data folder's path into one global, then creates that folder.
 */
#include "app/app_data_folder.h"

#include "services/support/paths.h"

namespace ql {

std::string AppDataFolder;

Status InitAppDataFolder() {
    AppDataFolder = AppDataFolderPath();
    return CreateComplexDirectory(AppDataFolder);
}

} // namespace ql
