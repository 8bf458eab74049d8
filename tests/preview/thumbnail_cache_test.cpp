// The thumbnails' disk cache alone (plain threads, so ThreadSanitizer watches it too): the
// oldest files go first, the cap holds across runs, and the loader's threads can share it.

#include "tests/support/test_support.h"

#include "services/thumbnails/thumbnail_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace ql::test {
namespace {

// The files used longest ago go first, whatever run stored or used them.
TEST(ThumbnailCacheTest, TheOldestGoOutFirstToStayWithinTheCap) {
    TempDir folder;
    const std::string bytes(400, 'x');
    {
        ThumbnailCache cache(folder.Path(), 1000);
        ASSERT_TRUE(cache.Store("http://a.example/a", bytes));
        ASSERT_TRUE(cache.Store("http://a.example/b", bytes));
        ASSERT_TRUE(cache.Find("http://a.example/a")); // b is now the oldest
        ASSERT_TRUE(cache.Store("http://a.example/c", bytes));
        EXPECT_FALSE(cache.Find("http://a.example/b"));
        EXPECT_EQ(cache.StoredBytes(), 800);
        // More than the whole cap is not kept, and takes nothing out.
        ASSERT_TRUE(cache.Store("http://a.example/big", std::string(1001, 'y')));
        EXPECT_FALSE(cache.Find("http://a.example/big"));
        EXPECT_EQ(cache.StoredBytes(), 800);
    }
    ThumbnailCache later(folder.Path(), 1000);
    EXPECT_EQ(later.StoredBytes(), 800);
    ASSERT_TRUE(later.Store("http://a.example/d", bytes));
    EXPECT_FALSE(later.Find("http://a.example/a"));
    EXPECT_EQ(later.Find("http://a.example/c"), bytes);
    EXPECT_EQ(later.Find("http://a.example/d"), bytes);
    EXPECT_LE(later.StoredBytes(), 1000);
}

// The cache thread and the fetch threads store and find at once: the count stays true to the
// files and within the cap.
TEST(ThumbnailCacheTest, ThreadsShareTheCacheWithinTheCap) {
    TempDir folder;
    ThumbnailCache cache(folder.Path(), 20 * 1000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&cache, t] {
            for (int k = 0; k < 200; ++k) {
                const std::string url = "http://a.example/" + std::to_string((k * 7 + t) % 60);
                if (k % 3 == 0)
                    (void)cache.Find(url);
                else
                    EXPECT_TRUE(cache.Store(url, std::string(size_t(500 + t * 100), char('a' + t))));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    int64_t onDisk = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        onDisk += int64_t(entry.file_size());
    EXPECT_EQ(cache.StoredBytes(), onDisk);
    EXPECT_LE(onDisk, 20 * 1000);
    EXPECT_GT(onDisk, 0);
}

} // namespace
} // namespace ql::test
