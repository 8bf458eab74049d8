/*
 * Turns one block of bytes into a set of consistency checks and generations. The bytes go to a
 * temporary file first, because the index check and the generations read that file, while the
 * split scan works on the bytes in memory. Two ways of computing the same answer are compared, and
 * each result is held to rules on status, messages and text. The first broken rule ends the
 * process. All inputs share one file path, so calls in a process must not overlap.
 */
#include "tests/fuzz/generate_one_input.h"

#include "engine/generate_post.h"
#include "engine/method_catalogue.h"
#include "services/xml/xml_document.h"
#include "services/xml/xml_post_index.h"
#include "services/xml/xml_post_reader.h"
#include "services/xml/xml_text_check.h"

#include <unicode/utf8.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <unistd.h>

namespace ql::fuzz {
namespace {

// The file every input is written to, made once per process.
const std::string& InputFile() {
    // A static local is initialised once, on first use. mkstemp creates the file and replaces the
    // X characters in pattern itself, so pattern then holds the real name. An unset or empty
    // TMPDIR means /tmp.
    static const std::string path = [] {
        const char* folder = std::getenv("TMPDIR");
        std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/quiverleaf-fuzz-XXXXXX";
        int fd = mkstemp(pattern.data());
        if (fd < 0)
            std::abort();
        ::close(fd);
        std::atexit([] { ::unlink(InputFile().c_str()); });
        return pattern;
    }();
    return path;
}

void WriteInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(InputFile().c_str(), "wb");
    // Opening with "wb" empties the file, so a shorter input leaves no tail of a longer one. The
    // result of fclose counts too, because buffered bytes may only be written then.
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();
}

bool IsValidUtf8(const std::string& text) {
    int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        // U8_NEXT moves i past the sequence it reads, which is why the loop has no step of its
        // own, and makes c negative for an ill-formed one. The length is passed in, so a zero byte
        // doesn't end the check.
        U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

// Unlike assert, this also works in builds with NDEBUG.
void Check(bool promise, const char* what) {
    if (!promise) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

void Generate(const GenerationRequest& request) {
    GenerationResult result = GeneratePost(request);
    if (result.Done()) {
        Check(result.messages.empty(), "a finished generation has no message");
        Check(IsValidUtf8(result.postText), "the post is valid UTF-8");
    } else {
        // No watch is passed to GeneratePost, so there is no cancel flag and Failed is the only
        // other status allowed.
        Check(result.status == GenerationStatus::Failed, "without a cancel flag nothing is cancelled");
        Check(result.messages.size() == 1, "a failure has one message");
        Check(result.postText.empty(), "a failure has no text");
        Check(IsValidUtf8(result.messages[0].text), "the message is valid UTF-8");
    }
    Check(result.itemCount >= 0, "the item count is not negative");
}

// A big file's text is checked and indexed in two parts at once: wherever the second part
// starts, the answer, the fault, the doubt about the tags and the posts found must be those of
// the one-part scan.
void CheckSplitScan(const uint8_t* data, size_t size, uint32_t pick) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    XmlTextCheck whole = CheckAndIndexXmlText(text); // fuzz inputs are small: one part
    // The cut lies between 0 and size, both included, so either part may be empty. Adding 1 also
    // keeps the division valid for an empty input.
    XmlTextCheck parts = CheckAndIndexXmlTextSplitAt(text, pick % (size + 1));
    Check(whole.wellFormed == parts.wellFormed, "a split check gives the one-part answer");
    // Faults are compared only when the text is refused. Offsets must count from the start of the
    // whole text, even for a fault in the second part.
    Check(whole.wellFormed ||
              (whole.fault.offset == parts.fault.offset && whole.fault.reason == parts.fault.reason),
          "a split check reports the one-part fault");
    Check(whole.structureInDoubt == parts.structureInDoubt,
          "a split scan doubts what the one-part scan doubts");
    Check(whole.posts == parts.posts, "a split scan finds the one-part posts");
}

// The attributes of an element, as name=value lines.
std::string Attributes(const XmlNode& element) {
    std::string all;
    for (pugi::xml_attribute attribute : element.Raw().node().attributes())
        all.append(attribute.name()).append("=").append(attribute.value()).append("\n");
    return all;
}

// A generation loads the file's post index instead of a document: it must refuse what a document
// load refuses, in the same words, and find the posts a document query finds, each of which
// parses alone into the element the document holds.
void CheckPostIndex() {
    XmlDocument document;
    const XmlLoadResult loadResult = document.Load(InputFile(), false);
    const bool loaded = loadResult.Ok();
    XmlIndexLoad load = LoadPostIndex(InputFile());
    Check(loaded == static_cast<bool>(load), "the post index accepts what a document load accepts");
    // For a refused file only the reasons are compared, since there are no posts to look at. Past
    // this block the index is known to be present.
    if (!loaded) {
        Check(load.error.Reason == loadResult.Fault().Reason,
              "the post index refuses with the document load's reason");
        return;
    }
    const XmlPostIndex& index = *load.index;
    XmlNodeList posts = document.DocumentElement().SelectNodes("/tumblr/posts/post");
    XmlNodeList photos = document.DocumentElement().SelectNodes("/tumblr/posts/post[@type='photo']");
    Check(static_cast<size_t>(posts.Length()) == index.Posts().size(), "the post index finds every post");
    XmlPostReader reader;
    // Counts the photo posts met so far, and so is also the position of the next one in photos.
    // For quote, photo, photo it stays 0, then becomes 1 and 2, and PhotoPosts() must hold 1 and
    // 2.
    size_t photo = 0;
    for (size_t k = 0; k < index.Posts().size(); ++k) {
        const PostRange& range = index.Posts()[k];
        const XmlNode post = posts.Item(static_cast<int32_t>(k));
        const bool isPhoto = photos.Item(static_cast<int32_t>(photo)).Raw() == post.Raw();
        photo += isPhoto;
        Check(range.photo == isPhoto, "the post index finds the photo posts");
        // The size is checked before the element is read, and photo - 1 is used only after a photo
        // post has raised the count to at least 1.
        Check(photo <= index.PhotoPosts().size() && (!isPhoto || index.PhotoPosts()[photo - 1] == k),
              "the post index lists its photo posts");
        const XmlNode alone = reader.Read(index.PostText(range));
        Check(!alone.IsNull() && std::strcmp(alone.Raw().node().name(), "post") == 0,
              "a post's text parses alone into a post");
        Check(Attributes(alone) == Attributes(post) &&
                  XmlDocument::NodeText(alone) == XmlDocument::NodeText(post),
              "a post parsed alone is the document's post");
    }
    // Catches entries left over in the index's photo list, which the loop wouldn't reach.
    Check(photo == index.PhotoPosts().size(), "the post index lists only photo posts");
}

const char* const kSearchTexts[] = {"", "a", "\xC3\x89T\xC3\x89"}; // "", "a", "ÉTÉ"

// The request is taken by value, so counting methodIndex up leaves the caller's copy alone. The
// bound comes from the catalogue, so a new method is covered without a change here.
void GenerateEveryMethod(GenerationRequest request) {
    int32_t methods = static_cast<int32_t>(MethodCatalogue().size());
    for (request.methodIndex = 0; request.methodIndex < methods; ++request.methodIndex)
        Generate(request);
}

} // namespace

void GenerateFromInput(const uint8_t* data, size_t size, Coverage coverage) {
    WriteInput(data, size);
    // Mixes the size with up to 16 leading bytes, wrapping at 32 bits. The single byte 97 gives 1
    // * 31 + 97 = 128.
    uint32_t pick = static_cast<uint32_t>(size);
    for (size_t i = 0; i < size && i < 16; ++i)
        pick = pick * 31 + data[i];
    CheckSplitScan(data, size, pick);
    CheckPostIndex();
    GenerationRequest request;
    request.xmlFileName = InputFile();
    request.settings.DefaultMoreLabel = "More";
    if (coverage == Coverage::Sampled) {
        // One combination per input, picked from its bytes so the fuzzer can steer it.
        request.settings.PostFormat = static_cast<int32_t>(pick % 4);
        // Each divisor is the product of the choice counts before it (4, 12, 36, 72), so the 216
        // combinations can all be reached. A pick of 128 gives format 0, line breaks 2, scope 1,
        // link format 1 and the search text "a".
        request.settings.LineBreaks = static_cast<int32_t>(pick / 4 % 3);
        request.settings.SearchWhere = static_cast<int32_t>(pick / 12 % 3);
        request.settings.LinkToPostFormat = static_cast<int32_t>(pick / 36 % 2);
        request.searchFor = kSearchTexts[pick / 72 % 3];
        GenerateEveryMethod(request);
        return;
    }
    for (const char* search : kSearchTexts) {
        request.searchFor = search;
        for (int32_t format = 0; format < 4; ++format) {
            for (int32_t lineBreaks = 0; lineBreaks < 3; ++lineBreaks) {
                request.settings.PostFormat = format;
                request.settings.LineBreaks = lineBreaks;
                // Scope and link format are derived instead of looped over, which keeps this to 36
                // combinations per method. As lineBreaks runs from 0 to 2, each format still meets
                // all three scopes.
                request.settings.SearchWhere = (format + lineBreaks) % 3;
                request.settings.LinkToPostFormat = lineBreaks % 2;
                GenerateEveryMethod(request);
            }
        }
    }
}

} // namespace ql::fuzz
