#include "generate_one_input.h"

#include <generate_post.h>
#include <method_catalogue.h>
#include <xml/xml_text_check.h>

#include <unicode/utf8.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unistd.h>

namespace ql::fuzz {
namespace {

// The file every input is written to, made once per process.
const std::string& InputFile() {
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
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();
}

bool IsValidUtf8(const std::string& text) {
    int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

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
        Check(result.status == GenerationStatus::Failed, "without a cancel flag nothing is cancelled");
        Check(result.messages.size() == 1, "a failure has one message");
        Check(result.postText.empty(), "a failure has no text");
        Check(IsValidUtf8(result.messages[0].text), "the message is valid UTF-8");
    }
    Check(result.itemCount >= 0, "the item count is not negative");
}

// A big file's text is checked in two parts at once: wherever the second part starts, the answer
// and the fault must be those of the one-part check.
void CheckSplitScan(const uint8_t* data, size_t size, uint32_t pick) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    XmlTextFault whole;
    XmlTextFault parts;
    bool wholeOk = CheckXmlText(text, whole); // fuzz inputs are small: one part
    bool partsOk = CheckXmlTextSplitAt(text, pick % (size + 1), parts);
    Check(wholeOk == partsOk, "a split check gives the one-part answer");
    Check(wholeOk || (whole.offset == parts.offset && whole.reason == parts.reason),
          "a split check reports the one-part fault");
}

const char* const kSearchTexts[] = {"", "a", "\xC3\x89T\xC3\x89"}; // "", "a", "ÉTÉ"

void GenerateEveryMethod(GenerationRequest request) {
    int32_t methods = static_cast<int32_t>(MethodCatalogue().size());
    for (request.methodIndex = 0; request.methodIndex < methods; ++request.methodIndex)
        Generate(request);
}

} // namespace

void GenerateFromInput(const uint8_t* data, size_t size, Coverage coverage) {
    WriteInput(data, size);
    uint32_t pick = static_cast<uint32_t>(size);
    for (size_t i = 0; i < size && i < 16; ++i)
        pick = pick * 31 + data[i];
    CheckSplitScan(data, size, pick);
    GenerationRequest request;
    request.xmlFileName = InputFile();
    request.settings.DefaultMoreLabel = "More";
    if (coverage == Coverage::Sampled) {
        // One combination per input, picked from its bytes so the fuzzer can steer it.
        request.settings.PostFormat = static_cast<int32_t>(pick % 4);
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
                request.settings.SearchWhere = (format + lineBreaks) % 3;
                request.settings.LinkToPostFormat = lineBreaks % 2;
                GenerateEveryMethod(request);
            }
        }
    }
}

} // namespace ql::fuzz
