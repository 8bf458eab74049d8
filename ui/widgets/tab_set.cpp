#include "ui/widgets/tab_set.h"

#include <QWidget>

namespace ql {

TabSet::TabSet(QObject* parent) : QObject(parent) {}

void TabSet::AddTab(QWidget* page) {
    pages_.append(page);
    if (pages_.size() == 1) {
        current_ = 1;
        page->show();
    } else {
        page->hide();
    }
}

bool TabSet::ShowTab(int number) {
    if (number < 1 || number > TabCount() || !pages_[number - 1])
        return false;
    // The new page first, so the focus of a hidden page has somewhere to go on this page.
    pages_[number - 1]->show();
    for (int i = 0; i < TabCount(); ++i) {
        if (i != number - 1 && pages_[i])
            pages_[i]->hide();
    }
    current_ = number;
    emit TabShown(number);
    return true;
}

void TabSet::NextTab() {
    if (TabCount() > 0)
        ShowTab(current_ % TabCount() + 1);
}

void TabSet::PreviousTab() {
    if (TabCount() > 0)
        ShowTab((current_ + TabCount() - 2) % TabCount() + 1);
}

} // namespace ql
