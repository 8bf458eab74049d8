#pragma once

// What the whole-blog fetch's tests share: blogs made of real posts behind the fake Tumblr,
// requests aimed at it, a clock that waits at once, and the generations a backup gives.

#include "tests/support/fake_tumblr_api.h"
#include "tests/support/test_support.h"

#include "engine/generate_post.h"
#include "services/blogs/blog_fetch.h"

#include <pugixml.hpp>
#include <simdjson.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace ql::test {

inline std::string RealFile(const std::string& name) {
    return std::string(QUIVERLEAF_TEST_DATA) + "/real/" + name;
}
inline std::string V2File(const std::string& name) {
    return std::string(QUIVERLEAF_TEST_DATA) + "/v2/" + name;
}

// The photo posts of the real API v1 backups, and those of the real API v2 samples.
inline std::vector<FakePost> RealV1PhotoPosts() {
    std::vector<FakePost> photos;
    for (const char* name : {"blog-a-mixed.xml", "blog-c-mixed.xml", "blog-d-photos.xml", "blog-e-mixed.xml"})
        for (FakePost& post : ReadV1Sample(RealFile(name)).posts)
            if (post.type == "photo")
                photos.push_back(std::move(post));
    return photos;
}

inline std::vector<FakePost> RealV2PhotoPosts() {
    std::vector<FakePost> photos;
    for (const char* name :
         {"peacecorps-2016-response.json", "staff-2012-response.json", "npf-post-engineering.json"})
        for (FakePost& post : ReadV2Sample(V2File(name)).posts)
            if (post.type == "photo")
                photos.push_back(std::move(post));
    return photos;
}

// count posts made of the samples in turn, newest first: ids down from firstId, a minute apart
// from firstTime back, `share` posts at a time sharing one second.
inline std::vector<FakePost> MadeOf(const std::vector<FakePost>& samples, size_t count, uint64_t firstId,
                                    int64_t firstTime, size_t share = 1) {
    std::vector<FakePost> posts;
    for (size_t k = 0; k < count; ++k)
        posts.push_back(Redated(samples[k % samples.size()], firstId - k,
                                firstTime - static_cast<int64_t>(k / share) * 60));
    return posts;
}

// A request for the fake's blog: API v1 at its port, API v2 at its address with its key; the
// backup and the work folder in dir.
inline BlogFetchRequest RequestFor(BlogApi api, const FakeTumblrApi& fake, const TempDir& dir) {
    BlogFetchRequest request;
    request.api = api;
    request.proxy.mode = ProxyConfig::Mode::None;
    request.timeoutMs = 20000;
    request.workFolder = dir.File("work");
    if (api == BlogApi::V1) {
        request.host = "127.0.0.1";
        request.v1Port = fake.Port();
        request.output = dir.File("posts.xml");
    } else {
        request.host = fake.Host();
        request.apiKey = fake.Key();
        request.v2Address = fake.V2Address();
        request.output = dir.File("posts.json");
    }
    return request;
}

// A clock whose waits end at once, each recorded (in seconds); the time now is fixed.
struct InstantClock {
    std::vector<int64_t> waited;
    BlogFetchClock Clock() {
        BlogFetchClock clock;
        clock.wait = [this](std::chrono::milliseconds time, const std::atomic<bool>& cancel) {
            waited.push_back(std::chrono::duration_cast<std::chrono::seconds>(time).count());
            return !cancel.load();
        };
        clock.now = [] { return int64_t{1700000000}; };
        return clock;
    }
    int64_t Total() const {
        int64_t total = 0;
        for (const int64_t seconds : waited)
            total += seconds;
        return total;
    }
};

// Fetches with no progress to follow and a clock that waits at once.
inline Result<BlogFetchReport> Fetch(const BlogFetchRequest& request) {
    const std::atomic<bool> cancel{false};
    InstantClock clock;
    return FetchBlog(request, cancel, {}, clock.Clock());
}

// What every method generates from a backup (HTML markup), or why it generates nothing.
inline std::vector<std::string> Generated(const std::string& file, bool textPostPictures = false) {
    std::vector<std::string> posts;
    for (int32_t method = 0; method < 27; ++method) {
        GenerationRequest request = Request(method, file, "", SettingsFor(1));
        request.textPostPictures = textPostPictures;
        const GenerationResult result = GeneratePost(request);
        posts.push_back(result ? result.Value().text : "no post: " + result.ErrorText());
    }
    return posts;
}

// The ids of a backup's posts in the order the file lists them, duplicates included.
inline std::vector<uint64_t> PostIds(const std::string& file, BlogApi api) {
    std::vector<uint64_t> ids;
    if (api == BlogApi::V1) {
        pugi::xml_document document;
        document.load_file(file.c_str());
        for (const pugi::xml_node post : document.child("tumblr").child("posts").children("post"))
            ids.push_back(post.attribute("id").as_ullong());
        return ids;
    }
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    simdjson::dom::array posts;
    if (parser.load(file).get(root) != simdjson::SUCCESS ||
        root["response"]["posts"].get(posts) != simdjson::SUCCESS)
        return ids;
    for (simdjson::dom::element post : posts) {
        std::string_view id;
        uint64_t number = 0;
        if (post["id_string"].get(id) == simdjson::SUCCESS)
            ids.push_back(std::stoull(std::string(id)));
        else if (post["id"].get(number) == simdjson::SUCCESS)
            ids.push_back(number);
    }
    return ids;
}

inline std::vector<uint64_t> IdsOf(const std::vector<FakePost>& posts) {
    std::vector<uint64_t> ids;
    for (const FakePost& post : posts)
        ids.push_back(post.id);
    return ids;
}

} // namespace ql::test
