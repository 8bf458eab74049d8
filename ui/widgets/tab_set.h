#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace ql {

// Input pages on top of each other, one visible at a time; pages are numbered from 1 in the
// order they were added. Switching to a page hides the others and tells TabShown.
class TabSet final : public QObject {
    Q_OBJECT

  public:
    explicit TabSet(QObject* parent = nullptr);

    // Appends page; the first page added is shown, later ones are hidden.
    void AddTab(QWidget* page);

    // Makes page number the only visible one and emits TabShown(number), also when it was
    // already shown. False, and nothing changes, for a number that is not a page (or whose
    // page has been destroyed).
    bool ShowTab(int number);
    // One page on or back; past the last page comes the first, and before the first the last.
    void NextTab();
    void PreviousTab();

    // The number of the visible page (0 while there are no pages).
    int CurrentTab() const { return current_; }
    int TabCount() const { return int(pages_.size()); }

  signals:
    void TabShown(int currentTab);

  private:
    QList<QPointer<QWidget>> pages_;
    int current_ = 0;
};

} // namespace ql
