#include "tests/support/test_support.h"

#include "services/histories/history_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// What stands where a history file belongs decides whether it is read: only a regular file of
// at most 1 MiB. A FIFO would keep the load waiting for a writer, a device would be read for as
// long as it gives bytes (/dev/zero: without end), a huge file would cost its size; each is one
// error and an empty history, and the save writes nothing into it or over it.
TEST(HistoryListTest, OnlyARegularFileOfSaneSizeIsReadAndAnythingElseIsLeftAlone) {
    constexpr size_t kLimit = 1024 * 1024;
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* says; // in the load's error, after the path
    };
    const Case cases[] = {
        {"a file over the limit",
         [&](const std::string& path) { WriteFile(path, "big\n" + std::string(kLimit, 'x')); },
         " is larger than 1 MiB"},
        {"a link to a device",
         [](const std::string& path) { std::filesystem::create_symlink("/dev/null", path); },
         " is a device, not a file"},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         " is a FIFO, not a file"},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); },
         " is a folder, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("Tag Name History.DAT");
        c.make(path);
        const auto before = std::filesystem::symlink_status(path);
        const uintmax_t sizeBefore =
            std::filesystem::is_regular_file(before) ? std::filesystem::file_size(path) : 0;

        HistoryList history;
        history.Open("Tag Name History.DAT", dir.Path());
        Status status = history.LoadEntries();
        EXPECT_FALSE(status);
        EXPECT_EQ(status.ErrorText().rfind(path + c.says, 0), 0u) << status.ErrorText();
        EXPECT_TRUE(history.Entries().empty());

        history.AddEntry("typed this run");
        status = history.SaveEntries();
        EXPECT_FALSE(status);
        EXPECT_EQ(status.ErrorText().rfind(path + c.says, 0), 0u) << status.ErrorText();
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), before.type()) << "nothing replaced it";
        if (std::filesystem::is_regular_file(before))
            EXPECT_EQ(std::filesystem::file_size(path), sizeBefore);
    }

    // At the limit a file is still a history.
    TempDir dir;
    WriteFile(dir.File("History.DAT"), "kept\n" + std::string(kLimit - 5, '\n'));
    HistoryList history;
    history.Open("History.DAT", dir.Path());
    Status status;
    ASSERT_TRUE((status = history.LoadEntries())) << status.ErrorText();
    EXPECT_EQ(history.Entries(), (std::vector<std::string>{"kept"}));
}

TEST(HistoryListTest, AFifoMadeAfterTheLoadIsNotWrittenInto) {
    TempDir dir;
    const std::string path = dir.File("Search For History.DAT");
    HistoryList history;
    history.Open("Search For History.DAT", dir.Path());
    Status status;
    ASSERT_TRUE((status = history.LoadEntries())) << status.ErrorText();
    history.AddEntry("cats");

    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // A reader is there, so a write into the FIFO would not block but arrive here.
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    status = history.SaveEntries();
    EXPECT_FALSE(status);
    EXPECT_EQ(status.ErrorText(), path + " is a FIFO, not a file, so the history is not written there.");
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing was written into the FIFO";
    ::close(reader);
    EXPECT_TRUE(std::filesystem::is_fifo(path));
}

} // namespace
} // namespace ql
