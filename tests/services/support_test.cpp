/*
 * Exercises small helpers for text, numbers and paths, the release of file pages already read, and
 * the running of work in two parts. Most tests are tables of inputs with the exact result
 * expected, edge values included. Two tests change state beyond their own variables, the
 * environment and the cores the thread may use, so the order in which they save, change, read and
 * set back matters. The tests of two parts record from inside the parts which thread ran them, and
 * compare once the call has returned.
 */
#include "tests/support/test_support.h"

#include "services/support/pages_behind.h"
#include "services/support/paths.h"
#include "services/support/text_ops.h"
#include "services/support/two_parts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <new>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

namespace ql {
namespace {

// TrimEx takes blanks and line ends off both ends, while TrimCRLF takes line ends only: "\r\n a
// \r\n\n" keeps its two spaces. Line ends inside the text stay.
TEST(TextOpsTest, TrimsAndLines) {
    EXPECT_EQ(TrimEx("  \t a b \r\n"), "a b");
    EXPECT_EQ(TrimEx("   "), "");
    EXPECT_EQ(TrimCRLF("\r\n a \r\n\n"), " a ");
    EXPECT_EQ(TrimCRLF("<BR>\r\n"), "<BR>");
    std::string text = "\n\r\nmiddle\r\nkept\r\n";
    TrimCRLFInPlace(text);
    EXPECT_EQ(text, "middle\r\nkept");
    EXPECT_EQ(GetLineOnly("first\r\nsecond"), "first");
    EXPECT_EQ(GetLineOnly("first\nsecond"), "first");
    EXPECT_EQ(GetLineOnly("only"), "only");
    EXPECT_EQ(CutRight("abc&", 1), "abc");
    EXPECT_EQ(CutRight("ab\xC3\xA9", 1), "ab") << "a character, not a byte";
    // Asking for more characters than there are empties the text.
    EXPECT_EQ(CutRight("a", 5), "");
}

TEST(TextOpsTest, NumbersAreGroupedByThreesWithTheSeparatorGiven) {
    struct Case {
        int32_t value;
        const char* ungrouped;
        const char* comma;
        const char* narrowSpace; // a separator of more than one byte (U+202F)
    };
    // The minus sign is no digit: -999 gets no separator, while -1000 gets one after the 1.
    // INT32_MIN is here because its positive counterpart does not fit in 32 bits, so plain
    // negation would overflow.
    const Case cases[] = {
        {0, "0", "0", "0"},
        {7, "7", "7", "7"},
        {999, "999", "999", "999"},
        {1000, "1000", "1,000", "1\u202F000"},
        {-999, "-999", "-999", "-999"},
        {-1000, "-1000", "-1,000", "-1\u202F000"},
        {161198, "161198", "161,198", "161\u202F198"},
        {1234567, "1234567", "1,234,567", "1\u202F234\u202F567"},
        {INT32_MAX, "2147483647", "2,147,483,647", "2\u202F147\u202F483\u202F647"},
        {INT32_MIN, "-2147483648", "-2,147,483,648", "-2\u202F147\u202F483\u202F648"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatLong(c.value), c.ungrouped);
        EXPECT_EQ(FormatLong(c.value, ""), c.ungrouped);
        EXPECT_EQ(FormatLong(c.value, ","), c.comma);
        EXPECT_EQ(FormatLong(c.value, "\u202F"), c.narrowSpace);
    }
}

TEST(TextOpsTest, NumbersAndVersions) {
    EXPECT_EQ(FormatVersion(1, 0, 4), "1.0.4");
    // The same 32 bits read as unsigned: -1 becomes 2^32 - 1 and INT32_MIN becomes 2^31.
    EXPECT_EQ(LongToUnsignedLong(-1), 4294967295.0);
    EXPECT_EQ(LongToUnsignedLong(INT32_MIN), 2147483648.0);

    // Blanks around the number and a sign are accepted; a blank between digits, a fraction, an
    // exponent and a value beyond 32 bits are refused.
    const std::pair<const char*, bool> cases[] = {
        {"0", true},  {"26", true},   {" 7 ", true},  {"+3", true},           {"-1", true},   {"", false},
        {"x", false}, {"1.5", false}, {"1e2", false}, {"99999999999", false}, {"2 6", false},
    };
    for (const auto& [text, ok] : cases) {
        int32_t value = -99;
        EXPECT_EQ(ParseInt32(text, value), ok) << "'" << text << "'";
    }
    int32_t value = 0;
    ASSERT_TRUE(ParseInt32(" -17", value));
    EXPECT_EQ(value, -17);
}

// Every escape names one byte, so the shown text can be read back to exactly the name's bytes.
TEST(TextOpsTest, PrintableNameEscapesControlsAndBytesThatAreNotUtf8) {
    // The name with a zero byte is built with its length, 7, since a plain literal would end at
    // the zero. The C1 case is split into two literals because a hex escape takes in every hex
    // digit that follows, so \x9B2 would be read as one escape.
    const std::pair<std::string, std::string> cases[] = {
        {"plain 1.json", "plain 1.json"},
        {"Кот €😀.json", "Кот €😀.json"},                    // valid UTF-8 is kept
        {"\x1B]0;owned\a\x1B[2J", "\\e]0;owned\\a\\e[2J"}, // a terminal's title and clearing
        {std::string("a\0b\t\r\n\x7F", 7), "a\\x00b\\t\\r\\n\\x7F"},
        {"\xC2\x9B"
         "2J",
         "\\xC2\\x9B2J"},                                        // C1 control (CSI) in its UTF-8 form
        {"ab\xE2\x80\xAEnosj.exe", "ab\\xE2\\x80\\xAEnosj.exe"}, // right-to-left override
        {"\xFF\xFE.json", "\\xFF\\xFE.json"},                    // bytes that never start UTF-8
        {"\xC3(", "\\xC3("},                                     // a lead byte without its follower
        {"\xC0\xAF", "\\xC0\\xAF"},                              // an overlong form of /
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                     // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},            // above U+10FFFF
        {"\xE2\x82", "\\xE2\\x82"},                              // cut short at the end
        {"back\\x41", "back\\\\x41"},                            // a backslash is escaped too
    };
    for (const auto& [name, shown] : cases)
        EXPECT_EQ(PrintableName(name), shown) << shown;
}

TEST(PathsTest, JoiningAndSplitting) {
    // Joining leaves exactly one slash between the parts, whether both, one or neither brings it,
    // and adds none after an empty folder.
    EXPECT_EQ(BuildFileName("/a/b", "c.xml"), "/a/b/c.xml");
    EXPECT_EQ(BuildFileName("/a/b/", "/c.xml"), "/a/b/c.xml");
    EXPECT_EQ(BuildFileName("/", "c"), "/c");
    EXPECT_EQ(BuildFileName("", "c"), "c");
    EXPECT_EQ(GetFilePath("/home/u/blog.xml"), "/home/u");
    // A file in the root keeps "/" as its folder, which sets it apart from a bare name, whose
    // folder is empty.
    EXPECT_EQ(GetFilePath("/blog.xml"), "/");
    EXPECT_EQ(GetFilePath("blog.xml"), "");
    EXPECT_EQ(GetFileName("/home/u/blog.backup.xml"), "blog.backup.xml");
    EXPECT_EQ(GetFileExtension("/home/u/blog.backup.XML"), "XML");
    // Only a dot in the last part of the path counts, and not one that begins the name.
    EXPECT_EQ(GetFileExtension("/home/u.d/blog"), "");
    EXPECT_EQ(GetFileExtension("/home/u/.hidden"), "");
}

TEST(PathsTest, DataFolderFollowsXdgAndIsCreated) {
    test::TempDir dir;
    // Copied into a string before setenv, which may invalidate the pointer getenv gave.
    std::string saved = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    EXPECT_EQ(AppDataFolderPath(), dir.Path() + "/Fernhollow/Quiverleaf");
    Status status;
    // The status is assigned inside the check so that the message after it can give the error's
    // text.
    EXPECT_TRUE((status = CreateComplexDirectory(AppDataFolderPath()))) << status.ErrorText();
    EXPECT_TRUE(std::filesystem::is_directory(AppDataFolderPath()));
    EXPECT_TRUE((status = CreateComplexDirectory(AppDataFolderPath()))) << "an existing folder is fine";
    test::WriteFile(dir.File("file"), "x");
    // A regular file cannot hold a folder, so this fails whatever rights the user has.
    EXPECT_FALSE((status = CreateComplexDirectory(dir.File("file/below"))));
    EXPECT_FALSE(status.ErrorText().empty());
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

// The parts of RunInTwo: where each runs, which failure reaches the caller, and what runs when
// the first part fails without a split.
// The pages of a file's mapping that a reading has passed go, and read again they are the file's
// bytes; memory of the process's own is never taken for a file's mapping, which is all that keeps
// it from coming back as zeros.
TEST(PagesBehindTest, AFileMappingsPagesGoAndReadAgainAsTheFile) {
    test::TempDir dir;
    // The pattern has no zero byte, and its period of 23 does not divide a page's size, so a page
    // that came back as zeros or as its neighbour would show.
    std::string bytes(size_t{12} << 20, '\0');
    for (size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<char>('a' + k % 23);
    test::WriteFile(dir.File("text"), bytes);
    const int fd = ::open(dir.File("text").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A mapping outlives its descriptor, so the file can be closed at once.
    void* mapped = ::mmap(nullptr, bytes.size(), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    ASSERT_NE(mapped, MAP_FAILED);
    const auto* text = static_cast<const char*>(mapped);
    // The range starts and ends 100 bytes inside the mapping, so neither end lies on a page
    // boundary.
    EXPECT_TRUE(InFileMapping(text + 100, bytes.size() - 200));
    EXPECT_FALSE(InFileMapping(bytes.data(), bytes.size()));

    PagesBehind behind(text + 100, true);
    // Thirteen calls, from 0 to 12 MB: the first position lies before the start given to the
    // object, the last at the very end of the text.
    for (size_t at = 0; at <= bytes.size(); at += 1 << 20)
        behind.Passed(text + at);
    EXPECT_TRUE(std::string_view(text, bytes.size()) == bytes); // not EXPECT_EQ: 12 MB on failure
    ::munmap(mapped, bytes.size());

    std::string own = bytes;
    PagesBehind never(own.data(), InFileMapping(own.data(), own.size()));
    never.Passed(own.data() + own.size());
    EXPECT_TRUE(own == bytes);
}

TEST(RunInTwoTest, BothPartsRunAndTheFirstFailureInOrderComesBack) {
    struct Case {
        const char* what;
        bool split;
        bool firstFails;
        bool secondFails;
        const char* error; // the failure that comes back ("" for none)
        bool secondRuns;
    };
    // With a split the second part runs even if the first fails, yet the first's error wins. On
    // one thread a failure of the first keeps the second from running.
    const Case cases[] = {
        {"split, both succeed", true, false, false, "", true},
        {"split, both fail", true, true, true, "first", true},
        {"split, second fails", true, false, true, "second", true},
        {"one thread, both succeed", false, false, false, "", true},
        {"one thread, first fails", false, true, false, "first", false},
        {"one thread, second fails", false, false, true, "second", true},
    };
    for (const Case& c : cases) {
        // An id made this way belongs to no thread, so a part that never ran cannot pass for one
        // run by the caller.
        std::thread::id firstThread;
        std::thread::id secondThread;
        bool secondRan = false;
        const Status status = RunInTwo(
            c.split,
            [&] {
                firstThread = std::this_thread::get_id();
                return c.firstFails ? Status(Error{"first"}) : Status();
            },
            [&] {
                secondThread = std::this_thread::get_id();
                secondRan = true;
                return c.secondFails ? Status(Error{"second"}) : Status();
            });
        EXPECT_EQ(status.ErrorText(), c.error) << c.what;
        EXPECT_EQ(secondRan, c.secondRuns) << c.what;
        EXPECT_EQ(firstThread, std::this_thread::get_id()) << c.what;
        // Where the second part did not run, its id is still the empty one, which differs from the
        // first's and would look like a split.
        if (c.secondRuns)
            EXPECT_EQ(secondThread != firstThread, c.split) << c.what;
    }
}

TEST(RunInTwoTest, RunningOutOfMemoryInTheSecondPartIsRaisedToTheCaller) {
    bool firstRan = false;
    // An exception that left a thread's own function would end the process, so it has to be
    // carried over to the caller. The lambda that only throws names its return type, since void
    // would be deduced otherwise.
    EXPECT_THROW((void)RunInTwo(
                     true,
                     [&] {
                         firstRan = true;
                         return Status();
                     },
                     []() -> Status { throw std::bad_alloc(); }),
                 std::bad_alloc);
    EXPECT_TRUE(firstRan);
}

// The cores a process may use count, not the machine's: narrowed to one core, nothing splits.
TEST(RunInTwoTest, SplittingFollowsTheCoresThisProcessMayUse) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(UsableCores(), static_cast<size_t>(CPU_COUNT(&allowed)));
    int core = 0;
    // Takes the lowest core that is allowed, as core 0 may not be among them. The call above
    // succeeded, so there is one to find.
    while (!CPU_ISSET(core, &allowed))
        ++core;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // The answers are only stored while the thread is narrowed and judged after its cores are
    // given back. Both sizes are ten times the threshold, so a refusal can only come from the
    // cores.
    const size_t narrowed = UsableCores();
    const bool splitsPosts = SplitPays(kSplitFromPosts * 10);
    const bool splitsText = SplitPaysForText(kSplitFromBytes * 10);
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(narrowed, 1u);
    EXPECT_FALSE(splitsPosts);
    EXPECT_FALSE(splitsText);
    // With a single core nothing splits at any size, so the thresholds can be tested only from two
    // up. They are inclusive: the exact value splits, one less does not.
    if (UsableCores() >= 2) {
        EXPECT_TRUE(SplitPays(kSplitFromPosts));
        EXPECT_FALSE(SplitPays(kSplitFromPosts - 1));
        EXPECT_TRUE(SplitPaysForText(kSplitFromBytes));
        EXPECT_FALSE(SplitPaysForText(kSplitFromBytes - 1));
    }
}

} // namespace
} // namespace ql
