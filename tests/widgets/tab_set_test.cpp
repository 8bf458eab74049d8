// Input pages: numbered from 1, one visible, wrapping around, refusing numbers that are no page.

#include "ui/widgets/tab_set.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>

namespace ql {
namespace {

class TabSetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (QWidget*& page : pages) {
            page = new QWidget(&window);
            tabs.AddTab(page);
        }
    }

    // The numbers of the pages that would be visible with the window.
    std::vector<int> VisiblePages() const {
        std::vector<int> visible;
        for (int i = 0; i < 3; ++i) {
            if (pages[i]->isVisibleTo(&window))
                visible.push_back(i + 1);
        }
        return visible;
    }

    QWidget window;
    QWidget* pages[3] = {};
    TabSet tabs;
};

TEST_F(TabSetTest, FirstPageAddedIsShownAndTheOthersHidden) {
    EXPECT_EQ(tabs.TabCount(), 3);
    EXPECT_EQ(tabs.CurrentTab(), 1);
    EXPECT_EQ(VisiblePages(), std::vector<int>{1});
}

TEST_F(TabSetTest, ShowNextAndPreviousWrapAroundAndTellEveryChange) {
    QSignalSpy shown(&tabs, &TabSet::TabShown);
    ASSERT_TRUE(tabs.ShowTab(3));
    EXPECT_EQ(VisiblePages(), std::vector<int>{3});
    tabs.NextTab(); // past the last: the first
    EXPECT_EQ(VisiblePages(), std::vector<int>{1});
    tabs.PreviousTab(); // before the first: the last
    tabs.PreviousTab();
    ASSERT_TRUE(tabs.ShowTab(2)); // the shown page again still tells
    EXPECT_EQ(tabs.CurrentTab(), 2);
    EXPECT_EQ(VisiblePages(), std::vector<int>{2});

    std::vector<int> told;
    for (const QList<QVariant>& call : shown)
        told.push_back(call.at(0).toInt());
    EXPECT_EQ(told, (std::vector<int>{3, 1, 3, 2, 2}));
}

TEST_F(TabSetTest, ANumberThatIsNoPageChangesNothing) {
    ASSERT_TRUE(tabs.ShowTab(2));
    QSignalSpy shown(&tabs, &TabSet::TabShown);
    for (int number : {0, -1, 4, 30}) {
        EXPECT_FALSE(tabs.ShowTab(number)) << number;
        EXPECT_EQ(tabs.CurrentTab(), 2) << number;
        EXPECT_EQ(VisiblePages(), std::vector<int>{2}) << number;
    }
    EXPECT_EQ(shown.count(), 0);
}

TEST(TabSetWithoutPagesTest, MovingDoesNothing) {
    TabSet tabs;
    QSignalSpy shown(&tabs, &TabSet::TabShown);
    tabs.NextTab();
    tabs.PreviousTab();
    EXPECT_FALSE(tabs.ShowTab(1));
    EXPECT_EQ(tabs.CurrentTab(), 0);
    EXPECT_EQ(shown.count(), 0);
}

} // namespace
} // namespace ql
