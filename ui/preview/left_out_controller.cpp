/*
 * Keeps the current marks and a stack of earlier ones. Both toggles edit a copy and hand it to
 * Apply, which stores the old marks before replacing them, while Undo and Reset set the marks
 * directly and record no step.
 */
#include "ui/preview/left_out_controller.h"

namespace ql {
namespace {

bool Same(const LeftOutPictures& a, const LeftOutPictures& b) {
    return a.pictures == b.pictures && a.posts == b.posts;
}

} // namespace

LeftOutController::LeftOutController(QObject* parent) : QObject(parent) {
    qRegisterMetaType<ql::LeftOutPictures>("ql::LeftOutPictures");
}

void LeftOutController::TogglePicture(uint32_t post, int32_t picture) {
    LeftOutPictures next = current_;
    // erase returns how many entries it removed; 0 means the picture was not marked yet.
    if (next.pictures.erase({post, picture}) == 0)
        next.pictures.insert({post, picture});
    Apply(std::move(next));
}

void LeftOutController::TogglePost(uint32_t post) {
    LeftOutPictures next = current_;
    if (next.posts.erase(post) == 0)
        next.posts.insert(post);
    Apply(std::move(next));
}

void LeftOutController::Apply(LeftOutPictures next) {
    undo_.push_back(std::move(current_));
    current_ = std::move(next);
    emit Changed(current_);
}

bool LeftOutController::Undo() {
    if (undo_.empty())
        return false;
    current_ = std::move(undo_.back());
    undo_.pop_back();
    emit Changed(current_);
    return true;
}

void LeftOutController::Reset(LeftOutPictures marks) {
    // The steps go even when the marks are equal and no signal follows.
    undo_.clear();
    if (Same(marks, current_))
        return;
    current_ = std::move(marks);
    emit Changed(current_);
}

} // namespace ql
