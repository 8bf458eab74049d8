// A backup that another program cuts or rewrites while it is read: the read fails in our words
// and the program goes on, where a mapped file's lost pages would otherwise end it with SIGBUS.

#include "tests/support/test_support.h"

#include "services/backup/open_backup.h"
#include "services/files/file_mapping.h"
#include "services/xml/xml_backup.h"
#include "services/xml/xml_text.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace ql {
namespace {

using namespace test;

const size_t kPage = static_cast<size_t>(::sysconf(_SC_PAGESIZE));

// A v1 backup of many photo posts, several pages long.
std::string ManyPosts(int count) {
    std::string text = "<tumblr><posts>\n";
    for (int i = 0; i < count; ++i)
        text += "<post id=\"" + std::to_string(i) +
                "\" type=\"photo\"><photo-url max-width=\"1280\">"
                "http://example.com/" +
                std::to_string(i) + ".jpg</photo-url></post>\n";
    return text + "</posts></tumblr>\n";
}

int OpenRead(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

TEST(FileMappingTest, PagesCutFromUnderTheMappingReadAsZerosAndTellTheChange) {
    TempDir dir;
    const std::string path = dir.File("cut.bin");
    WriteFile(path, std::string(3 * kPage, 'x'));
    FileMapping mapping;
    const int fd = OpenRead(path);
    ASSERT_TRUE(mapping.Map(fd, 3 * kPage));
    ::close(fd);
    EXPECT_TRUE(mapping.Unchanged());

    std::filesystem::resize_file(path, 100);
    EXPECT_EQ(mapping.Data()[50], 'x') << "what the file still has is read as before";
    EXPECT_EQ(mapping.Data()[2 * kPage + 7], '\0') << "a lost page reads as zeros";
    EXPECT_EQ(mapping.Data()[kPage], '\0') << "and so does every page after the first one lost";
    const Status unchanged = mapping.Unchanged();
    ASSERT_FALSE(unchanged);
    EXPECT_EQ(unchanged.ErrorText(), "The file changed while it was read.");

    // The slot is free again for the next mapping, which starts out whole.
    mapping.Release();
    WriteFile(path, std::string(kPage, 'y'));
    const int again = OpenRead(path);
    ASSERT_TRUE(mapping.Map(again, kPage));
    ::close(again);
    EXPECT_TRUE(mapping.Unchanged());
}

TEST(FileMappingTest, AFileRewrittenInPlaceOrGrownIsAChangeToo) {
    TempDir dir;
    const std::string path = dir.File("rewritten.bin");
    for (const char* change : {"rewrite", "grow"}) {
        WriteFile(path, std::string(kPage, 'a'));
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() -
                                                   std::chrono::hours(1));
        FileMapping mapping;
        const int fd = OpenRead(path);
        ASSERT_TRUE(mapping.Map(fd, kPage));
        ::close(fd);
        const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        if (std::string(change) == "rewrite")
            ASSERT_EQ(::pwrite(writer, "b", 1, 10), 1);
        else
            ASSERT_EQ(::pwrite(writer, "b", 1, static_cast<off_t>(kPage)), 1);
        ::close(writer);
        EXPECT_FALSE(mapping.Unchanged()) << change;
    }
}

TEST(FileMappingDeathTest, ASigbusOutsideEveryMappingStillEndsTheProgram) {
    TempDir dir;
    const std::string path = dir.File("one.bin");
    WriteFile(path, std::string(kPage, 'x'));
    FileMapping mapping; // the handler is in place
    const int fd = OpenRead(path);
    ASSERT_TRUE(mapping.Map(fd, kPage));
    ::close(fd);
    EXPECT_DEATH(std::raise(SIGBUS), "");
}

TEST(FileMappingTest, ABackupCutAfterItsIndexWasReadFailsWhenItsPostsAreRead) {
    TempDir dir;
    const std::string path = dir.File("backup.xml");
    const std::string text = ManyPosts(2000);
    ASSERT_GT(text.size(), 8 * kPage);
    WriteFile(path, text);
    Result<std::shared_ptr<const XmlPostIndex>> load = OpenXmlBackup(path);
    ASSERT_TRUE(load) << load.ErrorText();
    const XmlPostIndex& index = *load.Value();
    ASSERT_TRUE(index.Unchanged());

    std::filesystem::resize_file(path, 0);
    std::unique_ptr<PostReader> reader = index.NewReader();
    (void)reader->Read(index.PhotoPosts().back()); // a fault or zeros, never a signal
    EXPECT_EQ(index.Unchanged().ErrorText(), "The file changed while it was read.");
}

// A JSON backup's index holds its posts' v1 text, read from the file once: a cut after the index
// was read changes nothing the index gives.
TEST(FileMappingTest, AJsonBackupCutAfterItsIndexWasReadKeepsWhatItRead) {
    TempDir dir;
    const std::string path = dir.File("posts.json");
    std::string text =
        "{\"response\": {\"blog\": {\"name\": \"b\", \"url\": \"https://b.tumblr.com/\"}, \"posts\": [";
    for (int i = 0; i < 2000; ++i)
        text += std::string(i ? "," : "") + "{\"id\": " + std::to_string(i + 1) +
                ", \"type\": \"photo\", \"photos\": [{\"original_size\": {\"url\": "
                "\"https://64.media.tumblr.com/" +
                std::to_string(i) + ".jpg\", \"width\": 1280, \"height\": 960}}]}";
    text += "]}}";
    ASSERT_GT(text.size(), 8 * kPage);
    WriteFile(path, text);
    Result<std::shared_ptr<const PostIndex>> load = OpenBackup(path, nullptr, {});
    ASSERT_TRUE(load) << load.ErrorText();
    const PostIndex& index = *load.Value();
    ASSERT_EQ(index.PhotoPosts().size(), 2000u);

    std::filesystem::resize_file(path, 10);
    std::unique_ptr<PostReader> reader = index.NewReader();
    const Result<XmlNode> post = reader->Read(index.PhotoPosts().back());
    ASSERT_TRUE(post) << post.ErrorText();
    EXPECT_EQ(NodeText(post.Value().SelectSingleNode("photo-url[@max-width='1280']")),
              "https://64.media.tumblr.com/0.jpg"); // the oldest: the lowest id, all at one time
    EXPECT_TRUE(index.Unchanged());
}

} // namespace
} // namespace ql
