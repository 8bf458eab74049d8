#include "services/json/v2_post.h"

#include "services/json/json_chars.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ql {
namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::object;

// The widths a v1 post gives its picture at, as the engine asks for them.
constexpr std::array<int64_t, 4> kWidths = {1280, 500, 250, 75};
constexpr std::array<std::string_view, 4> kOpenTags = {
    "<photo-url max-width=\"1280\">", "<photo-url max-width=\"500\">", "<photo-url max-width=\"250\">",
    "<photo-url max-width=\"75\">"};

std::string_view StringAt(object value, std::string_view key) {
    std::string_view text;
    if (value[key].get(text) != simdjson::SUCCESS)
        return {};
    return text;
}

bool Has(object value, std::string_view key) {
    return value[key].error() == simdjson::SUCCESS;
}

// The id as decimal digits, from id_string or id; "" when there is none. A number is read as
// an integer, never through a floating-point value.
std::string IdOf(object post) {
    std::string_view idString = StringAt(post, "id_string");
    if (AllDigits(idString))
        return std::string(idString);
    element id;
    if (post["id"].get(id) != simdjson::SUCCESS)
        return {};
    uint64_t unsignedId = 0;
    int64_t signedId = 0;
    std::string_view text;
    if (id.is_uint64() && id.get(unsignedId) == simdjson::SUCCESS)
        return std::to_string(unsignedId);
    if (id.is_int64() && id.get(signedId) == simdjson::SUCCESS && signedId >= 0)
        return std::to_string(signedId);
    if (id.get(text) == simdjson::SUCCESS && AllDigits(text))
        return std::string(text);
    return {};
}

// A number field as a whole number (a time in seconds); 0, and present false, when the field is
// missing or not a number. Numbers beyond 64 bits are held at the largest value.
int64_t IntegerAt(object value, std::string_view key, bool* present = nullptr) {
    if (present)
        *present = false;
    element number;
    if (value[key].get(number) != simdjson::SUCCESS)
        return 0;
    int64_t whole = 0;
    uint64_t big = 0;
    double real = 0;
    int64_t result = 0;
    if (number.get(whole) == simdjson::SUCCESS)
        result = whole;
    else if (number.get(big) == simdjson::SUCCESS)
        result = INT64_MAX;
    else if (number.get(real) == simdjson::SUCCESS)
        result = static_cast<int64_t>(std::clamp(real, -9.2e18, 9.2e18));
    else
        return 0;
    if (present)
        *present = true;
    return result;
}

// One size of a picture as the API lists it.
struct Candidate {
    std::string_view url;
    int64_t width = 0; // 0: no usable width
};
using Picture = std::vector<Candidate>;

// The pictures of one post. A thread reads post after post: the lists keep their room from one
// post to the next instead of being made and freed for each.
class PictureList {
  public:
    void Clear() { count_ = 0; }
    // A new, empty picture at the end.
    Picture& Add() {
        if (count_ == items_.size())
            items_.emplace_back();
        if (count_ == altTexts_.size())
            altTexts_.emplace_back();
        altTexts_[count_] = {};
        Picture& picture = items_[count_++];
        picture.clear();
        return picture;
    }
    // Drops the last picture when it came out empty.
    void KeepIfAny() {
        if (count_ > 0 && items_[count_ - 1].empty())
            --count_;
    }
    // The alt text of the last picture added ("" unless set).
    void SetAltText(std::string_view text) { altTexts_[count_ - 1] = text; }
    std::string_view AltText(size_t i) const { return altTexts_[i]; }
    bool Empty() const { return count_ == 0; }
    size_t Size() const { return count_; }
    const Picture& operator[](size_t i) const { return items_[i]; }

  private:
    std::vector<Picture> items_;
    std::vector<std::string_view> altTexts_; // views into the post's parsed tree
    size_t count_ = 0;
};

// One size entry: its address and, when it has a positive number, its width.
bool ReadSize(element entry, Candidate& candidate) {
    object size;
    if (entry.get(size) != simdjson::SUCCESS)
        return false;
    candidate.url = StringAt(size, "url");
    if (candidate.url.empty())
        return false;
    candidate.width = 0;
    element width;
    int64_t whole = 0;
    double real = 0;
    if (size["width"].get(width) == simdjson::SUCCESS) {
        if (width.get(whole) == simdjson::SUCCESS && whole > 0)
            candidate.width = whole;
        else if (width.get(real) == simdjson::SUCCESS && real >= 1 && real < 1e9)
            candidate.width = static_cast<int64_t>(real);
    }
    return true;
}

void AddCandidates(element sizes, Picture& picture) {
    array list;
    if (sizes.get(list) != simdjson::SUCCESS)
        return;
    for (element entry : list) {
        Candidate candidate;
        if (ReadSize(entry, candidate))
            picture.push_back(candidate);
    }
}

// The address of a picture for a maximum width: the widest size within it, else the narrowest;
// with no usable width at all, the first address.
std::string_view AddressFor(const Picture& picture, int64_t maxWidth) {
    const Candidate* within = nullptr;
    const Candidate* narrowest = nullptr;
    for (const Candidate& candidate : picture) {
        if (candidate.width <= 0)
            continue;
        if (candidate.width <= maxWidth && (!within || candidate.width > within->width))
            within = &candidate;
        if (!narrowest || candidate.width < narrowest->width)
            narrowest = &candidate;
    }
    if (within)
        return within->url;
    if (narrowest)
        return narrowest->url;
    return picture.front().url;
}

// The NPF blocks of one content list, in order: pictures and caption paragraphs.
// caption is null when only whether the post has a picture is asked (whether it is a photo
// post): the blocks are then read up to the first picture.
void ReadBlocks(element content, PictureList& pictures, std::string* caption) {
    array blocks;
    if (content.get(blocks) != simdjson::SUCCESS)
        return;
    for (element entry : blocks) {
        if (!caption && !pictures.Empty())
            return;
        object block;
        if (entry.get(block) != simdjson::SUCCESS)
            continue;
        std::string_view type = StringAt(block, "type");
        if (type == "image") {
            Picture& picture = pictures.Add();
            element media;
            if (block["media"].get(media) == simdjson::SUCCESS)
                AddCandidates(media, picture);
            pictures.SetAltText(StringAt(block, "alt_text"));
            pictures.KeepIfAny();
        } else if (type == "text" && caption) {
            std::string& text = *caption;
            if (!text.empty())
                text += '\n';
            text += "<p>";
            for (char c : StringAt(block, "text")) {
                switch (c) {
                case '&':
                    text += "&amp;";
                    break;
                case '<':
                    text += "&lt;";
                    break;
                case '>':
                    text += "&gt;";
                    break;
                case '"':
                    text += "&quot;";
                    break;
                default:
                    text += c;
                }
            }
            text += "</p>";
        }
    }
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
    if (text.size() < end.size())
        return false;
    text = text.substr(text.size() - end.size());
    return std::equal(text.begin(), text.end(), end.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + 32) : a) == b;
    });
}

// Whether an address is on a host of Tumblr's picture servers (*.media.tumblr.com).
bool IsMediaAddress(std::string_view url) {
    size_t scheme = url.find("://");
    size_t start = scheme == std::string_view::npos ? (url.substr(0, 2) == "//" ? 2 : std::string_view::npos)
                                                    : scheme + 3;
    if (start == std::string_view::npos)
        return false;
    std::string_view host = url.substr(start, url.find_first_of("/?#:", start) - start);
    return EndsWithIgnoringCase(host, ".media.tumblr.com");
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// The src of every <img> of an HTML text whose picture is on Tumblr's picture servers, in order.
std::vector<std::string> InlinePictures(std::string_view html) {
    std::vector<std::string> sources;
    for (size_t at = 0; (at = html.find('<', at)) != std::string_view::npos; ++at) {
        if (html.size() - at < 5 || Lower(html[at + 1]) != 'i' || Lower(html[at + 2]) != 'm' ||
            Lower(html[at + 3]) != 'g')
            continue;
        const char after = html[at + 4];
        if (after != ' ' && after != '\t' && after != '\n' && after != '\r' && after != '/')
            continue;
        const size_t close = html.find('>', at);
        std::string_view tag = html.substr(at, close == std::string_view::npos ? html.npos : close - at);
        for (size_t k = 4; k + 4 < tag.size(); ++k) {
            const char before = tag[k - 1];
            if ((before != ' ' && before != '\t' && before != '\n' && before != '\r') ||
                Lower(tag[k]) != 's' || Lower(tag[k + 1]) != 'r' || Lower(tag[k + 2]) != 'c')
                continue;
            size_t v = k + 3;
            while (v < tag.size() && (tag[v] == ' ' || tag[v] == '\t' || tag[v] == '\n' || tag[v] == '\r'))
                ++v;
            if (v >= tag.size() || tag[v] != '=')
                continue;
            ++v;
            while (v < tag.size() && (tag[v] == ' ' || tag[v] == '\t' || tag[v] == '\n' || tag[v] == '\r'))
                ++v;
            if (v >= tag.size())
                break;
            size_t end = 0;
            if (tag[v] == '"' || tag[v] == '\'') {
                end = tag.find(tag[v], v + 1);
                ++v;
            } else {
                end = tag.find_first_of(" \t\r\n", v);
            }
            std::string source(tag.substr(v, end == std::string_view::npos ? tag.npos : end - v));
            for (size_t amp; (amp = source.find("&amp;")) != std::string::npos;)
                source.erase(amp + 1, 4);
            if (IsMediaAddress(source))
                sources.push_back(std::move(source));
            break;
        }
    }
    return sources;
}

std::string_view ReadAs(std::string_view type) {
    if (type == "text" || type == "regular")
        return "regular";
    if (type == "chat" || type == "conversation")
        return "conversation";
    if (type == "note")
        return "answer";
    return type;
}

// Whether the post, of that type, is an NPF one.
bool IsNpf(object post, std::string_view type) {
    if (type == "blocks")
        return true;
    array content;
    if (post["content"].get(content) != simdjson::SUCCESS)
        return false;
    for (std::string_view legacy :
         {"photos", "caption", "body", "text", "question", "dialogue", "player", "description", "url"})
        if (Has(post, legacy))
            return false;
    return true;
}

// url and url-with-slug: parts of post_url where the post has one; else made in built.
void PostAddresses(object post, const std::string& id, const V2PostContext& context, std::string_view& url,
                   std::string_view& withSlug, std::string& built) {
    std::string_view postUrl = StringAt(post, "post_url");
    if (!postUrl.empty()) {
        withSlug = postUrl;
        url = postUrl;
        const size_t scheme = postUrl.find("://");
        size_t path = postUrl.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
        if (path == std::string_view::npos)
            return;
        const size_t pathEnd = std::min(postUrl.find_first_of("?#", path), postUrl.size());
        for (size_t segment = path + 1; segment <= pathEnd;) {
            size_t next = std::min(postUrl.find('/', segment), pathEnd);
            if (postUrl.substr(segment, next - segment) == id) {
                url = postUrl.substr(0, next);
                return;
            }
            segment = next + 1;
        }
        return;
    }
    std::string base;
    object blog;
    if (post["blog"].get(blog) == simdjson::SUCCESS)
        base = std::string(StringAt(blog, "url"));
    if (base.empty())
        base = std::string(context.blogUrl);
    if (base.empty()) {
        std::string_view name = StringAt(post, "blog_name");
        if (name.empty())
            name = context.blogName;
        if (!name.empty())
            base = "https://" + std::string(name) + ".tumblr.com/";
    }
    if (base.empty())
        return;
    if (base.back() == '/')
        base.pop_back();
    built = base + "/post/" + id;
    const size_t urlSize = built.size();
    std::string_view slug = StringAt(post, "slug");
    if (!slug.empty())
        built += "/" + std::string(slug);
    url = std::string_view(built).substr(0, urlSize);
    withSlug = built;
}

void AppendAttribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    AppendXmlEscaped(out, value, true);
    out += '"';
}

// The widest size of a picture, the first of equal ones; null when no size has a width.
const Candidate* Widest(const Picture& picture) {
    const Candidate* widest = nullptr;
    for (const Candidate& candidate : picture)
        if (candidate.width > 0 && (!widest || candidate.width > widest->width))
            widest = &candidate;
    return widest;
}

// The picture at the four widths a v1 post gives; then, where the picture is wider than the
// widest of them, that size with its own width (what picture_size::Largest takes; queries for
// the four widths never select it), and its alt text. So the four widths, and every generation
// from them, are what v1 would give.
void AppendPictureUrls(std::string& out, const Picture& picture, std::string_view altText) {
    for (size_t k = 0; k < kWidths.size(); ++k) {
        out += kOpenTags[k];
        AppendXmlEscaped(out, AddressFor(picture, kWidths[k]), false);
        out += "</photo-url>";
    }
    const Candidate* widest = Widest(picture);
    if (widest && widest->width > kWidths.front()) {
        out += "<photo-url max-width=\"";
        out += std::to_string(widest->width);
        out += "\">";
        AppendXmlEscaped(out, widest->url, false);
        out += "</photo-url>";
    }
    if (!altText.empty()) {
        out += "<photo-alt-text>";
        AppendXmlEscaped(out, altText, false);
        out += "</photo-alt-text>";
    }
}

} // namespace

namespace {

// The bytes that need more than copying in XML text (in an attribute, when attribute).
constexpr std::array<bool, 256> MakeSpecials(bool attribute) {
    std::array<bool, 256> special{};
    for (int c = 0; c < 0x20; ++c)
        special[static_cast<size_t>(c)] = true;
    special['&'] = special['<'] = special['>'] = special[0xEF] = true;
    special['"'] = attribute;
    return special;
}
constexpr std::array<bool, 256> kTextSpecial = MakeSpecials(false);
constexpr std::array<bool, 256> kAttributeSpecial = MakeSpecials(true);

// How many of the bytes from at on (of size) are plain, counted 16 at a time where the processor
// allows: the count stops at the block that holds the first byte needing care, or at the last
// whole block (the rest is counted one by one by the caller).
size_t PlainBytes16(const char* at, size_t size, bool attribute) {
    size_t plain = 0;
#if defined(__SSE2__)
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    const __m128i quote = attribute ? _mm_set1_epi8('"') : _mm_set1_epi8('&');
    while (size - plain >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + plain));
        const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(bytes, lastControl), lastControl);
        const __m128i markup = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('&')),
                         _mm_cmpeq_epi8(bytes, _mm_set1_epi8('<'))),
            _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('>')), _mm_cmpeq_epi8(bytes, quote)));
        const __m128i ef = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xEF)));
        const int stops = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(control, markup), ef));
        if (stops != 0)
            return plain + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(stops)));
        plain += 16;
    }
#else
    (void)at;
    (void)size;
    (void)attribute;
#endif
    return plain;
}

} // namespace

void AppendXmlEscaped(std::string& out, std::string_view text, bool attribute) {
    const size_t size = text.size();
    const std::array<bool, 256>& special = attribute ? kAttributeSpecial : kTextSpecial;
    for (size_t i = 0; i < size; ++i) {
        // The plain bytes up to the next one that needs care, in one piece.
        size_t plain = i + PlainBytes16(text.data() + i, size - i, attribute);
        while (plain < size && !special[static_cast<unsigned char>(text[plain])])
            ++plain;
        if (plain > i) {
            out.append(text.data() + i, plain - i);
            i = plain;
            if (i >= size)
                break;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '&':
            out += "&amp;";
            continue;
        case '<':
            out += "&lt;";
            continue;
        case '>':
            out += "&gt;";
            continue;
        case '"':
            if (attribute) {
                out += "&quot;";
                continue;
            }
            break;
        case '\t':
        case '\n':
        case '\r':
            if (attribute) { // kept as they are, not read back as blanks
                out += "&#";
                out += std::to_string(c);
                out += ';';
                continue;
            }
            break;
        case 0xEF: // U+FFFE and U+FFFF are not XML characters
            if (i + 2 < size && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
                i += 2;
                continue;
            }
            break;
        default:
            if (c < 0x20)
                continue;
        }
        out += static_cast<char>(c);
    }
}

bool ReadV2Post(element value, const V2PostContext& context, V2Post& post, std::string* xml) {
    // Nothing of the post read before may stay: a value that is no post has no unusable id.
    post = V2Post{};
    object fields;
    if (value.get(fields) != simdjson::SUCCESS || !Has(fields, "id"))
        return false;
    if (!Has(fields, "type") && !Has(fields, "post_url") && !Has(fields, "content"))
        return false;
    post.id = IdOf(fields);
    if (post.id.empty()) {
        element id;
        if (fields["id"].get(id) == simdjson::SUCCESS)
            post.unusableId = simdjson::minify(id);
        return false;
    }
    post.timestamp = IntegerAt(fields, "timestamp");
    post.likedTimestamp = IntegerAt(fields, "liked_timestamp", &post.liked);

    std::string_view type = StringAt(fields, "type");
    std::string caption;          // an NPF post's caption, made of its text blocks
    std::string_view captionText; // the caption written out (in the post's own text where it can be)
    thread_local PictureList pictures;
    pictures.Clear();
    std::string_view readAs;
    std::vector<std::string> inlineSources; // the addresses the pictures of a text post point into
    if (IsNpf(fields, type)) {
        array trail;
        if (fields["trail"].get(trail) == simdjson::SUCCESS) {
            for (element item : trail) {
                object entry;
                element content;
                if (item.get(entry) == simdjson::SUCCESS &&
                    entry["content"].get(content) == simdjson::SUCCESS)
                    ReadBlocks(content, pictures, xml ? &caption : nullptr);
            }
        }
        element content;
        if (fields["content"].get(content) == simdjson::SUCCESS)
            ReadBlocks(content, pictures, xml ? &caption : nullptr);
        captionText = caption;
        std::string_view original = StringAt(fields, "original_type");
        if (original.empty() && type != "blocks")
            original = type;
        readAs = !pictures.Empty()                         ? "photo"
                 : original.empty() || original == "photo" ? "regular"
                                                           : ReadAs(original);
    } else if (type == "photo") {
        array photos;
        if (fields["photos"].get(photos) == simdjson::SUCCESS) {
            for (element item : photos) {
                if (!xml && !pictures.Empty())
                    break; // one picture makes a photo post
                object photo;
                if (item.get(photo) != simdjson::SUCCESS)
                    continue;
                Picture& picture = pictures.Add();
                element sizes;
                if (photo["alt_sizes"].get(sizes) == simdjson::SUCCESS)
                    AddCandidates(sizes, picture);
                Candidate original;
                if (photo["original_size"].get(sizes) == simdjson::SUCCESS && ReadSize(sizes, original))
                    picture.push_back(original);
                pictures.KeepIfAny();
            }
        }
        captionText = StringAt(fields, "caption");
        readAs = pictures.Empty() ? "regular" : "photo";
    } else {
        readAs = ReadAs(type);
        if (readAs == "regular") {
            std::string_view body = StringAt(fields, "body");
            inlineSources = InlinePictures(body);
            if (!inlineSources.empty()) {
                if (context.textPostPictures) {
                    for (const std::string& source : inlineSources)
                        pictures.Add().push_back(Candidate{source, 0});
                    captionText = body;
                    readAs = "photo";
                } else {
                    post.textWithPictures = true;
                }
            }
        }
    }
    post.photo = readAs == "photo";
    if (!post.photo || xml == nullptr)
        return true; // only photo posts are ever generated from: nothing is written for others
    std::string& out = *xml;

    std::string_view url;
    std::string_view withSlug;
    std::string built;
    PostAddresses(fields, post.id, context, url, withSlug, built);

    out += "<post";
    AppendAttribute(out, "id", post.id);
    AppendAttribute(out, "url", url);
    AppendAttribute(out, "url-with-slug", withSlug);
    AppendAttribute(out, "type", readAs);
    out += '>';
    if (!captionText.empty()) {
        out += "<photo-caption>";
        AppendXmlEscaped(out, captionText, false);
        out += "</photo-caption>";
    }
    // A photoset's pictures are its photos alone (v1 posts repeated the first one).
    if (pictures.Size() == 1)
        AppendPictureUrls(out, pictures[0], pictures.AltText(0));
    if (pictures.Size() > 1) {
        out += "<photoset>";
        for (size_t k = 0; k < pictures.Size(); ++k) {
            out += "<photo offset=\"";
            out += std::to_string(k + 1);
            out += "\">";
            AppendPictureUrls(out, pictures[k], pictures.AltText(k));
            out += "</photo>";
        }
        out += "</photoset>";
    }
    array tags;
    if (fields["tags"].get(tags) == simdjson::SUCCESS) {
        for (element item : tags) {
            std::string_view tag;
            if (item.get(tag) != simdjson::SUCCESS)
                continue;
            out += "<tag>";
            AppendXmlEscaped(out, tag, false);
            out += "</tag>";
        }
    }
    out += "</post>";
    return true;
}

} // namespace ql
