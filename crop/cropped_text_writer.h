#pragma once

#include "services/support/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ql {

class XmlPostIndex;

// Writes the backup's text without the removed posts (removed[k] for the k-th post of the
// index), atomically: each removed post goes together with the blanks in front of it, and
// every other byte stays as it was. A file that was in another encoding is written in UTF-8,
// its declaration saying so. An error, with the reason, when the file could not be written; no
// file is left behind then.
Status WriteCroppedText(const XmlPostIndex& index, const std::vector<uint8_t>& removed,
                        const std::string& output);

} // namespace ql
