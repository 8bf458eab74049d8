#include "tests/fuzz/compile_one_template.h"

#include "engine/caption_text.h"
#include "engine/templates/post_template.h"
#include "engine/templates/template_values.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace ql::fuzz {
namespace {

void Check(bool promise, const char* what) {
    if (!promise) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

bool IsValidUtf8(std::string_view text) {
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

// Whether every CR is followed by LF and every LF follows a CR.
bool OnlyCrLf(std::string_view text) {
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\r' && (k + 1 >= text.size() || text[k + 1] != '\n'))
            return false;
        if (text[k] == '\n' && (k == 0 || text[k - 1] != '\r'))
            return false;
    }
    return true;
}

// The lines of the text (LF, CR LF or CR ending one), at least one.
int64_t LineCount(std::string_view text) {
    int64_t lines = 1;
    for (size_t k = 0; k < text.size(); ++k)
        if (text[k] == '\n' || (text[k] == '\r' && (k + 1 >= text.size() || text[k + 1] != '\n')))
            ++lines;
    return lines;
}

// Two posts of two and one pictures through the template, with every value set to plain or,
// when hostile, to a text full of the markups' special characters.
std::string Write(const CompiledTemplate& compiled, bool hostile) {
    const std::string_view value = hostile ? "<a href=\"x\">[b](c)*_`#|~!&amp;\\ 'q'</a>[/b]" : "v";
    std::string out;
    AppendTemplateText(compiled.before, out);
    int32_t pictureNumber = 0;
    for (int32_t post = 1; post <= 2; ++post) {
        TemplatePostValues postValues{value, value, value, value, post};
        AppendTemplatePart(compiled, compiled.post, out, &postValues, nullptr, [&](std::string& text) {
            for (int32_t picture = 1; picture <= 3 - post; ++picture) {
                if (picture > 1)
                    AppendTemplateText(compiled.between, text);
                TemplatePictureValues values{{value, value, value, value, value}, ++pictureNumber, picture};
                AppendTemplatePart(compiled, compiled.picture, text, &postValues, &values,
                                   [](std::string&) {});
            }
        });
    }
    AppendTemplateText(compiled.after, out);
    return out;
}

size_t CountOf(std::string_view text, char c) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), c));
}

// The [ that are not followed by the word joiner BB code escaping puts after its own.
size_t OpenBrackets(std::string_view text) {
    size_t open = 0;
    for (size_t k = 0; k < text.size(); ++k)
        if (text[k] == '[' && text.substr(k + 1, 3) != "\xE2\x81\xA0")
            ++open;
    return open;
}

// How often c stands in the text with an even number of backslashes before it: unescaped.
size_t UnescapedCount(std::string_view text, char c) {
    size_t count = 0;
    size_t backslashes = 0;
    for (char k : text) {
        if (k == c && backslashes % 2 == 0)
            ++count;
        backslashes = k == '\\' ? backslashes + 1 : 0;
    }
    return count;
}

// Whether a literal of the template ends with a backslash, which may come just before a value.
bool BackslashBeforeValue(const CompiledTemplate& compiled) {
    for (const TemplatePart* part : {&compiled.before, &compiled.post, &compiled.picture, &compiled.between})
        for (const TemplatePiece& piece : part->pieces)
            if (!piece.text.empty() && piece.text.back() == '\\')
                return true;
    return false;
}

} // namespace

void CompileTemplateFromInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (IsValidUtf8(text))
        Check(IsValidUtf8(CaptionAsText(text)), "a caption read as text stays valid UTF-8");

    Result<CompiledTemplate> compiled = CompileTemplate(text);
    if (!compiled) {
        const Error& fault = compiled.GetError();
        Check(!fault.text.empty() && !fault.cancelled, "a refused template says why");
        Check(fault.line >= 1 && fault.line <= LineCount(text), "the fault's line is one of the text's");
        Check(fault.column >= 1 && static_cast<size_t>(fault.column) <= size + 1,
              "the fault's column is on its line");
        Check(IsValidUtf8(fault.text), "the reason is valid UTF-8");
        return;
    }
    Check(IsValidUtf8(text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text), "only UTF-8 compiles");
    const std::string plain = Write(compiled.Value(), false);
    const std::string hostile = Write(compiled.Value(), true);
    for (const std::string* post : {&plain, &hostile}) {
        Check(IsValidUtf8(*post), "the post is valid UTF-8");
        Check(OnlyCrLf(*post), "every line end of the post is CR LF");
    }
    switch (compiled.Value().markup) {
    case TemplateMarkup::Html:
        Check(CountOf(hostile, '<') == CountOf(plain, '<') && CountOf(hostile, '"') == CountOf(plain, '"'),
              "no value opens a tag or leaves an attribute in HTML");
        break;
    case TemplateMarkup::BBCode:
        Check(OpenBrackets(hostile) == OpenBrackets(plain), "no value opens a tag in BB code");
        break;
    case TemplateMarkup::Markdown:
        // A backslash of the template's own just before a value escapes the value's first
        // backslash instead: that is the template's choice, and no promise of the escaping.
        if (!BackslashBeforeValue(compiled.Value()))
            for (char c : std::string_view("[]()<>"))
                Check(UnescapedCount(hostile, c) == UnescapedCount(plain, c),
                      "no value brings an unescaped bracket, parenthesis or angle bracket into Markdown");
        break;
    case TemplateMarkup::Plain:
        break;
    }
}

} // namespace ql::fuzz
