#pragma once

// Small helpers shared by the engine, services, settings and batch tests.

#include "engine/generation_request.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace ql::test {

// A fresh folder below the system's temporary folder, removed with its contents at the end.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quiverleaf-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Generation settings for a test: the post format, line breaks and MORE label that matter to
// it; the rest at their initial values (SearchWhere 0: captions).
inline GenerationSettings SettingsFor(int32_t postFormat, int32_t lineBreaks = 0,
                                      std::string moreLabel = {}) {
    GenerationSettings settings;
    settings.PostFormat = postFormat;
    settings.LineBreaks = lineBreaks;
    settings.DefaultMoreLabel = std::move(moreLabel);
    return settings;
}

// A request for method over file.
inline GenerationRequest Request(int32_t method, const std::string& file, const std::string& search,
                                 const GenerationSettings& settings) {
    GenerationRequest request;
    request.methodIndex = method;
    request.xmlFileName = file;
    request.searchFor = search;
    request.settings = settings;
    return request;
}

// The texts of a result's messages, each followed by a line feed.
inline std::string MessageTexts(const GenerationResult& result) {
    std::string all;
    for (const Message& message : MessagesToShow(result))
        all += message.text + "\n";
    return all;
}

// Builds read-response XML from posts, so a test states only what matters to it.
struct Picture {
    std::vector<std::pair<std::string, std::string>> urls; // width text, address
};

inline std::string PhotoUrlsXml(const Picture& picture) {
    std::string xml;
    for (const auto& [width, url] : picture.urls)
        xml += "<photo-url max-width=\"" + width + "\">" + url + "</photo-url>";
    return xml;
}

struct TestPost {
    std::string type = "photo";
    std::string url;
    std::string urlWithSlug;
    std::string caption; // no element when empty
    std::vector<std::string> tags;
    std::vector<Picture> pictures; // one: a plain photo post; more: a photoset
};

inline std::string PostXml(const TestPost& post) {
    std::string xml = "<post type=\"" + post.type + "\"";
    if (!post.url.empty())
        xml += " url=\"" + post.url + "\"";
    if (!post.urlWithSlug.empty())
        xml += " url-with-slug=\"" + post.urlWithSlug + "\"";
    xml += ">";
    if (!post.caption.empty())
        xml += "<photo-caption>" + post.caption + "</photo-caption>";
    if (post.pictures.size() == 1) {
        xml += PhotoUrlsXml(post.pictures[0]);
    } else if (post.pictures.size() > 1) {
        xml += PhotoUrlsXml(post.pictures[0]); // the post repeats its first picture, as the API does
        xml += "<photoset>";
        for (const Picture& picture : post.pictures)
            xml += "<photo offset=\"o\" caption=\"\">" + PhotoUrlsXml(picture) + "</photo>";
        xml += "</photoset>";
    }
    for (const std::string& tag : post.tags)
        xml += "<tag>" + tag + "</tag>";
    return xml + "</post>";
}

inline std::string ReadResponseXml(const std::vector<TestPost>& posts) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tumblr version=\"1.0\"><posts>";
    for (const TestPost& post : posts)
        xml += PostXml(post);
    return xml + "</posts></tumblr>";
}

// A picture with a 1280-pixel address and one at another width.
inline Picture Pic(const std::string& url1280, const std::string& width = {},
                   const std::string& urlAtWidth = {}) {
    Picture picture;
    if (!url1280.empty())
        picture.urls.emplace_back("1280", url1280);
    if (!width.empty())
        picture.urls.emplace_back(width, urlAtWidth);
    return picture;
}

// The folder of the test data that ships with the tests.
inline std::string TestDataDir() {
    return QUIVERLEAF_TEST_DATA;
}

} // namespace ql::test
