#pragma once

#include "engine/post_pictures.h"
#include "services/thumbnails/thumbnail_loader.h"

#include <QAbstractListModel>
#include <QImage>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ql {

// The preview's items: for each post a header item, then its pictures, in the post's order.
// Pictures are asked of the loader only for the rows the view says it shows (Want); a picture
// still waiting when its row leaves that range is cancelled. The decoded pictures held stay
// within a memory budget: those shown longest ago are let go first, and asked for again
// (from the disk cache) when they come back into view.
class ThumbnailModel final : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role {
        KindRole = Qt::UserRole + 1, // Kind
        PostRole,                    // the post's position (PostPicture::post)
        PictureRole,                 // the picture's place in its post; -1 for a header
        StateRole,                   // LoadState, for pictures
        ImageRole,                   // the QImage, once it is here
        FailureRole,                 // why the picture could not be had, in our words
        LeftOutRole,                 // whether the picture (or the header's post) is left out
        PictureCountRole,            // for a header: its post's pictures
    };
    enum class Kind { Header, Picture };
    enum class LoadState { NotAsked, Loading, Loaded, Failed };

    // edge: the longer side of the pictures asked for; budgetBytes: what the held pictures may take.
    ThumbnailModel(ThumbnailLoader& loader, int edge, int64_t budgetBytes, QObject* parent = nullptr);
    ~ThumbnailModel() override;

    // Replaces the items; pictures asked for before are cancelled.
    void SetPictures(std::vector<PostPicture> pictures);
    void SetLeftOut(const LeftOutPictures& leftOut);

    // The view shows rows first to last (inclusive; last < first: none): their pictures are
    // asked for, those of other rows that still wait are cancelled.
    void Want(int first, int last);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const PostPicture* PictureAt(int row) const;
    int64_t HeldBytes() const { return heldBytes_; }

  private:
    struct Row {
        Kind kind = Kind::Picture;
        uint32_t post = 0;
        size_t picture = 0; // into pictures_: the picture, or a header's first picture
        int32_t count = 0;  // a header's pictures
    };
    struct Slot {
        LoadState state = LoadState::NotAsked;
        ThumbnailLoader::Ticket ticket = 0;
        QImage image;
        std::string failure;
        std::list<size_t>::iterator used; // in used_, while the image is held
    };

    void Finished(ThumbnailLoader::Ticket ticket, std::shared_ptr<const ThumbnailOutcome> outcome);
    void CancelAll();
    void Hold(size_t picture, QImage image);
    void LetGo(size_t picture);
    void KeepWithinBudget(int first, int last);
    int RowOfPicture(size_t picture) const { return rowOfPicture_[picture]; }
    bool IsLeftOut(const Row& row) const;
    QString ToolTip(const Row& row) const;

    ThumbnailLoader& loader_;
    const int edge_;
    const int64_t budgetBytes_;
    std::vector<PostPicture> pictures_;
    std::vector<Row> rows_;
    std::vector<int> rowOfPicture_;
    std::vector<Slot> slots_; // one per picture
    std::unordered_map<ThumbnailLoader::Ticket, size_t> waiting_;
    std::list<size_t> used_; // held pictures, shown longest ago first
    int64_t heldBytes_ = 0;
    int wantedFirst_ = 0; // the rows the view shows
    int wantedLast_ = -1;
    LeftOutPictures leftOut_;
};

} // namespace ql
