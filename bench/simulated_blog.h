#pragma once

#include "tests/support/fake_tumblr_api.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qlbench {

// The photo posts of one synthetic blog in both APIs' words: the bench's post writer's photo
// posts (seed), each with its <post> element and its API v2 object.
struct BlogSamples {
    std::string tumblelog;
    std::string blog; // the v2 response's blog object
    std::vector<ql::test::FakePost> photos;
};
// Empty photos, and a line on standard error, when they can't be made (no temporary folder).
BlogSamples MakeBlogSamples(uint64_t seed);

// count photo posts made of the samples in turn, newest first: ids down from newestId, a minute
// apart from newestTime back, so that no two share a second.
std::vector<ql::test::FakePost> SimulatedPosts(const BlogSamples& samples, size_t count, uint64_t newestId,
                                               int64_t newestTime);

} // namespace qlbench
