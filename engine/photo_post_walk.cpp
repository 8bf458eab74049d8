#include "engine/photo_post_walk.h"

#include "services/messages/backup_messages.h"
#include "services/support/two_parts.h"

#include <atomic>
#include <limits>

namespace ql {
namespace {

// How many posts the other half visits between two reports of its count.
constexpr size_t kCountEvery = 64;

// Reserves room for a generated text in one piece: a share of the backup's text. A post is
// usually well under a quarter of its input's size; the reservation costs only address space
// (pages that are never written take no memory) and spares a large text the copies of repeated
// growth.
void ReserveOutput(const PostIndex& index, std::string& text, size_t share) {
    text.reserve(index.TextSize() / share);
}

bool SplitsPost(const GenerationSettings& settings) {
    return (settings.SplitPost == split_post::Pictures || settings.SplitPost == split_post::Characters) &&
           settings.SplitLimit >= 1;
}

} // namespace

// What the two halves of one walk share.
struct PhotoPostWalk::Shared {
    std::atomic<size_t> otherVisited{0}; // posts the other half has visited so far
    std::atomic<bool> firstShown{false}; // the whole has shown its first progress: 1 of n
    std::atomic<bool> stop{false};       // the whole gave up: the other half stops too
};

// The other half's walk and its result.
struct PhotoPostWalk::OtherHalf {
    WalkOutcome result;
    std::unique_ptr<PhotoPostWalk> walk;
};

GenerationResult WalkOutcome::AsResult() && {
    if (status == Status::Cancelled)
        return Error::Cancelled();
    if (status == Status::Failed)
        return Error{messages.empty() ? std::string() : std::move(messages.front().text)};
    return GeneratedPost{std::move(postText), itemCount,        std::move(messages),
                         std::move(pictures), std::move(parts), -1};
}

PhotoPostWalk::PhotoPostWalk(const GenerationRequest& request, const GenerationWatch& watch,
                             WalkOutcome& result, Generator generator)
    : request_(request), result_(result), generator_(std::move(generator)),
      markup_(MarkupFormatOf(request.settings)), progress_(watch, request.groupSeparator),
      search_(request.searchFor, request.settings.SearchWhere), shared_(std::make_shared<Shared>()),
      splitting_(SplitsPost(request.settings)), leavingOut_(!request.leftOut.Empty()) {
    if (request.listPictures)
        lister_ = std::make_unique<PictureLister>(request.settings);
}

PhotoPostWalk::PhotoPostWalk(const PhotoPostWalk& whole, WalkOutcome& result, const GenerationWatch& watch)
    : request_(whole.request_), result_(result), markup_(whole.markup_),
      progress_(watch, whole.request_.groupSeparator),
      search_(whole.request_.searchFor, whole.request_.settings.SearchWhere), index_(whole.index_), first_(0),
      last_(whole.first_), shared_(whole.shared_), isOtherHalf_(true), splitting_(whole.splitting_),
      leavingOut_(whole.leavingOut_) {
    if (whole.lister_)
        lister_ = std::make_unique<PictureLister>(request_.settings);
}

PhotoPostWalk::~PhotoPostWalk() = default;

bool PhotoPostWalk::RunHalves(const std::function<bool()>& thisHalf) {
    if (!otherHalf_)
        return thisHalf();
    // Set when this half stopped early, by a failure or an exception alike: the other stops too.
    struct StopUnlessRan {
        std::atomic<bool>& stop;
        bool ran = false;
        ~StopUnlessRan() {
            if (!ran)
                stop.store(true);
        }
    };
    bool ran = false;
    PhotoPostWalk& other = *otherHalf_->walk;
    (void)RunInTwo(
        true,
        [&] {
            StopUnlessRan guard{shared_->stop};
            ran = guard.ran = thisHalf();
            return Status();
        },
        [&] {
            generator_(other);
            return Status();
        });
    return ran;
}

bool PhotoPostWalk::Begin(std::string& text) {
    if (isOtherHalf_) {
        ReserveOutput(*index_, text, 8);
        return true;
    }
    const ReadOptions options{request_.textPostPictures};
    Result<std::shared_ptr<const PostIndex>> load =
        request_.indexes ? request_.indexes->Load(request_.xmlFileName, progress_.Cancel(), options)
                         : OpenBackup(request_.xmlFileName, progress_.Cancel(), options);
    if (load.Cancelled()) {
        progress_.ShowCancelling();
        result_.status = WalkOutcome::Status::Cancelled;
        return false;
    }
    if (!load) {
        result_.status = WalkOutcome::Status::Failed;
        result_.messages.push_back(BackupFailure(FormatOf(request_.xmlFileName), load.ErrorText()));
        return false;
    }
    index_ = std::move(load).Value();
    first_ = 0;
    last_ = index_->PhotoPosts().size();
    ReserveOutput(*index_, text, 4);
    if (SplitPays(last_) && !inOneRun_ && generator_) {
        // This walk takes the second half (the first in the text); the first half runs the
        // generator again on another thread.
        first_ = last_ / 2;
        otherHalf_ = std::make_unique<OtherHalf>();
        GenerationWatch otherWatch;
        otherWatch.cancel = progress_.Cancel();
        otherHalf_->walk.reset(new PhotoPostWalk(*this, otherHalf_->result, otherWatch));
    }
    return true;
}

bool PhotoPostWalk::End(std::string& text, bool ran) {
    if (!isOtherHalf_) {
        const bool finished = JoinOtherHalf(text, ran);
        if (!finished)
            return false;
        // Posts read from pages cut or rewritten meanwhile are no post of the backup.
        if (Status unchanged = index_->Unchanged(); !unchanged) {
            result_.status = WalkOutcome::Status::Failed;
            result_.messages.push_back(BackupFailure(index_->Format(), unchanged.ErrorText()));
            return false;
        }
        AddReadingNotes();
        return true;
    }
    keptText_ = std::move(text);
    if (ran)
        result_.status = WalkOutcome::Status::Done;
    return false;
}

void PhotoPostWalk::AddReadingNotes() {
    if (!index_->Notes().skippedFiles.empty()) {
        std::string names;
        for (const std::string& file : index_->Notes().skippedFiles)
            names += (names.empty() ? "" : "\r\n") + file;
        result_.messages.push_back({LeadAndReason("Some files of the backup folder were skipped:", names),
                                    MessageStyle::Information, ""});
    }
    if (!index_->Notes().postsLeftOut.empty()) {
        std::string posts;
        for (const std::string& post : index_->Notes().postsLeftOut)
            posts += (posts.empty() ? "" : "\r\n") + post;
        result_.messages.push_back(
            {LeadAndReason("Some posts of the backup were left out:", posts), MessageStyle::Information, ""});
    }
    if (const uint64_t skipped = index_->Notes().textPostsWithPictures; skipped > 0) {
        result_.messages.push_back(
            {std::to_string(skipped) +
                 (skipped == 1 ? " text post with pictures was" : " text posts with pictures were") +
                 " left out. To include them, run the batch mode with --inline-images, or in the window "
                 "check "
                 "Tools > Include pictures of text posts.",
             MessageStyle::Information, ""});
    }
}

bool PhotoPostWalk::JoinOtherHalf(std::string& text, bool ran) {
    if (!otherHalf_)
        return ran;
    OtherHalf& other = *otherHalf_;
    result_.itemCount += other.result.itemCount;
    if (!ran)
        return false;
    for (PostPicture& picture : other.result.pictures) {
        if (result_.pictures.size() >= kMostPicturesListed)
            break;
        result_.pictures.push_back(std::move(picture));
    }
    if (other.result.status == WalkOutcome::Status::Failed) {
        result_.status = WalkOutcome::Status::Failed;
        for (Message& message : other.result.messages)
            result_.messages.push_back(std::move(message));
        return false;
    }
    if (other.result.status == WalkOutcome::Status::Cancelled) {
        progress_.ShowCancelling();
        result_.status = WalkOutcome::Status::Cancelled;
        return false;
    }
    if (splitting_)
        return true; // the parts are cut from the two texts where they lie (CutText)
    const std::string& otherText = other.walk->keptText_;
    // The other half's text is copied where the room is already reserved: its fresh pages are
    // mapped first, on both cores, since on this machine a page's first write costs more than
    // the copy.
    if (text.capacity() - text.size() >= otherText.size())
        MapPagesNow(text.data() + text.size(), otherText.size(), PageUse::Writing);
    text += otherText;
    other.walk.reset();
    return true;
}

bool PhotoPostWalk::Step() {
    ++visited_;
    if (isOtherHalf_) {
        if (visited_ % kCountEvery == 0 && shared_->firstShown.load(std::memory_order_relaxed))
            shared_->otherVisited.store(visited_, std::memory_order_relaxed);
        return !shared_->stop.load(std::memory_order_relaxed) && progress_.ReportParsingProgress(0, 0);
    }
    // The progress counts the posts both halves have visited.
    const auto total = static_cast<int32_t>(index_->PhotoPosts().size());
    const auto done = static_cast<int32_t>(visited_ + shared_->otherVisited.load(std::memory_order_relaxed));
    const bool goOn = progress_.ReportParsingProgress(total - done, total);
    shared_->firstShown.store(true, std::memory_order_relaxed);
    return goOn;
}

bool PhotoPostWalk::ReadPost(size_t photo, XmlNode& post) {
    if (!reader_)
        reader_ = index_->NewReader();
    Result<XmlNode> read = reader_->Read(index_->PhotoPosts()[photo]);
    if (read) {
        post = read.Value();
        return true;
    }
    result_.status = WalkOutcome::Status::Failed;
    // A fault in pages cut from under the read is the file's change, not its text's.
    const Status unchanged = index_->Unchanged();
    result_.messages.push_back(
        BackupFailure(index_->Format(), unchanged ? read.ErrorText() + "." : unchanged.ErrorText()));
    return false;
}

void PhotoPostWalk::EndUnit(const std::string& text, bool opensPost, uint32_t pictures) {
    const size_t start = units_.empty() ? 0 : units_.back().end;
    const size_t codePoints = CountCodePoints(std::string_view(text).substr(start));
    units_.push_back({text.size(), static_cast<uint32_t>(codePoints), opensPost, pictures});
}

void PhotoPostWalk::CutText(std::string& text, const PartFrame& frame, bool trimmed, bool unitsArePosts) {
    std::vector<WrittenHalf> halves{{text, units_}};
    if (otherHalf_ && otherHalf_->walk)
        halves.push_back({otherHalf_->walk->keptText_, otherHalf_->walk->units_});
    const SplitRule rule{request_.settings.SplitPost, request_.settings.SplitLimit, unitsArePosts};
    result_.parts = CutIntoParts(halves, rule, frame, trimmed, result_.messages);
    otherHalf_.reset();
    result_.status = WalkOutcome::Status::Done;
}

bool PhotoPostWalk::KeepsAPicture(size_t photo, const XmlNode& post) {
    const LeftOutPictures& leftOut = request_.leftOut;
    const auto position = static_cast<uint32_t>(photo);
    if (leftOut.posts.count(position) != 0)
        return false;
    // Most posts have no picture left out: the set's first entry past the post's tells.
    const auto first = leftOut.pictures.lower_bound({position, std::numeric_limits<int32_t>::min()});
    if (first == leftOut.pictures.end() || first->first != position)
        return true;
    const XmlNodeList& pictures = Pictures(post);
    for (int32_t j = 0; j < pictures.Length(); ++j)
        if (leftOut.pictures.count({position, j}) == 0)
            return true;
    return false;
}

void PhotoPostWalk::ListPictures(const XmlNode& post) {
    const XmlNodeList& pictures = Pictures(post);
    for (int32_t j = 0; j < pictures.Length(); ++j)
        if (!LeavesOut(j))
            lister_->Add(post_, post, j, pictures.Item(j), result_.pictures);
}

const XmlNodeList& PhotoPostWalk::Pictures(const XmlNode& post) {
    PhotosetPhotosQuery().SelectAll(post.Raw(), pictures_.Raw());
    if (pictures_.Length() == 0)
        SelfQuery().SelectAll(post.Raw(), pictures_.Raw());
    return pictures_;
}

} // namespace ql
