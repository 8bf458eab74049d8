#include "tests/support/test_support.h"

#include "services/files/folder_file_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ql {
namespace {

using namespace test;

constexpr size_t kSlack = 64;

struct FileCase {
    std::string name;
    bool knownRegular;
    std::optional<std::string> expected; // nullopt: cannot be read
};

std::string Filled(size_t size, char first) {
    std::string text(size, 'x');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>(first + i % 23);
    return text;
}

// A folder with every kind of entry a backup folder may hold, listed twice over so that slots
// are reused by other files (a short file after a long one in the same slot).
std::vector<FileCase> MakeFolder(const TempDir& dir) {
    const std::string small = "{\"id\": 1}";
    WriteFile(dir.File("small.json"), small);
    WriteFile(dir.File("empty.json"), "");
    const std::string slot = Filled(64 * 1024, 'a'); // exactly a ring slot
    const std::string slotAndOne = Filled(64 * 1024 + 1, 'b');
    const std::string large = Filled(300 * 1000, 'c');
    WriteFile(dir.File("slot.json"), slot);
    WriteFile(dir.File("slot1.json"), slotAndOne);
    WriteFile(dir.File("large.json"), large);
    EXPECT_EQ(::symlink("small.json", dir.File("link.json").c_str()), 0);
    EXPECT_EQ(::mkdir(dir.File("folder.json").c_str(), 0700), 0);
    EXPECT_EQ(::mkfifo(dir.File("pipe.json").c_str(), 0600), 0);
    std::vector<FileCase> once = {
        {"large.json", true, large},
        {"small.json", true, small},
        {"empty.json", true, ""},
        {"slot.json", true, slot},
        {"slot1.json", true, slotAndOne},
        {"link.json", true, small},
        {"missing.json", true, std::nullopt},
        {"folder.json", true, std::nullopt},
        // The listing said what it is: not waited for either way.
        {"pipe.json", false, std::nullopt},
        // A pipe swapped in after the listing said "regular file": with no writer it reads as
        // empty, and nothing waits for one.
        {"pipe.json", true, ""},
    };
    std::vector<FileCase> cases;
    for (int round = 0; round < 8; ++round) // more than one batch
        for (const FileCase& file : once)
            cases.push_back(file);
    return cases;
}

// A fresh folder, open for the reader.
class FolderFileReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = ::open(dir_.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder_, 0);
    }
    void TearDown() override {
        if (folder_ >= 0)
            ::close(folder_);
    }

    TempDir dir_;
    int folder_ = -1;
};

// The same, for a reader on io_uring; a build or a kernel without one skips, saying which.
class FolderFileReaderRingTest : public FolderFileReaderTest {
  protected:
    void SetUp() override {
        FolderFileReaderTest::SetUp();
        if (!FolderFileReader::RingBuiltIn())
            GTEST_SKIP() << "built without io_uring (QUIVERLEAF_IO_URING=OFF, or no liburing found): "
                            "the plain read is the only one";
        if (!FolderFileReader(folder_, kSlack).UsesRing())
            GTEST_SKIP() << "this kernel, or this process's limits, offer no io_uring";
    }
};

// Reads the files in batches of kBatch: the same bytes as listed, the same failures, with
// readable room after the bytes.
void ExpectReadsAsListed(FolderFileReader& reader, const std::vector<FileCase>& cases) {
    for (size_t from = 0; from < cases.size(); from += FolderFileReader::kBatch) {
        const size_t count = std::min(FolderFileReader::kBatch, cases.size() - from);
        std::vector<const char*> names;
        bool regular[FolderFileReader::kBatch] = {};
        for (size_t i = 0; i < count; ++i) {
            names.push_back(cases[from + i].name.c_str());
            regular[i] = cases[from + i].knownRegular;
        }
        reader.ReadBatch(names.data(), regular, count);
        for (size_t i = 0; i < count; ++i) {
            const FileCase& file = cases[from + i];
            SCOPED_TRACE(file.name + (file.knownRegular ? " (listed regular)" : ""));
            std::string_view bytes;
            const bool read = reader.Take(i, bytes);
            ASSERT_EQ(read, file.expected.has_value());
            if (!read)
                continue;
            EXPECT_EQ(bytes, *file.expected);
            volatile char past = bytes.data()[bytes.size() + kSlack - 1]; // the room is there
            (void)past;
        }
        std::string_view none;
        EXPECT_FALSE(reader.Take(count, none)) << "past the batch";
    }
}

// A file that changed, or that the folder no longer holds, between two batches is read as it is
// now, though its slot held the longer old bytes.
void ExpectAChangedFileReadAsItIsNow(FolderFileReader& reader, const TempDir& dir) {
    WriteFile(dir.File("post.json"), Filled(5000, 'a'));
    const char* const names[] = {"post.json"};
    const bool regular[] = {true};
    std::string_view bytes;
    reader.ReadBatch(names, regular, 1);
    ASSERT_TRUE(reader.Take(0, bytes));
    EXPECT_EQ(bytes, Filled(5000, 'a'));
    WriteFile(dir.File("post.json"), "{}");
    reader.ReadBatch(names, regular, 1);
    ASSERT_TRUE(reader.Take(0, bytes));
    EXPECT_EQ(bytes, "{}");
    ASSERT_EQ(::unlink(dir.File("post.json").c_str()), 0);
    reader.ReadBatch(names, regular, 1);
    EXPECT_FALSE(reader.Take(0, bytes));
}

// The plain read, which every build has and every other way falls back on.
TEST_F(FolderFileReaderTest, ThePlainReadReadsEveryKindOfEntry) {
    const std::vector<FileCase> cases = MakeFolder(dir_);
    FolderFileReader reader(folder_, kSlack, FolderFileReader::Way::Plain);
    EXPECT_FALSE(reader.UsesRing());
    ExpectReadsAsListed(reader, cases);
}

TEST_F(FolderFileReaderTest, ThePlainReadReadsAChangedFileAsItIsNow) {
    FolderFileReader reader(folder_, kSlack, FolderFileReader::Way::Plain);
    ExpectAChangedFileReadAsItIsNow(reader, dir_);
}

// The ring reads what the plain read does, and keeps going through every batch: nothing in a
// backup folder makes it give up.
TEST_F(FolderFileReaderRingTest, TheRingReadsWhatThePlainReadDoes) {
    const std::vector<FileCase> cases = MakeFolder(dir_);
    FolderFileReader reader(folder_, kSlack, FolderFileReader::Way::Fastest);
    ASSERT_TRUE(reader.UsesRing());
    ExpectReadsAsListed(reader, cases);
    EXPECT_TRUE(reader.UsesRing()) << "the ring gave up on a batch";
}

TEST_F(FolderFileReaderRingTest, ASlotReusedForAChangedFileHoldsOnlyTheNewBytes) {
    FolderFileReader reader(folder_, kSlack, FolderFileReader::Way::Fastest);
    ASSERT_TRUE(reader.UsesRing());
    ExpectAChangedFileReadAsItIsNow(reader, dir_);
    EXPECT_TRUE(reader.UsesRing()) << "the ring gave up on a batch";
}

} // namespace
} // namespace ql
