// The fetch's compact id set and the newest-first order it puts the kept records in on disk.

#include "services/blogs/post_id_set.h"
#include "services/blogs/post_order.h"
#include "services/blogs/work_folder.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <tuple>
#include <unordered_set>
#include <vector>

namespace ql::test {
namespace {

using blogs::KeptPost;

// Enough ids for several chunks of the sorted array and many merges of the table into it, in
// the orders a fetch meets: newest first, oldest first, and at random with repeats.
TEST(PostIdSetTest, AnswersAsAHashSetDoesInEveryOrder) {
    constexpr uint64_t kCount = 200000;
    struct Order {
        const char* name;
        std::vector<uint64_t> ids;
    };
    std::vector<Order> orders{{"newest first", {}}, {"oldest first", {}}, {"at random", {}}};
    std::mt19937_64 random(7);
    for (uint64_t k = 0; k < kCount; ++k) {
        orders[0].ids.push_back(900000000 - 3 * k);
        orders[1].ids.push_back(1000 + 3 * k);
        orders[2].ids.push_back(random() % (kCount * 4));
    }
    for (Order& order : orders) {
        std::vector<uint64_t>& ids = order.ids;
        ids.insert(ids.begin() + static_cast<ptrdiff_t>(ids.size() / 2), {0, UINT64_MAX, 0, ids.front()});
        ids.push_back(UINT64_MAX);
    }
    for (const auto& [name, ids] : orders) {
        SCOPED_TRACE(name);
        blogs::PostIdSet set;
        std::unordered_set<uint64_t> reference;
        size_t wrong = 0;
        for (const uint64_t id : ids) {
            if (set.Contains(id) != reference.contains(id))
                ++wrong;
            if (set.Insert(id) != reference.insert(id).second)
                ++wrong;
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(set.Size(), reference.size());
        for (const uint64_t id : ids)
            wrong += set.Contains(id) ? 0 : 1;
        // Neighbours of the ids held, most of which it does not hold.
        for (const uint64_t id : ids)
            for (const uint64_t near : {id - 1, id + 1})
                wrong += set.Contains(near) == reference.contains(near) ? 0 : 1;
        EXPECT_EQ(wrong, 0u);
        set.Clear();
        EXPECT_EQ(set.Size(), 0u);
        EXPECT_FALSE(set.Contains(ids.front()));
    }
}

// Records in a work folder, read back newest first by time then id through runs of a few
// records each, against an in-memory sort: in order (one run), at random with shared seconds,
// oldest first, and two streams each in order (as photo then text posts come); the posts of an
// update's backup are left out.
TEST(NewestFirstTest, MergesSortedRunsFromDiskIntoTheBackupsOrder) {
    struct Case {
        const char* name;
        size_t runRecords;
        bool skipSome;
    };
    std::mt19937_64 random(11);
    for (const Case& c :
         {Case{"newest first", 7, false}, Case{"at random", 5, true}, Case{"oldest first", 1, false},
          Case{"two streams", 16, false}, Case{"at random, one run", 1000, true}}) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        std::vector<std::pair<uint64_t, int64_t>> posts; // id and time, in the order they came
        for (uint64_t k = 0; k < 300; ++k) {
            if (name == "newest first")
                posts.emplace_back(5000 - k, 1700000000 - static_cast<int64_t>(k / 3));
            else if (name == "oldest first")
                posts.emplace_back(1000 + k, 1600000000 + static_cast<int64_t>(k));
            else if (name == "two streams")
                posts.emplace_back(k < 200 ? 5000 - 2 * k : 5001 - 2 * (k - 200),
                                   1700000000 - static_cast<int64_t>(k < 200 ? k : (k - 200) * 2));
            else
                posts.emplace_back(100000 + k * 7 % 300, 1650000000 + static_cast<int64_t>(random() % 40));
        }
        TempDir dir;
        blogs::WorkFolder work(dir.File("work"));
        ASSERT_TRUE(work.Open("a request", {}));
        std::vector<KeptPost> expected;
        blogs::PostIdSet skip;
        uint64_t at = 0;
        for (const auto& [id, time] : posts) {
            const std::string text = "post " + std::to_string(id);
            KeptPost post{id, time, 0, 0, true};
            ASSERT_TRUE(work.Append(text, post));
            post.begin = at;
            post.end = at + text.size();
            at = post.end + 1;
            if (c.skipSome && id % 4 == 0)
                skip.Insert(id);
            else
                expected.push_back(post);
        }
        ASSERT_TRUE(work.Commit({}));
        const auto key = [](const KeptPost& post) { return std::tuple(post.timestamp, post.id); };
        std::sort(expected.begin(), expected.end(),
                  [&key](const KeptPost& a, const KeptPost& b) { return key(a) > key(b); });

        const std::atomic<bool> cancel{false};
        blogs::NewestFirst order(work, c.skipSome ? &skip : nullptr, cancel, c.runRecords);
        ASSERT_TRUE(order.Open());
        std::vector<KeptPost> got;
        for (KeptPost post;;) {
            const Result<bool> next = order.Next(post);
            ASSERT_TRUE(next) << next.ErrorText();
            if (!next.Value())
                break;
            got.push_back(post);
        }
        ASSERT_EQ(got.size(), expected.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(std::tuple(got[k].id, got[k].timestamp, got[k].begin, got[k].end),
                      std::tuple(expected[k].id, expected[k].timestamp, expected[k].begin, expected[k].end))
                << "at " << k;
        }

        const std::atomic<bool> cancelled{true};
        blogs::NewestFirst stopped(work, nullptr, cancelled, c.runRecords);
        EXPECT_TRUE(stopped.Open().Cancelled());
    }
}

} // namespace
} // namespace ql::test
