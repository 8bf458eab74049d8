#pragma once

#include "engine/generation_request.h"
#include "engine/markup.h"
#include "engine/progress.h"
#include "engine/queries.h"
#include "engine/search.h"

#include "services/backup/open_backup.h"
#include "services/backup/post_index.h"
#include "services/support/memory_ahead.h"
#include "services/support/text_ops.h"
#include "services/xml/xml_text.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ql {

// How a generated text ends: trimmed of CR and LF at both ends (most generators), or kept as
// written.
enum class TextEnds { Trimmed, Kept };

// How far a walk got: its text when done, the failure's message when not; what the walk fills in
// as it goes, and GeneratePost turns into the generation's result.
struct WalkOutcome {
    enum class Status { Done, Cancelled, Failed } status = Status::Failed;
    std::string postText;          // empty unless Done
    int32_t itemCount = 0;         // posts that passed the search filter so far
    std::vector<Message> messages; // when Done: the notes; when Failed: the one failure

    // The generation's result.
    GenerationResult AsResult() &&;
};

// A finished text that needs no frame around it.
struct NoWrapping {
    void operator()(std::string&) const {}
};

// The walk every generator shares, and the frame around it: load the file's index, take its
// photo posts, visit them from the last in the file to the first with progress, cancel and the
// search filter, parsing each alone, append each post's markup to one text, and hand the
// finished text back. A generator is then only its work per post or picture and its wrapping.
// On a big backup the walk runs the generator a second time on another thread over the first
// half of the posts, and the two texts are joined in order: a generator whose work carries
// something from one post to the next (a running number) asks for one run with InOneRun().
class PhotoPostWalk {
  public:
    using Generator = std::function<void(PhotoPostWalk&)>;

    // The request's search text is taken as it is (GeneratePost has trimmed it). The outcome,
    // the text and the item count go to result. generator is what runs on this walk (to run it
    // again over the other half).
    PhotoPostWalk(const GenerationRequest& request, const GenerationWatch& watch, WalkOutcome& result,
                  Generator generator);
    ~PhotoPostWalk();
    PhotoPostWalk(const PhotoPostWalk&) = delete;
    PhotoPostWalk& operator=(const PhotoPostWalk&) = delete;

    const GenerationRequest& Request() const { return request_; }
    // The posts are all visited by this walk, in order, on one thread.
    void InOneRun() { inOneRun_ = true; }
    const MarkupFormat& Markup() const { return markup_; }

    // work(text, post) for every matching photo post; when the walk ran to its end, the text
    // trimmed (unless ends is Kept), wrap(text), and the text becomes the post. After a parse
    // failure or a cancel the result says so and gets no text.
    template <typename PostWork, typename Wrap = NoWrapping>
    void WritePosts(PostWork&& work, Wrap&& wrap = Wrap{}, TextEnds ends = TextEnds::Trimmed) {
        std::string text;
        if (!Begin(text))
            return;
        const bool ran = RunHalves([&] { return Run(text, [&](const XmlNode& post) { work(text, post); }); });
        if (End(text, ran))
            Finish(text, wrap, ends);
    }

    // The same with work(text, post, picture) for every picture of every matching photo post:
    // a photoset's photos in file order, or the post itself as its single picture.
    template <typename PictureWork, typename Wrap = NoWrapping>
    void WritePictures(PictureWork&& work, Wrap&& wrap = Wrap{}, TextEnds ends = TextEnds::Trimmed) {
        WritePosts(
            [&](std::string& text, const XmlNode& post) {
                const XmlNodeList& pictures = Pictures(post);
                for (int32_t j = 0; j < pictures.Length(); ++j)
                    work(text, post, pictures.Item(j));
            },
            wrap, ends);
    }

    // The pictures of a post: its photoset's photos in file order, or the post itself; valid
    // until the next call.
    const XmlNodeList& Pictures(const XmlNode& post);

    // The text of the first node the query selects from context ("" when none).
    std::string Text(const XmlNode& context, const XmlQuery& query) const {
        return NodeText(context.SelectSingleNode(query));
    }
    // The same without a copy where possible; valid until the next TextView.
    std::string_view TextView(const XmlNode& context, const XmlQuery& query) {
        return NodeTextView(context.SelectSingleNode(query), scratch_);
    }

  private:
    struct OtherHalf;
    struct Shared;

    // The walk over the first half of another walk's posts, on another thread.
    PhotoPostWalk(const PhotoPostWalk& whole, WalkOutcome& result, const GenerationWatch& watch);

    // Before the posts: loads the file's index (or takes it from the request's source), and
    // makes the other half's walk on a big backup; false (the failure in the result) when the
    // file does not load.
    bool Begin(std::string& text);
    // Runs thisHalf (this walk's posts; false when it stopped early) and, at the same time on
    // another thread, the generator over the other half's walk where there is one; returns
    // thisHalf's answer when both have ended. When this half stops early (a cancel, a post that
    // does not parse, an exception), so does the other.
    bool RunHalves(const std::function<bool()>& thisHalf);
    // After both halves' posts: the half on another thread keeps its text for the whole; the
    // whole puts it after its own. True when the text is complete.
    bool End(std::string& text, bool ran);
    // The whole walk's end: the other half's text joined after this one's.
    bool JoinOtherHalf(std::string& text, bool ran);
    // What the reading of a JSON backup left out, for the caller to tell.
    void AddReadingNotes();

    // Whether to go on to the next post: progress, and the cancel flag.
    bool Step();
    // The post's element, parsed alone; false (the failure in the result) when it does not parse.
    bool ReadPost(size_t photo, XmlNode& post);

    // Visits every matching photo post of this walk's share, the last first; false when the
    // walk was cancelled or a post did not parse.
    template <typename PostVisit> bool Run(std::string& text, PostVisit&& visit) {
        for (size_t k = last_; k-- > first_;) {
            memoryAhead_.Keep(text);
            if (!Step()) {
                result_.status = WalkOutcome::Status::Cancelled;
                return false;
            }
            XmlNode post;
            if (!ReadPost(k, post))
                return false;
            if (search_.PostMatchesSearch(post, result_.itemCount))
                visit(post);
        }
        return true;
    }

    template <typename Wrap> void Finish(std::string& text, Wrap& wrap, TextEnds ends) {
        if (ends == TextEnds::Trimmed)
            TrimCRLFInPlace(text);
        wrap(text);
        result_.postText = std::move(text);
        result_.status = WalkOutcome::Status::Done;
    }

    const GenerationRequest& request_;
    WalkOutcome& result_;
    Generator generator_;
    MarkupFormat markup_;
    ProgressReporter progress_;
    SearchFilter search_;
    std::shared_ptr<const PostIndex> index_;
    // This walk's share of the photo posts (positions in PhotoPosts()), and its part in the run.
    size_t first_ = 0;
    size_t last_ = 0;
    std::shared_ptr<Shared> shared_;
    bool isOtherHalf_ = false;
    bool inOneRun_ = false;
    std::unique_ptr<OtherHalf> otherHalf_;
    std::unique_ptr<PostReader> reader_; // made for this walk's first post
    XmlNodeList pictures_;
    std::string scratch_;
    std::string keptText_;    // the other half's text, for the whole
    MemoryAhead memoryAhead_; // the text's next pages, mapped ahead of its writes
    size_t visited_ = 0;      // posts this walk has visited
};

// Runs generator(walk) over the request's file and gives the outcome.
template <typename Generator>
GenerationResult RunGenerator(const GenerationRequest& request, const GenerationWatch& watch,
                              Generator&& generator) {
    WalkOutcome result;
    PhotoPostWalk::Generator run = [&](PhotoPostWalk& walk) { generator(walk); };
    PhotoPostWalk walk(request, watch, result, run);
    run(walk);
    if (watch.itemCount)
        *watch.itemCount += result.itemCount;
    return std::move(result).AsResult();
}

} // namespace ql
