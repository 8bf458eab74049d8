/*
 * Lists the kept copies of blogs and tells the window which one the user wants to use or update.
 * The constructor reads the copies once, and Fill makes a row for each that remembers its index in
 * copies_. Chosen leads from the current row back to the copy, for the buttons' state as well as
 * for their clicks. The dialog carries out neither request: it closes and emits a signal with the
 * copy.
 */
#include "ui/blogs/kept_blogs_dialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ql {
namespace {

// The order must match the header labels set in the constructor. kColumns is the number of
// columns.
enum Column { kBlog, kTag, kApi, kPosts, kUpdated, kColumns };

// Unfinished is asked first, so a copy with an earlier update time still says that a fetch waits.
// A time of 0 or less gives an empty text.
QString LastUpdateText(const BlogCopy& copy) {
    if (copy.unfinished)
        return "unfinished: Update goes on";
    if (copy.updated <= 0)
        return "";
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(copy.updated), QLocale::ShortFormat);
}

} // namespace

KeptBlogsDialog::KeptBlogsDialog(const std::string& dataFolder, QWidget* owner) : QDialog(owner) {
    setObjectName("frmKeptBlogs");
    setWindowTitle("Kept blogs");
    qRegisterMetaType<ql::BlogCopy>("ql::BlogCopy");
    copies_ = ListBlogCopies(dataFolder);

    list_ = new QTreeWidget(this);
    list_->setObjectName("lstKeptBlogs");
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true); // a list of many blogs stays quick
    list_->setHeaderLabels({"Blog", "Tag", "API", "Posts", "Last update"});
    list_->header()->setStretchLastSection(true);
    empty_ = new QLabel("No blog is kept yet: fetch one with Whole blog on the Tumblr API page.", this);
    empty_->setObjectName("lblNoKeptBlogs");
    empty_->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    use_ = buttons->addButton("Use", QDialogButtonBox::AcceptRole);
    use_->setObjectName("cmdUseBlog");
    use_->setDefault(true);
    update_ = buttons->addButton("Update", QDialogButtonBox::ActionRole);
    update_->setObjectName("cmdUpdateBlog");
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName("cmdClose");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(empty_);
    layout->addWidget(buttons);
    resize(560, 320);

    // Filled before the signals are connected, so choosing the first row does not reach
    // EnableButtons that way. Fill calls it itself.
    Fill();
    connect(list_, &QTreeWidget::currentItemChanged, this, [this] { EnableButtons(); });
    // Goes through the button, so a double-click on a row that can't be used does nothing: click()
    // has no effect while the button is disabled.
    connect(list_, &QTreeWidget::itemActivated, use_, &QPushButton::click);
    connect(use_, &QPushButton::clicked, this, [this] {
        if (const BlogCopy* copy = Chosen()) {
            // Chosen points into copies_, which goes away with the dialog, so the signal gets a
            // copy of its own. The dialog is closed first, and a receiver can then open another
            // window without this one in the way.
            const BlogCopy chosen = *copy;
            accept();
            emit UseRequested(chosen);
        }
    });
    connect(update_, &QPushButton::clicked, this, [this] {
        if (const BlogCopy* copy = Chosen()) {
            const BlogCopy chosen = *copy;
            accept();
            emit UpdateRequested(chosen);
        }
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void KeptBlogsDialog::Fill() {
    for (size_t k = 0; k < copies_.size(); ++k) {
        const BlogCopy& copy = copies_[k];
        auto* row = new QTreeWidgetItem(list_);
        row->setText(kBlog, QString::fromStdString(copy.host));
        row->setText(kTag, QString::fromStdString(copy.tag));
        row->setText(kApi, copy.api == BlogApi::V2 ? "v2" : "v1");
        row->setText(kPosts, QLocale().toString(static_cast<qlonglong>(copy.posts)));
        row->setTextAlignment(kPosts, Qt::AlignRight | Qt::AlignVCenter);
        row->setText(kUpdated, LastUpdateText(copy));
        // The row keeps the index and not the text, so two copies of one blog with different tags
        // stay apart.
        row->setData(kBlog, Qt::UserRole, static_cast<qulonglong>(k));
    }
    // With five columns this sizes 0 to 3. The last one stretches over the remaining width.
    for (int column = 0; column < kColumns - 1; ++column)
        list_->resizeColumnToContents(column);
    // Either the list or the label is shown, not both.
    list_->setVisible(!copies_.empty());
    empty_->setVisible(copies_.empty());
    if (!copies_.empty())
        list_->setCurrentItem(list_->topLevelItem(0));
    EnableButtons();
}

// Null when no row is current or the index is out of range. Otherwise the pointer stays good as
// long as copies_ is not changed.
const BlogCopy* KeptBlogsDialog::Chosen() const {
    const QTreeWidgetItem* row = list_->currentItem();
    if (row == nullptr)
        return nullptr;
    const auto k = static_cast<size_t>(row->data(kBlog, Qt::UserRole).toULongLong());
    return k < copies_.size() ? &copies_[k] : nullptr;
}

// Update needs only a chosen row. Use does not look at the unfinished flag: a copy with a backup
// and 10 posts can be used even while a fetch waits to go on.
void KeptBlogsDialog::EnableButtons() {
    const BlogCopy* copy = Chosen();
    // A copy whose first fetch never finished has no backup to use yet, only one to go on with.
    use_->setEnabled(copy != nullptr && !copy->backup.empty() && copy->posts > 0);
    update_->setEnabled(copy != nullptr);
}

} // namespace ql
