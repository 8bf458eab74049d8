#pragma once

#include "services/support/result.h"

#include <string>

namespace ql {

// The program's data folder ("Received.XML", the history files); empty in batch mode.
extern std::string AppDataFolder;

// Fills AppDataFolder and creates the folder with all missing parents.
Status InitAppDataFolder();

} // namespace ql
