#pragma once

// Small helpers shared by the engine, services, settings and batch tests.

#include <generation_settings.h>
#include <messages/messages.h>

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

// Records the messages shown while it lives, instead of printing them.
class MessageCapture {
public:
    MessageCapture() {
        SetMessageHandler([this](const Message& message) {
            messages_.push_back(message);
            return MessageAnswer::Ok;
        });
    }
    ~MessageCapture() { SetMessageHandler({}); }

    const std::vector<Message>& Messages() const { return messages_; }
    std::string Texts() const {
        std::string all;
        for (const Message& message : messages_)
            all += message.text + "\n";
        return all;
    }

private:
    std::vector<Message> messages_;
};

// Sets the generation settings for one test and puts the previous ones back afterwards.
class SettingsScope {
public:
    SettingsScope() : saved_(Settings()) {}
    explicit SettingsScope(int32_t postFormat, int32_t lineBreaks = 0, std::string moreLabel = {}) : SettingsScope() {
        Settings().PostFormat = postFormat;
        Settings().LineBreaks = lineBreaks;
        Settings().DefaultMoreLabel = std::move(moreLabel);
    }
    ~SettingsScope() { Settings() = saved_; }

private:
    GenerationSettings saved_;
};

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

struct PostSpec {
    std::string type = "photo";
    std::string url;
    std::string urlWithSlug;
    std::string caption; // no element when empty
    std::vector<std::string> tags;
    std::vector<Picture> pictures; // one: a plain photo post; more: a photoset
};

inline std::string PostXml(const PostSpec& post) {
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

inline std::string ReadResponseXml(const std::vector<PostSpec>& posts) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tumblr version=\"1.0\"><posts>";
    for (const PostSpec& post : posts)
        xml += PostXml(post);
    return xml + "</posts></tumblr>";
}

// A picture with a 1280-pixel address and one at another width.
inline Picture Pic(const std::string& url1280, const std::string& width = {}, const std::string& urlAtWidth = {}) {
    Picture picture;
    if (!url1280.empty())
        picture.urls.emplace_back("1280", url1280);
    if (!width.empty())
        picture.urls.emplace_back(width, urlAtWidth);
    return picture;
}

// The folder of the test data that ships with the tests.
inline std::string TestDataDir() { return QUIVERLEAF_TEST_DATA; }

} // namespace ql::test
