#pragma once

#include "engine/generation_settings.h"
#include "engine/post_pictures.h"
#include "engine/status_sink.h"

#include "services/backup/open_backup.h"
#include "services/messages/message.h"
#include "services/support/result.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ql {

// One generation, as values: which method, over which file, searching for what, and the
// settings it reads. A one-off post format is simply settings.PostFormat of the request.
struct GenerationRequest {
    int32_t methodIndex = 0;     // a row of the catalogue, 0 to 26; others are reported
    std::string xmlFileName;     // "" means there is no XML yet
    std::string searchFor;       // trimmed by the engine; "" takes every photo post
    GenerationSettings settings; // a copy: nothing the caller changes later reaches the run
    // Where the file's index comes from (the window keeps the last one); nullptr: the file is
    // read and checked for this run alone. It must outlive the run.
    PostIndexSource* indexes = nullptr;
    // Of an API v2 JSON backup: read text posts with pictures as photo posts.
    bool textPostPictures = false;
    // Put between groups of three digits in the counts of the progress texts (the window gives
    // its locale's); "" leaves them ungrouped, as the batch mode has them.
    std::string groupSeparator;
    // Pictures and posts the user left out: the post is written without them, and a post left
    // with no picture is not counted.
    LeftOutPictures leftOut;
    // Whether the result lists the post's pictures (the window's preview), the first
    // kMostPicturesListed of them; a batch run does not.
    bool listPictures = false;
};

// One part of a post split to fit a forum (GenerationSettings::SplitPost): whole markup on its
// own, with the method's frame around it.
struct PostPart {
    std::string text;
    int32_t itemCount = 0;    // the posts with a picture (or a link) in this part
    int32_t pictureCount = 0; // its pictures; in a post-level method, its posts' links
};

// What a finished generation gives.
struct GeneratedPost {
    std::string text;                  // the whole post; "" when the post is split into parts
    int32_t itemCount = 0;             // posts that passed the search filter
    std::vector<Message> notes;        // to show beside the post: what reading the backup left out,
                                       // the parts a split could not keep within its limit
    std::vector<PostPicture> pictures; // the post's pictures in its order, when the request asks
    std::vector<PostPart> parts;       // the split post in order; empty when it is not split
    // The markup a template's post is written in, as a post format (what the template declares;
    // -1 for plain text); the other formats' posts leave it -1, being written in their own.
    int32_t templateMarkup = -1;
};

// A generation's outcome: the post, or why there is none (the message to show; a cancelled run
// has none).
using GenerationResult = Result<GeneratedPost>;

// What a caller shows of a result, in order: the notes beside a post, or the failure (critical,
// with OK); nothing for a cancelled run.
inline std::vector<Message> MessagesToShow(const GenerationResult& result) {
    if (result)
        return result.Value().notes;
    if (result.Cancelled())
        return {};
    return {{result.ErrorText(), MessageStyle::CriticalOk, ""}};
}

// The 32-bit millisecond tick count; it wraps about every 49.7 days.
using TickSource = std::function<uint32_t()>;

// How a caller follows a running generation; every member may be left empty (the batch mode
// leaves them all).
struct GenerationWatch {
    StatusSink* sink = nullptr;                // busy state and progress texts
    const std::atomic<bool>* cancel = nullptr; // set from any thread; seen at the next post. The
                                               // caller clears it before each run.
    TickSource tick;                           // spaces progress reports; empty: the system's
    // Counts up by the posts that passed the search filter, however the run ends: a cancelled or
    // failed run leaves the count of the posts it got through (the caller starts it at 0).
    int32_t* itemCount = nullptr;
};

} // namespace ql
