#pragma once

#include <cstdint>

namespace ql {

// The program's title, shown on message boxes and in generated texts.
inline constexpr const char* kProgramTitle = "Ombrelle - Quiverleaf";
inline constexpr const char* kProgramName = "Quiverleaf";

inline constexpr int32_t kVersionMajor = QUIVERLEAF_VERSION_MAJOR;
inline constexpr int32_t kVersionMinor = QUIVERLEAF_VERSION_MINOR;
inline constexpr int32_t kVersionRevision = QUIVERLEAF_VERSION_PATCH;

} // namespace ql
