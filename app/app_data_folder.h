#pragma once

#include <string>

namespace ql {

// The program's data folder ("Received.XML", the history files); empty in batch mode.
extern std::string AppDataFolder;

// Fills AppDataFolder and creates the folder with all missing parents.
bool InitAppDataFolder(std::string& error);

} // namespace ql
