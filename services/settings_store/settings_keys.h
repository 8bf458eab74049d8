#pragma once

#include <cstdint>

namespace ql {

// Every value the program keeps in the settings store, in one table: its section, its key and
// the value a missing key stands for. Plain C++, so any floor may name a setting.

// One stored number or text.
template <typename T> struct Setting {
    const char* section;
    const char* key;
    T defaultValue;
};
using NumberSetting = Setting<int32_t>;
using TextSetting = Setting<const char*>;

// The sections of the store.
inline constexpr const char* kMainSection = "";
inline constexpr const char* kQueryParametersSection = "Query Parameters";
inline constexpr const char* kOfnPathsSection = "OFN Paths";

namespace settings_keys {

// The generation settings (settings/settings.cpp reads and writes them, with their ranges).
inline constexpr NumberSetting kSearchWhere{kMainSection, "Search Where", 2};
inline constexpr NumberSetting kPostFormat{kMainSection, "Post Format", 0};
inline constexpr NumberSetting kLineBreaks{kMainSection, "Line Breaks", 0};
inline constexpr NumberSetting kLinkToPostFormat{kMainSection, "Link To Post Format", 0};
inline constexpr NumberSetting kCopyPostAs{kMainSection, "Copy Post As", 0};
inline constexpr TextSetting kDefaultMoreLabel{kMainSection, "Default MORE Label", ""};
// Where a method names its 1280-pixel picture: 0 that size, 1 the widest the post lists.
inline constexpr NumberSetting kPictureSize{kMainSection, "Picture Size", 0};
// The user's own template file, used when "Post Format" is 5.
inline constexpr TextSetting kPostTemplate{kMainSection, "Post Template", ""};
// Parts that fit a forum: 0 none, 1 at most "Split Post Limit" pictures a part, 2 at most that
// many characters a part.
inline constexpr NumberSetting kSplitPost{kMainSection, "Split Post", 0};
inline constexpr NumberSetting kSplitPostLimit{kMainSection, "Split Post Limit", 10000};
// The window's preview beside the post: 1 shown, 0 hidden; its thumbnails' disk cache in MB.
inline constexpr NumberSetting kShowPreview{kMainSection, "Show Preview", 1};
inline constexpr NumberSetting kThumbnailCacheMB{kMainSection, "Thumbnail Cache Size", 200};

// The window: the chosen method, the page shown, and the four query fields.
inline constexpr NumberSetting kGenerationMethod{kMainSection, "Generation Method", 0};
inline constexpr NumberSetting kCurrentTab{kMainSection, "Current Tab", 1};
// The saved backup chosen last (a file or a folder), current again at the next start.
inline constexpr TextSetting kCurrentXmlFile{kMainSection, "Current XML File", ""};
inline constexpr TextSetting kHostName{kQueryParametersSection, "Host Name", ""};
inline constexpr TextSetting kTagName{kQueryParametersSection, "Tag Name", ""};
inline constexpr TextSetting kStartFrom{kQueryParametersSection, "Start From", ""};
inline constexpr TextSetting kNumRead{kQueryParametersSection, "Num Read", ""};
// The API of Whole blog: 0 API v1, 1 API v2.
inline constexpr NumberSetting kBlogApi{kQueryParametersSection, "Blog API", 0};
// Tools > Include pictures of text posts: 1 checked, 0 not.
inline constexpr NumberSetting kTextPostPictures{kMainSection, "Include Pictures Of Text Posts", 0};
// Tools > Show progress while fetching: 1 checked (a fetch shows the progress display with the
// bytes received and Cancel), 0 not (the window is only busy while it fetches).
inline constexpr NumberSetting kFetchProgress{kMainSection, "Show Fetch Progress", 0};
// Where whole-blog fetches through Tumblr API v2 send their calls: an http or https address of a
// host, with a port at most (for tests and mirrors). Read through ReadV2Address
// (services/settings_store/v2_address.h), which gives the default for a value it cannot use.
inline constexpr TextSetting kApiV2Address{kMainSection, "API v2 Address", "https://api.tumblr.com"};

// The folder of the last XML file opened or saved: every XML file dialog opens in it.
inline constexpr TextSetting kLastOpenXmlDirectory{kOfnPathsSection, "Last open XML directory", ""};

// A proxy configuration, in the section of its name (given where they are used, so no section
// here): "Mode" (0 system, 1 none, 2 manual), "Kind" (0 HTTP, 1 SOCKS5), "Host", "Port",
// "User". A number's default -1 marks it missing.
inline constexpr NumberSetting kProxyMode{nullptr, "Mode", -1};
inline constexpr NumberSetting kProxyKind{nullptr, "Kind", -1};
inline constexpr TextSetting kProxyHost{nullptr, "Host", ""};
inline constexpr NumberSetting kProxyPort{nullptr, "Port", -1};
inline constexpr TextSetting kProxyUser{nullptr, "User", ""};

} // namespace settings_keys
} // namespace ql
