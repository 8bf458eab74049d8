#pragma once

#include "services/blogs/blog_copies.h"

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace ql {

// The copies of blogs kept in the data folder, one row each: blog, tag, API, posts, last
// update (or that a fetch waits to be finished). Use (or a double-click, or Enter) makes a
// copy's backup the current file; Update brings it up to date through the window. Both close
// the dialog. Meant to be opened window-modal with open() and deleted on close.
class KeptBlogsDialog final : public QDialog {
    Q_OBJECT

  public:
    KeptBlogsDialog(const std::string& dataFolder, QWidget* owner);

  signals:
    void UseRequested(const ql::BlogCopy& copy);
    void UpdateRequested(const ql::BlogCopy& copy);

  private:
    void Fill();
    const BlogCopy* Chosen() const;
    void EnableButtons();

    std::vector<BlogCopy> copies_;
    QTreeWidget* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* use_ = nullptr;
    QPushButton* update_ = nullptr;
};

} // namespace ql

Q_DECLARE_METATYPE(ql::BlogCopy)
