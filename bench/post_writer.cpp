/*
 * Writes one random post per call as XML: it steps the id and time, draws a kind, then sends the
 * open tag, that kind's elements, the tags and the closing tag to the output in order. The choices
 * all draw from the generator the caller passed in, so adding, dropping or reordering a draw
 * changes the rest of the output for the same seed. Id, time, URL style and picture key live in
 * members that the helpers read, so they must be set before the text built from them is written.
 */
#include "bench/post_writer.h"

#include "bench/text_pool.h"

#include <ctime>

namespace qlbench {
namespace {

constexpr uint32_t kWidths[] = {1280, 500, 400, 250, 100, 75};
constexpr char kAlphaNumeric[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr char kHex[] = "0123456789abcdef";

// Appends without clearing out, one draw per character. alphabetSize leaves out the string's
// terminating NUL: 62 and 16 for the two alphabets above.
void AppendRandom(Rng& rng, std::string& out, const char* alphabet, uint32_t alphabetSize, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i)
        out += alphabet[rng.Below(alphabetSize)];
}

// "2012-03-04 12:34:56 GMT" and the blog's local "Sun, 04 Mar 2012 07:34:56" (US/Eastern, no DST).
std::string FormatTime(int64_t unixTime, const char* format) {
    std::time_t t = static_cast<std::time_t>(unixTime);
    std::tm parts{};
    gmtime_r(&t, &parts);
    // strftime leaves the buffer undefined when the text doesn't fit; the longer of the two
    // formats used here needs 25 characters and the NUL.
    char text[64];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

} // namespace

// blogUrl_ is built from the member, since the parameter has been moved from by then; this relies
// on blogName_ being declared before blogUrl_.
PostWriter::PostWriter(Rng& rng, XmlOut& out, std::string blogName)
    : rng_(rng), out_(out), blogName_(std::move(blogName)), blogUrl_("http://" + blogName_ + ".tumblr.com"),
      postId_(40000000000ull), timestamp_(1420070400) {}

std::string PostWriter::Sentence(uint32_t minWords, uint32_t maxWords) {
    std::string text;
    AppendSentence(rng_, text, minWords, maxWords);
    return text;
}

// The limits are running totals, so a kind's share is its limit less the one before: a roll of 90
// is past 88 but under 92, which gives Video 4 in 100.
PostWriter::Kind PostWriter::PickKind() {
    uint32_t roll = rng_.Below(100);
    if (roll < 65)
        return Kind::Photo;
    if (roll < 75)
        return Kind::Regular;
    if (roll < 82)
        return Kind::Link;
    if (roll < 88)
        return Kind::Quote;
    if (roll < 92)
        return Kind::Video;
    if (roll < 95)
        return Kind::Audio;
    if (roll < 98)
        return Kind::Conversation;
    return Kind::Answer;
}

void PostWriter::WritePost() {
    // Newest first: ids and times fall as the file goes on.
    postId_ -= rng_.Between(1000, 2000000);
    timestamp_ -= rng_.Between(60, 30000);
    Kind kind = PickKind();
    if (kind == Kind::Photo)
        WritePhotoPost();
    else
        WriteOtherPost(kind);
}

// A width of 0 leaves out both size attributes. A post without a slug, about one in five, still
// gets the slug attribute, empty, and its url-with-slug is the plain URL.
void PostWriter::WriteOpenTag(const char* type, uint32_t width, uint32_t height) {
    std::string id = std::to_string(postId_);
    std::string url = blogUrl_ + "/post/" + id;
    std::string slug;
    if (rng_.PerMille(800))
        AppendSlug(rng_, slug);
    std::string reblogKey;
    AppendRandom(rng_, reblogKey, kAlphaNumeric, 62, 8);
    out_.Raw("<post").Attribute("id", id).Attribute("url", url);
    out_.Attribute("url-with-slug", slug.empty() ? url : url + "/" + slug).Attribute("type", type);
    out_.Attribute("date-gmt", FormatTime(timestamp_, "%Y-%m-%d %H:%M:%S GMT"));
    // FormatTime works in UTC, so the five hours come off the time itself, which also moves the
    // date back for posts before 05:00 GMT.
    out_.Attribute("date", FormatTime(timestamp_ - 5 * 3600, "%a, %d %b %Y %H:%M:%S"));
    out_.Attribute("unix-timestamp", std::to_string(timestamp_)).Attribute("format", "html");
    out_.Attribute("reblog-key", reblogKey).Attribute("slug", slug);
    if (width > 0)
        out_.Attribute("width", std::to_string(width)).Attribute("height", std::to_string(height));
    out_.Raw(">");
}

void PostWriter::WriteTags() {
    uint32_t count = rng_.Below(7); // 0-6
    // The search word takes the place of one tag in about 4% of posts.
    uint32_t plantAt = count;
    // plantAt starts equal to count, an index the loop never reaches, so by default nothing is
    // planted. A post that drew no tags gets one here, to give the word a place.
    if (rng_.PerMille(40)) {
        count = count == 0 ? 1 : count;
        plantAt = rng_.Below(count);
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (i == plantAt)
            out_.Element("tag", rng_.PerMille(500) ? "autumn" : "Autumn leaves");
        else
            out_.Element("tag", RandomTag(rng_));
    }
}

// Offset 2 at width 500 ends in the picture key and "o2_500.jpg". The sizes of one picture share
// key and offset, but the host number and the hash folder are drawn anew for each URL. Width 1280
// is always a .jpg and, by the short circuit, takes no draw for it.
std::string PostWriter::MediaUrl(uint32_t offset, uint32_t width) {
    std::string url = "http://";
    url += std::to_string(rng_.Between(24, 31));
    url += ".media.tumblr.com/";
    if (newUrlStyle_) {
        AppendRandom(rng_, url, kHex, 16, 32);
        url += '/';
    }
    url += "tumblr_";
    url += pictureKey_;
    url += 'o';
    url += std::to_string(offset);
    url += '_';
    url += std::to_string(width);
    url += width == 1280 || rng_.PerMille(900) ? ".jpg" : ".png";
    return url;
}

// At most one size is left out: 2 drops the 400 entry, while 6 matches no index and keeps them
// all.
void PostWriter::WritePictureUrls(uint32_t offset) {
    // Now and then a size is missing, as it is for small originals or older posts.
    uint32_t missing = rng_.PerMille(40) ? rng_.Below(6) : 6;
    for (uint32_t i = 0; i < 6; ++i) {
        if (i == missing)
            continue;
        out_.Raw("<photo-url max-width=\"").Number(kWidths[i]).Raw("\">");
        out_.Escaped(MediaUrl(offset, kWidths[i])).Raw("</photo-url>");
    }
}

void PostWriter::WritePhotoPost() {
    newUrlStyle_ = rng_.PerMille(250); // later posts have a hash folder in their picture URLs
    bool photoset = rng_.Below(3) == 0;
    uint32_t pictures = 1;
    if (photoset) {
        // 2-10, small sets far more common than large ones (percent for 2, 3, ... 10; mean 3.6).
        static constexpr uint32_t kSetSizePercent[] = {40, 22, 14, 8, 6, 4, 3, 2, 1};
        // Takes each share off the roll until the rest falls within one: 70 less 40 is 30, less 22
        // is 8, which is under 14, so 4 pictures. The shares add up to 100, so the loop always
        // breaks before running out.
        uint32_t roll = rng_.Below(100);
        pictures = 2;
        for (uint32_t share : kSetSizePercent) {
            if (roll < share)
                break;
            roll -= share;
            ++pictures;
        }
    }
    // Cleared because AppendRandom appends. A whole photoset shares this key; its pictures differ
    // by offset.
    pictureKey_.clear();
    AppendRandom(rng_, pictureKey_, kAlphaNumeric, 62, 19);
    uint32_t height = rng_.Between(600, 1900);
    WriteOpenTag("photo", 1280, height);
    if (rng_.PerMille(800)) {
        std::string caption;
        AppendCaption(rng_, caption);
        out_.Element("photo-caption", caption);
    }
    if (rng_.PerMille(250)) {
        std::string link = "http://";
        AppendUserName(rng_, link);
        link += ".com/gallery/";
        link += std::to_string(rng_.Below(100000));
        out_.Element("photo-link-url", link);
    }
    // A photoset's first picture is written twice, here and as k = 1 in the set, with separate
    // draws.
    WritePictureUrls(1);
    if (photoset) {
        out_.Raw("<photoset>");
        for (uint32_t k = 1; k <= pictures; ++k) {
            std::string caption = rng_.PerMille(100) ? Sentence(2, 6) : std::string();
            std::string offset = "o"; // built in two steps: GCC 12 warns falsely on "o" + std::string
            offset += std::to_string(k);
            out_.Raw("<photo").Attribute("offset", offset).Attribute("caption", caption);
            out_.Attribute("width", "1280")
                .Attribute("height", std::to_string(rng_.Between(600, 1900)))
                .Raw(">");
            WritePictureUrls(k);
            out_.Raw("</photo>");
        }
        out_.Raw("</photoset>");
    }
    WriteTags();
    out_.Raw("</post>");
}

// Each case writes its open tag and elements, then breaks to the shared tags and closing tag
// below. Photo has no case and would fall to default as an answer, so WritePost sends it
// elsewhere.
void PostWriter::WriteOtherPost(Kind kind) {
    switch (kind) {
    case Kind::Regular: {
        WriteOpenTag("regular", 0, 0);
        if (rng_.PerMille(700))
            out_.Element("regular-title", Sentence(2, 6));
        std::string body;
        AppendCaption(rng_, body);
        out_.Element("regular-body", body);
        break;
    }
    case Kind::Link: {
        WriteOpenTag("link", 0, 0);
        out_.Element("link-text", Sentence(2, 5));
        std::string url = "http://";
        AppendUserName(rng_, url);
        url += ".com/";
        AppendSlug(rng_, url);
        out_.Element("link-url", url);
        if (rng_.PerMille(600))
            out_.Element("link-description", "<p>" + Sentence(4, 14) + "</p>");
        break;
    }
    case Kind::Quote:
        WriteOpenTag("quote", 0, 0);
        out_.Element("quote-text", Sentence(6, 20));
        out_.Element("quote-source", Sentence(1, 4));
        break;
    case Kind::Video: {
        WriteOpenTag("video", 0, 0);
        out_.Element("video-caption", "<p>" + Sentence(3, 10) + "</p>");
        // Drawn once and kept, so that source and player name the same video.
        std::string key;
        AppendRandom(rng_, key, kAlphaNumeric, 62, 11);
        out_.Element("video-source", "https://www.youtube.com/watch?v=" + key);
        out_.Element("video-player",
                     "<iframe width=\"400\" height=\"225\" src=\"https://www.youtube.com/embed/" + key +
                         "?feature=oembed\" frameborder=\"0\" allowfullscreen></iframe>");
        break;
    }
    case Kind::Audio: {
        WriteOpenTag("audio", 0, 0);
        out_.Element("audio-caption", "<p>" + Sentence(3, 10) + "</p>");
        out_.Element("audio-player", "<embed type=\"application/x-shockwave-flash\" src=\"" + blogUrl_ +
                                         "/swf/audio_player.swf?audio_file=" + std::to_string(postId_) +
                                         "\" height=\"27\" width=\"207\"></embed>");
        out_.Element("audio-plays", std::to_string(rng_.Below(5000)));
        break;
    }
    case Kind::Conversation: {
        WriteOpenTag("conversation", 0, 0);
        if (rng_.PerMille(500))
            out_.Element("conversation-title", Sentence(2, 5));
        uint32_t lines = rng_.Between(2, 6);
        std::string text;
        std::string body;
        for (uint32_t i = 0; i < lines; ++i) {
            const char* name = (i % 2) ? "B" : "A";
            std::string line = Sentence(2, 10);
            // The same line goes into both forms, plain text and markup. Line breaks stand only
            // between lines: three lines give A, B, A with two breaks.
            text += std::string(name) + ": " + line + (i + 1 < lines ? "\r\n" : "");
            body += std::string("<line name=\"") + name + "\" label=\"" + name + ":\">";
            body += line; // words and punctuation only: nothing to escape
            body += "</line>";
        }
        out_.Element("conversation-text", text);
        // body already holds its own line elements, so it goes out raw.
        out_.Raw("<conversation>").Raw(body).Raw("</conversation>");
        break;
    }
    case Kind::Answer:
    default:
        WriteOpenTag("answer", 0, 0);
        out_.Element("question", Sentence(4, 12));
        out_.Element("answer", "<p>" + Sentence(5, 20) + "</p>");
        break;
    }
    WriteTags();
    out_.Raw("</post>");
}

} // namespace qlbench
