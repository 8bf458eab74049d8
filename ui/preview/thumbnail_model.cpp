/*
 * Turns a flat list of pictures into rows, with a header before each run of pictures of the same
 * post, and keeps a load state for each picture. Want moves pictures from NotAsked to Loading,
 * Finished moves them on to Loaded or Failed, and KeepWithinBudget takes loaded ones back to
 * NotAsked. Between calls, a picture is in waiting_ just while it is Loading and in used_ just
 * while it is Loaded. Both hold indices into pictures_ and slots_, so they have to be emptied
 * whenever the list is replaced.
 */
#include "ui/preview/thumbnail_model.h"

#include <QTextDocument>

#include <QStringList>

namespace ql {

ThumbnailModel::ThumbnailModel(ThumbnailLoader& loader, int edge, int64_t budgetBytes, QObject* parent)
    : QAbstractListModel(parent), loader_(loader), edge_(edge), budgetBytes_(budgetBytes) {
    connect(&loader_, &ThumbnailLoader::Finished, this, &ThumbnailModel::Finished);
}

ThumbnailModel::~ThumbnailModel() {
    CancelAll();
}

// Leaves the slots in Loading, so it suits only callers that drop the slots next, as SetPictures
// and the destructor do; Want resets the state of what it cancels itself.
void ThumbnailModel::CancelAll() {
    for (const auto& [ticket, picture] : waiting_)
        loader_.Cancel(ticket);
    waiting_.clear();
}

void ThumbnailModel::SetPictures(std::vector<PostPicture> pictures) {
    beginResetModel();
    CancelAll();
    used_.clear();
    heldBytes_ = 0;
    pictures_ = std::move(pictures);
    // An empty range until the view calls Want again: the old row numbers mean nothing in the new
    // list.
    wantedFirst_ = 0;
    wantedLast_ = -1;
    rows_.clear();
    rowOfPicture_.assign(pictures_.size(), -1);
    slots_.assign(pictures_.size(), Slot{});
    // The header is kept as an index, since push_back may move the rows. Pictures of posts 0, 0, 1
    // give the rows header, picture, picture, header, picture; the headers count 2 and 1, and
    // rowOfPicture_ is 1, 2, 4.
    size_t header = 0;
    for (size_t k = 0; k < pictures_.size(); ++k) {
        const uint32_t post = pictures_[k].post;
        if (k == 0 || pictures_[k - 1].post != post) {
            header = rows_.size();
            rows_.push_back({Kind::Header, post, k, 0});
        }
        ++rows_[header].count;
        rowOfPicture_[k] = int(rows_.size());
        rows_.push_back({Kind::Picture, post, k, 0});
    }
    endResetModel();
}

void ThumbnailModel::SetLeftOut(const LeftOutPictures& leftOut) {
    leftOut_ = leftOut;
    // Without rows there is no valid index to report. Otherwise every row is reported, as a change
    // to one post touches its header and its pictures.
    if (!rows_.empty())
        emit dataChanged(index(0), index(int(rows_.size()) - 1), {LeftOutRole});
}

bool ThumbnailModel::IsLeftOut(const Row& row) const {
    // A header goes by the posts set alone: pictures left out one by one do not mark it.
    if (row.kind == Kind::Header)
        return leftOut_.posts.count(row.post) != 0;
    return leftOut_.Contains(row.post, pictures_[row.picture].picture);
}

void ThumbnailModel::Want(int first, int last) {
    // Clamped to the rows there are: -3 to 500 over 5 rows becomes 0 to 4, and without rows last
    // is -1, so nothing is asked for and all that waits is cancelled.
    first = std::max(first, 0);
    last = std::min(last, int(rows_.size()) - 1);
    wantedFirst_ = first;
    wantedLast_ = last;
    // What waits outside the range is no longer wanted.
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        const int row = RowOfPicture(it->second);
        if (row >= first && row <= last) {
            ++it;
            continue;
        }
        loader_.Cancel(it->first);
        slots_[it->second].state = LoadState::NotAsked;
        it = waiting_.erase(it);
    }
    for (int row = first; row <= last; ++row) {
        const Row& item = rows_[size_t(row)];
        if (item.kind != Kind::Picture)
            continue;
        // Loading is passed over, so calling Want again for the same rows asks nothing twice.
        // Failed is passed over too: such a picture is not asked for again until SetPictures makes
        // new slots.
        Slot& slot = slots_[item.picture];
        if (slot.state == LoadState::Loaded) {
            used_.splice(used_.end(), used_, slot.used); // shown now
        } else if (slot.state == LoadState::NotAsked) {
            slot.state = LoadState::Loading;
            slot.ticket = loader_.Request(pictures_[item.picture].thumbnailUrl, edge_);
            waiting_[slot.ticket] = item.picture;
        }
    }
    KeepWithinBudget(first, last);
}

void ThumbnailModel::Finished(ThumbnailLoader::Ticket ticket,
                              std::shared_ptr<const ThumbnailOutcome> outcome) {
    const auto found = waiting_.find(ticket);
    // The loader is shared, so tickets of its other users arrive here too; they are ignored, as
    // are those cancelled before.
    if (found == waiting_.end())
        return;
    // Copied before the erase, which makes found invalid.
    const size_t picture = found->second;
    waiting_.erase(found);
    Slot& slot = slots_[picture];
    if (*outcome) {
        Hold(picture, outcome->Value());
    } else {
        slot.state = LoadState::Failed;
        slot.failure = outcome->ErrorText();
    }
    const QModelIndex changed = index(RowOfPicture(picture));
    // The tooltip is among the roles because it carries the reason of a failure.
    emit dataChanged(changed, changed, {StateRole, ImageRole, FailureRole, Qt::ToolTipRole});
    KeepWithinBudget(wantedFirst_, wantedLast_);
}

void ThumbnailModel::Hold(size_t picture, QImage image) {
    Slot& slot = slots_[picture];
    slot.state = LoadState::Loaded;
    slot.image = std::move(image);
    // LetGo subtracts the same sizeInBytes, so the image in a slot must not be replaced while it
    // is held, or the total drifts.
    heldBytes_ += slot.image.sizeInBytes();
    used_.push_back(picture);
    slot.used = std::prev(used_.end());
}

void ThumbnailModel::LetGo(size_t picture) {
    Slot& slot = slots_[picture];
    // Has to come before the image is cleared, while its size can still be read. After the erase
    // below, slot.used is invalid until Hold sets it again.
    heldBytes_ -= slot.image.sizeInBytes();
    slot.image = QImage();
    slot.state = LoadState::NotAsked;
    used_.erase(slot.used);
}

void ThumbnailModel::KeepWithinBudget(int first, int last) {
    while (heldBytes_ > budgetBytes_ && !used_.empty()) {
        const size_t oldest = used_.front();
        const int row = RowOfPicture(oldest);
        // Want moves the loaded pictures in view to the back of used_, so one in view at the front
        // means that none outside it is left. The budget may then stay exceeded rather than blank
        // a tile on screen.
        if (row >= first && row <= last)
            return; // everything held is in view
        LetGo(oldest);
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed, {StateRole, ImageRole});
    }
}

const PostPicture* ThumbnailModel::PictureAt(int row) const {
    if (row < 0 || row >= int(rows_.size()))
        return nullptr;
    return &pictures_[rows_[size_t(row)].picture];
}

int ThumbnailModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QString ThumbnailModel::ToolTip(const Row& row) const {
    // For a header this is the post's first picture, whose caption and tags stand for the post.
    const PostPicture& picture = pictures_[row.picture];
    QStringList lines;
    if (!picture.captionLine.empty())
        lines << QString::fromStdString(picture.captionLine);
    if (!picture.tags.empty()) {
        QStringList tags;
        for (const std::string& tag : picture.tags)
            tags << QStringLiteral("#") + QString::fromStdString(tag);
        lines << tags.join(QLatin1Char(' '));
    }
    if (row.kind == Kind::Picture && slots_[row.picture].state == LoadState::Failed)
        lines << QString::fromStdString(slots_[row.picture].failure);
    if (lines.isEmpty())
        lines << (row.kind == Kind::Header ? tr("Post without a caption") : tr("Picture without a caption"));
    // Plain text: a tooltip reads anything that looks like HTML as rich text, and rich text
    // loads the pictures it names, local files too; captions and tags come from the backup.
    return Qt::convertFromPlainText(lines.join(QLatin1Char('\n')), Qt::WhiteSpaceNormal);
}

QVariant ThumbnailModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const Row& row = rows_[size_t(index.row())];
    const bool header = row.kind == Kind::Header;
    // Null for a header, so each role that reads the slot has to check header first.
    const Slot* slot = header ? nullptr : &slots_[row.picture];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // tr fills in %n and picks the plural, arg then fills in %1. Posts and pictures count from
        // 0 inside and from 1 in the text.
        if (header)
            return tr("Post %1, %n picture(s)", nullptr, row.count).arg(row.post + 1);
        return tr("Picture %1 of post %2").arg(pictures_[row.picture].picture + 1).arg(row.post + 1);
    case Qt::ToolTipRole:
        return ToolTip(row);
    case KindRole:
        return int(row.kind);
    case PostRole:
        return row.post;
    case PictureRole:
        return header ? -1 : pictures_[row.picture].picture;
    case StateRole:
        return header ? QVariant() : QVariant(int(slot->state));
    case ImageRole:
        // Empty until the picture is loaded and again once it is let go, so StateRole has to be
        // checked before the image is used.
        return header || slot->state != LoadState::Loaded ? QVariant() : QVariant(slot->image);
    case FailureRole:
        return header ? QString() : QString::fromStdString(slot->failure);
    case LeftOutRole:
        return IsLeftOut(row);
    case PictureCountRole:
        return row.count;
    default:
        return {};
    }
}

} // namespace ql
