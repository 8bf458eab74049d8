#pragma once

#include "engine/generation_request.h"
#include "engine/markup.h"
#include "engine/picture_list.h"
#include "engine/post_parts.h"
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
    std::string postText;              // empty unless Done, or when the post is split
    int32_t itemCount = 0;             // posts that passed the search filter so far
    std::vector<Message> messages;     // when Done: the notes; when Failed: the one failure
    std::vector<PostPicture> pictures; // when the request lists them
    std::vector<PostPart> parts;       // when Done and the settings split the post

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
// The walk also leaves out the pictures and posts the request names (a post left with no picture
// is neither written nor counted), lists the pictures it writes when asked, and, when the settings
// split the post, records where each unit (a picture, or a post in WritePosts) ends, so that the
// post is cut into parts between units, each framed by wrap as the whole text would be.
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
        WriteUnits(
            [&](std::string& text, const XmlNode& post) {
                postPictures_ = 1;
                work(text, post);
                if (splitting_)
                    EndUnit(text, true, postPictures_);
                if (lister_)
                    ListPictures(post);
            },
            wrap, ends, true);
    }

    // The same with work(text, post, picture) for every picture of every matching photo post:
    // a photoset's photos in file order, or the post itself as its single picture.
    template <typename PictureWork, typename Wrap = NoWrapping>
    void WritePictures(PictureWork&& work, Wrap&& wrap = Wrap{}, TextEnds ends = TextEnds::Trimmed) {
        WriteUnits(
            [&](std::string& text, const XmlNode& post) {
                const XmlNodeList& pictures = Pictures(post);
                bool firstOfPost = true;
                for (int32_t j = 0; j < pictures.Length(); ++j) {
                    if (LeavesOut(j))
                        continue;
                    work(text, post, pictures.Item(j));
                    if (splitting_)
                        EndUnit(text, firstOfPost);
                    if (lister_)
                        lister_->Add(post_, post, j, pictures.Item(j), result_.pictures);
                    firstOfPost = false;
                }
            },
            wrap, ends, false);
    }

    // The pictures of a post: its photoset's photos in file order, or the post itself; valid
    // until the next call.
    const XmlNodeList& Pictures(const XmlNode& post);
    // Whether the user left out picture j of the post being visited (its place in Pictures()).
    bool LeavesOut(int32_t picture) const { return leavingOut_ && request_.leftOut.Contains(post_, picture); }
    // For work that writes a post's pictures itself (WritePosts): how many pictures the post it
    // just wrote counts for when the post is split by pictures (one, unless told).
    void CountPicturesOfPost(uint32_t pictures) { postPictures_ = pictures; }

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

    // visit(text, post) for every matching photo post that is not left out; then, when the walk
    // ran to its end, the finished text or its parts.
    template <typename PostVisit, typename Wrap>
    void WriteUnits(PostVisit&& visit, Wrap& wrap, TextEnds ends, bool unitsArePosts) {
        std::string text;
        if (!Begin(text))
            return;
        const bool ran =
            RunHalves([&] { return Run(text, [&](const XmlNode& post) { visit(text, post); }); });
        if (!End(text, ran))
            return;
        if (!splitting_)
            return Finish(text, wrap, ends);
        const PartFrame frame = [&](std::string& part) {
            if (ends == TextEnds::Trimmed)
                TrimCRLFInPlace(part);
            wrap(part);
        };
        CutText(text, frame, ends == TextEnds::Trimmed, unitsArePosts);
    }
    // Records that a unit of the text ends here.
    void EndUnit(const std::string& text, bool opensPost, uint32_t pictures = 1);
    // The split post's parts: this walk's text and then the other half's, cut into parts.
    void CutText(std::string& text, const PartFrame& frame, bool trimmed, bool unitsArePosts);
    // Whether any picture of the photo post at position photo is not left out.
    bool KeepsAPicture(size_t photo, const XmlNode& post);
    // Lists every picture of the post that is not left out (a post-level method's post).
    void ListPictures(const XmlNode& post);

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
            post_ = static_cast<uint32_t>(k);
            if (leavingOut_ && !KeepsAPicture(k, post))
                continue;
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
    bool splitting_ = false;    // the settings split the post: units_ records its units
    bool leavingOut_ = false;   // the request leaves pictures or posts out
    uint32_t post_ = 0;         // the position of the post being visited
    uint32_t postPictures_ = 1; // what the post WritePosts' work wrote counts for, in pictures
    std::vector<UnitEnd> units_;
    std::unique_ptr<PictureLister> lister_; // when the request lists the pictures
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
