/*
 * Checks a list of remembered texts, first in memory and then through its file. Adding an entry
 * puts it in front, and the tests read the whole list back to see order, repeats and limit
 * together. For the file, a list is opened with a name and a folder before it is saved or loaded,
 * and a second list object reads what the first one wrote.
 */
#include "tests/support/test_support.h"

#include "services/histories/history_list.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

using namespace test;

TEST(HistoryListTest, NewestFirstEachTextOnceAndAtMostTheLimit) {
    HistoryList history;
    for (const char* text : {"alpha", "beta", "", "alpha", "gamma"})
        history.AddEntry(text);
    EXPECT_EQ(history.Entries(), (std::vector<std::string>{"gamma", "alpha", "beta"}))
        << "a repeated text moves up; an empty one is not recorded";
    // A history keeps the 30 newest texts: a pop-up list longer than that is hard to read.
    for (int i = 0; i < 35; ++i)
        history.AddEntry("entry " + std::to_string(i));
    // The 35 new texts push out gamma, alpha and beta as well as entries 0 to 4, which leaves
    // entry 34 down to entry 5.
    ASSERT_EQ(history.Entries().size(), 30u);
    EXPECT_EQ(history.Entries().front(), "entry 34");
    EXPECT_EQ(history.Entries().back(), "entry 5") << "the oldest entries go first";
}

TEST(HistoryListTest, EntriesSurviveASaveAndALoadWhateverTheyHold) {
    TempDir dir;
    // The file holds one entry per line, so a text with its own line break or a backslash at its
    // end comes back whole only if saving marks these and loading undoes the marks.
    const std::vector<std::string> texts = {"plain",       "  blanks kept  ", "кот и ёж",
                                            "back\\slash", "two\r\nlines",    "trailing backslash\\"};
    HistoryList saved;
    saved.Open("Search For History.DAT", dir.Path());
    for (const std::string& text : texts)
        saved.AddEntry(text);
    Status status;
    ASSERT_TRUE((status = saved.SaveEntries())) << status.ErrorText();
    EXPECT_EQ(saved.FilePath(), dir.File("Search For History.DAT"));

    HistoryList loaded;
    loaded.Open("Search For History.DAT", dir.Path());
    ASSERT_TRUE((status = loaded.LoadEntries())) << status.ErrorText();
    // Compared with the saved list rather than with texts, because the list runs newest first, the
    // reverse of the order of adding.
    EXPECT_EQ(loaded.Entries(), saved.Entries());
}

TEST(HistoryListTest, MissingFileIsEmptyAndAHandEditedFileFollowsTheRules) {
    TempDir dir;
    HistoryList history;
    history.Open("Tag Name History.DAT", dir.Path());
    Status status;
    ASSERT_TRUE((status = history.LoadEntries())) << status.ErrorText();
    EXPECT_TRUE(history.Entries().empty());

    // Mixed line endings, a blank line and a repeat: the first "newest" keeps its place, since the
    // file already runs from newest to oldest.
    WriteFile(dir.File("Tag Name History.DAT"), "newest\r\n\r\nolder\nnewest\n");
    ASSERT_TRUE((status = history.LoadEntries())) << status.ErrorText();
    EXPECT_EQ(history.Entries(), (std::vector<std::string>{"newest", "older"}));
}

TEST(HistoryListTest, AFailedSaveIsReported) {
    TempDir dir;
    HistoryList history;
    history.Open("History.DAT", dir.Path() + "/no/such/folder");
    history.AddEntry("x");
    Status status;
    EXPECT_FALSE((status = history.SaveEntries()));
    EXPECT_NE(status.ErrorText().find("no/such/folder"), std::string::npos) << status.ErrorText();
}

} // namespace
} // namespace ql
