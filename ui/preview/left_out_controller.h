#pragma once

#include "engine/post_pictures.h"

#include <QObject>

#include <cstdint>
#include <vector>

namespace ql {

// What the user left out of the post, with the steps to undo: each change keeps the marks
// before it, and Undo brings them back, the last change first. Changed carries the new marks
// after every change, for the window to generate the post again.
class LeftOutController final : public QObject {
    Q_OBJECT

  public:
    explicit LeftOutController(QObject* parent = nullptr);

    const LeftOutPictures& Current() const { return current_; }

    // Leaves the picture out, or takes it back in when it was left out (by itself).
    void TogglePicture(uint32_t post, int32_t picture);
    // Leaves the whole post out, or takes it back in.
    void TogglePost(uint32_t post);
    // Brings back the marks before the last change; false when there is none.
    bool Undo();
    // Starts afresh with marks and no steps to undo; Changed comes when the marks differ.
    void Reset(LeftOutPictures marks = {});

  signals:
    void Changed(const ql::LeftOutPictures& leftOut);

  private:
    void Apply(LeftOutPictures next);

    LeftOutPictures current_;
    std::vector<LeftOutPictures> undo_;
};

} // namespace ql

Q_DECLARE_METATYPE(ql::LeftOutPictures)
