/*
 * Makes photo posts that carry both their v1 XML and their v2 JSON by writing a whole blog to disk
 * and reading it back. The seed drives the XML backup, WriteV2 turns that file into JSON, and the
 * two readings are joined by post id. SimulatedPosts then repeats the joined samples to the length
 * asked for.
 */
#include "bench/simulated_blog.h"

#include "bench/post_writer.h"
#include "bench/rng.h"
#include "bench/text_pool.h"
#include "bench/v2_out.h"
#include "bench/xml_out.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace qlbench {
namespace {

// Posts of the writer's blog the samples come from: about 650 photo posts of every shape.
constexpr size_t kWrittenPosts = 1000;

bool WriteXmlBackup(const std::string& path, uint64_t seed) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool ok = true;
    {
        Rng rng(seed);
        XmlOut out(file);
        std::string blogName;
        // The name is drawn before the writer starts, so a draw added or moved here changes the
        // posts a seed gives.
        AppendUserName(rng, blogName);
        out.Raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tumblr version=\"1.0\">");
        out.Raw("<tumblelog")
            .Attribute("name", blogName)
            .Attribute("title", "Photos of " + blogName)
            .Raw("/>");
        out.Raw("<posts start=\"0\" total=\"").Number(kWrittenPosts).Raw("\">");
        PostWriter writer(rng, out, blogName);
        for (size_t k = 0; k < kWrittenPosts; ++k)
            writer.WritePost();
        out.Raw("</posts></tumblr>\n");
        ok = out.Flush();
    }
    // fclose comes first in the expression so that it runs even after a failed flush; its own
    // result counts too, as buffered bytes may only be written here.
    return std::fclose(file) == 0 && ok;
}

} // namespace

BlogSamples MakeBlogSamples(uint64_t seed) {
    BlogSamples samples;
    std::string folder = (std::filesystem::temp_directory_path() / "quiverleaf-blog-XXXXXX").string();
    // mkdtemp replaces the X's in place, so folder must be a writable string.
    if (::mkdtemp(folder.data()) == nullptr) {
        std::fprintf(stderr, "Can't make a temporary folder for the blog's posts.\n");
        return samples;
    }
    const std::string xml = folder + "/posts.xml";
    const std::string json = folder + "/posts.json";
    if (WriteXmlBackup(xml, seed) && WriteV2(xml, json, false)) {
        ql::test::V1Sample v1 = ql::test::ReadV1Sample(xml);
        ql::test::V2Sample v2 = ql::test::ReadV2Sample(json);
        std::map<uint64_t, std::string> objects;
        for (ql::test::FakePost& post : v2.posts)
            objects[post.id] = std::move(post.v2);
        samples.tumblelog = std::move(v1.tumblelog);
        samples.blog = std::move(v2.blog);
        for (ql::test::FakePost& post : v1.posts) {
            const auto object = objects.find(post.id);
            if (post.type != "photo" || object == objects.end())
                continue;
            post.v2 = std::move(object->second);
            samples.photos.push_back(std::move(post));
        }
    }
    if (samples.photos.empty())
        std::fprintf(stderr, "Can't make the blog's posts in %s.\n", folder.c_str());
    std::error_code ignored;
    // The samples are in memory by now, so a failed removal is ignored instead of thrown.
    std::filesystem::remove_all(folder, ignored);
    return samples;
}

// With 3 samples and a count of 5 the samples go 0, 1, 2, 0, 1, and the last post gets newestId -
// 4 and newestTime - 240. A count above zero needs at least one sample, and newestId must be at
// least count - 1 or the ids wrap around.
std::vector<ql::test::FakePost> SimulatedPosts(const BlogSamples& samples, size_t count, uint64_t newestId,
                                               int64_t newestTime) {
    std::vector<ql::test::FakePost> posts;
    posts.reserve(count);
    for (size_t k = 0; k < count; ++k)
        posts.push_back(ql::test::Redated(samples.photos[k % samples.photos.size()], newestId - k,
                                          newestTime - static_cast<int64_t>(k) * 60));
    return posts;
}

} // namespace qlbench
