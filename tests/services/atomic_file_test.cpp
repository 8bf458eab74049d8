#include "tests/support/test_support.h"

#include "services/files/atomic_file.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ql {
namespace {

using namespace test;

size_t EntriesIn(const std::string& folder) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

TEST(AtomicFileTest, WritesExactBytesAndReplaces) {
    TempDir dir;
    std::string path = dir.File("out.txt");
    Status status;
    const std::string text("\xD0\x9A\xD0\xBE\xD1\x82\r\nline\0two", 16); // UTF-8, no byte-order mark
    ASSERT_TRUE((status = WriteTextFile(path, text))) << status.ErrorText();
    EXPECT_EQ(ReadFile(path), text);
    ASSERT_TRUE((status = WriteTextFile(path, "short")));
    EXPECT_EQ(ReadFile(path), "short");
    ASSERT_TRUE((status = WriteTextFile(path, "")));
    EXPECT_EQ(ReadFile(path), "");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u) << "no temporary file is left behind";
}

TEST(AtomicFileTest, FailuresLeaveTheOldFileAndNoLeftovers) {
    TempDir dir;
    std::string path = dir.File("out.txt");
    WriteFile(path, "precious");
    {
        AtomicFile file(path);
        Status status;
        ASSERT_TRUE((status = file.Open()));
        ASSERT_TRUE(file.Write("half", 4));
        // abandoned without Commit, as when a write fails halfway
    }
    EXPECT_EQ(ReadFile(path), "precious");
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);

    Status status;
    EXPECT_FALSE((status = WriteTextFile(dir.File("missing/out.txt"), "x")));
    EXPECT_NE(status.ErrorText().find("missing/out.txt"), std::string::npos) << status.ErrorText();

    std::filesystem::create_directory(dir.File("folder"));
    EXPECT_FALSE((status = WriteTextFile(dir.File("folder"), "x"))) << "a folder is not replaced by a file";
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder")));
    EXPECT_EQ(EntriesIn(dir.Path()), 2u);
}

TEST(AtomicFileTest, KeepsPermissionsAndWritesThroughLinks) {
    TempDir dir;
    std::string path = dir.File("out.txt");
    WriteFile(path, "old");
    chmod(path.c_str(), 0640);
    Status status;
    ASSERT_TRUE((status = WriteTextFile(path, "new")));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    std::string link = dir.File("link.txt");
    std::filesystem::create_symlink(path, link);
    ASSERT_TRUE((status = WriteTextFile(link, "through the link")));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(path), "through the link");
}

// Whether a hidden temporary file of an atomic write stands in folder.
bool HasTemporaryFile(const std::string& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".out.txt.", 0) == 0)
            return true;
    return false;
}

// A child process that opens an atomic write of folder/out.txt and waits there, with the given
// signal ignored first (SIG_DFL: left alone).
pid_t ChildHoldingATemporaryFile(const std::string& folder, int ignoredSignal) {
    const pid_t child = fork();
    if (child == 0) {
        if (ignoredSignal != 0)
            std::signal(ignoredSignal, SIG_IGN);
        AtomicFile file(folder + "/out.txt");
        Status status;
        if (!(status = file.Open()) || !file.Write("half", 4))
            _exit(3);
        // Waits for the signal in sigsuspend rather than pause: ThreadSanitizer delivers a
        // signal's handler only inside a call it watches, and it does not watch pause.
        sigset_t none;
        sigemptyset(&none);
        for (;;)
            sigsuspend(&none);
    }
    return child;
}

// Waits until the child's temporary file appears (or the child ended early).
bool TemporaryFileAppears(const std::string& folder, pid_t child) {
    for (;;) {
        if (HasTemporaryFile(folder))
            return true;
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return false;
        sched_yield();
    }
}

TEST(AtomicFileTest, ASignalThatEndsTheProcessRemovesTheTemporaryFile) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir dir;
        WriteFile(dir.File("out.txt"), "previous");
        const pid_t child = ChildHoldingATemporaryFile(dir.Path(), 0);
        ASSERT_TRUE(TemporaryFileAppears(dir.Path(), child)) << strsignal(signal);
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << "the usual status of " << strsignal(signal);
        EXPECT_FALSE(HasTemporaryFile(dir.Path())) << strsignal(signal);
        EXPECT_EQ(ReadFile(dir.File("out.txt")), "previous");
    }
}

TEST(AtomicFileTest, ASignalTheProcessIgnoresIsLeftIgnored) {
    TempDir dir;
    const pid_t child = ChildHoldingATemporaryFile(dir.Path(), SIGHUP); // as under nohup
    ASSERT_TRUE(TemporaryFileAppears(dir.Path(), child));
    kill(child, SIGHUP);
    kill(child, SIGTERM); // an ignored signal is dropped as it is sent: only this one counts
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "SIGHUP did not end it";
    EXPECT_FALSE(HasTemporaryFile(dir.Path()));
}

} // namespace
} // namespace ql
