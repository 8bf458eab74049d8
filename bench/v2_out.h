#pragma once

#include <string>

namespace qlbench {

// Writes the posts of a v1 backup as Tumblr API v2 JSON: one /posts response (jsonFolder false:
// out is a file) or a tumblr-backup folder (out/json/ID.json, one post each, ASCII with \u
// escapes as that tool writes them). The posts, their order and every field the program reads
// are the backup's. False with a line on standard error when it fails.
bool WriteV2(const std::string& xmlBackup, const std::string& out, bool folder);

} // namespace qlbench
