/*
 * Turns a template's text into a CompiledTemplate in one pass over its lines. A line is checked as
 * UTF-8 and then taken as a comment, a head setting, the start of a part, or text, which is split
 * into literal and placeholder pieces for the part begun last. The first fault ends the run and
 * carries the current line number. Finish then checks what only the whole template can show and
 * moves the result out, so a Compiler runs once.
 */
#include "engine/templates/post_template.h"

#include "services/messages/template_messages.h"
#include "services/support/text_ops.h"

#include <array>
#include <optional>
#include <utility>

namespace ql {
namespace {

namespace reason = template_reason;

// The longest part of a name from the template that a message repeats, in characters.
constexpr size_t kShownNameCharacters = 40;

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at text[at] (shortest form, no surrogate, at most
// U+10FFFF); 0 when none starts there.
size_t Utf8LengthAt(std::string_view text, size_t at) {
    // The caller keeps at below text.size(); the bytes after the lead are read only once the
    // length check below has passed.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    // low and high bound the second byte alone, where overlong forms, surrogates and too large
    // values show. E0 80 80 fails because 80 is below A0.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80)
        return 1;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong form
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // at most U+10FFFF
    } else
        return 0;
    if (at + length > text.size())
        return 0;
    if (byte(1) < low || byte(1) > high)
        return 0;
    for (size_t k = 2; k < length; ++k)
        if (!IsContinuationByte(static_cast<char>(byte(k))))
            return 0;
    return length;
}

// A name from the template as a message shows it: cut to a sensible length, control characters
// and the like escaped.
std::string Shown(std::string_view name) {
    size_t end = 0;
    size_t characters = 0;
    // Each round takes one lead byte and its continuation bytes, so the cut never splits a
    // character.
    while (end < name.size() && characters < kShownNameCharacters) {
        ++end;
        while (end < name.size() && IsContinuationByte(name[end]))
            ++end;
        ++characters;
    }
    return PrintableName(name.substr(0, end)) + (end < name.size() ? "..." : "");
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The values index Compiler::states_, so their order must match the order of its initializer.
enum class PartKind { Before, Post, Picture, Between, After };
constexpr std::array<std::pair<std::string_view, PartKind>, 5> kParts = {{
    {"before", PartKind::Before},
    {"post", PartKind::Post},
    {"picture", PartKind::Picture},
    {"between", PartKind::Between},
    {"after", PartKind::After},
}};

// Picture means the @picture part alone, Post means @post or @picture, and PostPart means @post
// alone.
enum class Scope { Picture, Post, PostPart };
struct PlaceholderName {
    std::string_view name;
    Placeholder placeholder;
    Scope scope; // where it may stand
};
// The size must equal the number of entries: a larger one would add an entry with an empty name,
// which "{}" would match.
constexpr std::array<PlaceholderName, 13> kPlaceholders = {{
    {"url-75", Placeholder::Url75, Scope::Picture},
    {"url-250", Placeholder::Url250, Scope::Picture},
    {"url-500", Placeholder::Url500, Scope::Picture},
    {"url-1280", Placeholder::Url1280, Scope::Picture},
    {"url-largest", Placeholder::UrlLargest, Scope::Picture},
    {"picture-number", Placeholder::PictureNumber, Scope::Picture},
    {"picture-in-post", Placeholder::PictureInPost, Scope::Picture},
    {"post-url", Placeholder::PostUrl, Scope::Post},
    {"post-url-with-slug", Placeholder::PostUrlWithSlug, Scope::Post},
    {"caption", Placeholder::Caption, Scope::Post},
    {"tags", Placeholder::Tags, Scope::Post},
    {"post-number", Placeholder::PostNumber, Scope::Post},
    {"pictures", Placeholder::Pictures, Scope::PostPart},
}};

constexpr std::array<std::pair<std::string_view, TemplateMarkup>, 4> kMarkups = {{
    {"html", TemplateMarkup::Html},
    {"bbcode", TemplateMarkup::BBCode},
    {"markdown", TemplateMarkup::Markdown},
    {"plain", TemplateMarkup::Plain},
}};

// Appends text to the part, joining it to a literal that ends the part.
void AppendLiteral(TemplatePart& part, std::string_view text) {
    if (text.empty())
        return;
    // A new piece is started only after a placeholder or in an empty part, so "a", CR LF and "b"
    // end up in one literal.
    if (part.pieces.empty() || part.pieces.back().placeholder != Placeholder::Literal)
        part.pieces.push_back({Placeholder::Literal, {}});
    part.pieces.back().text.append(text);
}

// Compiles one template, line by line.
class Compiler {
  public:
    explicit Compiler(std::string_view text) : text_(text) {}

    Result<CompiledTemplate> Run() {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF")
            text_.remove_prefix(3);
        size_t at = 0;
        while (at < text_.size()) {
            size_t end = text_.find_first_of("\r\n", at);
            if (end == std::string_view::npos)
                end = text_.size();
            ++lineNumber_;
            const std::string_view line = text_.substr(at, end - at);
            if (auto fault = CheckUtf8(line))
                return *std::move(fault);
            if (auto fault = Line(line))
                return *std::move(fault);
            at = end;
            // CR LF, a lone CR and a lone LF each end one line. "a", CR LF, CR LF, "b" is three
            // lines, the second one empty. A line end that closes the text starts no further line.
            if (at < text_.size())
                at += text_.compare(at, 2, "\r\n") == 0 ? 2 : 1;
        }
        return Finish();
    }

  private:
    // Where each part began (its line), 0 while it has not.
    struct PartState {
        // part points into result_. firstLine also tells whether the part was declared, and
        // hasLine whether the next line needs a CR LF before it.
        TemplatePart* part = nullptr;
        int64_t firstLine = 0;
        bool hasLine = false;
    };

    // Turns a byte offset into a column by counting the bytes that begin a character. In "é{x" the
    // brace is at byte 2 but in column 2, since é takes two bytes.
    Error Fault(std::string reason, std::string_view line, size_t offset) const {
        int64_t column = 1;
        for (size_t k = 0; k < offset && k < line.size(); ++k)
            if (!IsContinuationByte(line[k]))
                ++column;
        return Error{std::move(reason), lineNumber_, column};
    }

    // Lines are found before their bytes are checked: a byte of an ASCII character is never
    // part of another character, so a CR or LF always ends a line.
    std::optional<Error> CheckUtf8(std::string_view line) const {
        for (size_t at = 0; at < line.size();) {
            const size_t length = Utf8LengthAt(line, at);
            if (length == 0)
                return Fault(reason::NotUtf8(), line, at);
            at += length;
        }
        return std::nullopt;
    }

    std::optional<Error> Line(std::string_view line) {
        // This test comes first because "@@" also begins with "@": "@@post" has to become the text
        // "@post" and not be looked up as a part.
        if (line.substr(0, 2) == "@@")
            return TextLine(line.substr(1), 1, line); // "@@" writes one "@"
        if (line.empty() || line[0] != '@')
            return TextLine(line, 0, line);
        if (line.substr(0, 2) == "@#")
            return std::nullopt; // a comment takes no place in the text
        size_t wordEnd = 1;
        while (wordEnd < line.size() && !IsBlank(line[wordEnd]))
            ++wordEnd;
        const std::string_view word = line.substr(1, wordEnd - 1);
        const std::string_view rest = TrimBlanks(line.substr(wordEnd));
        // rest is a view into line, so the pointer difference is its offset. For "@markup  html"
        // with two blanks that is 9, reported as column 10. With no value the fault points just
        // past the word.
        const size_t restOffset = rest.empty() ? wordEnd : static_cast<size_t>(rest.data() - line.data());
        if (word == "markup" || word == "ends") {
            // current_ is never cleared once a part has begun, so head settings are accepted only
            // above the first part.
            if (current_)
                return Fault(reason::HeadLineInPart(word), line, 0);
            return word == "markup" ? Markup(rest, line, restOffset) : Ends(rest, line, restOffset);
        }
        for (const auto& [name, kind] : kParts) {
            if (word != name)
                continue;
            if (!rest.empty())
                return Fault(reason::WordsAfterPart(name), line, restOffset);
            PartState& state = State(kind);
            // Lines count from 1, so 0 can stand for a part that has not begun; the earlier line
            // goes into the message.
            if (state.firstLine != 0)
                return Fault(reason::PartTwice(name, state.firstLine), line, 0);
            state.firstLine = lineNumber_;
            current_ = &state;
            currentKind_ = kind;
            return std::nullopt;
        }
        return Fault(reason::UnknownPart(Shown(word)), line, 0);
    }

    std::optional<Error> Markup(std::string_view value, std::string_view line, size_t offset) {
        if (markup_)
            return Fault(reason::MarkupTwice(), line, 0);
        for (const auto& [name, markup] : kMarkups) {
            if (value == name) {
                markup_ = markup;
                return std::nullopt;
            }
        }
        return Fault(reason::UnknownMarkup(Shown(value)), line, offset);
    }

    std::optional<Error> Ends(std::string_view value, std::string_view line, size_t offset) {
        if (endsGiven_)
            return Fault(reason::EndsTwice(), line, 0);
        if (value != "trim" && value != "keep")
            return Fault(reason::UnknownEnds(Shown(value)), line, offset);
        endsGiven_ = true;
        result_.keepEnds = value == "keep";
        return std::nullopt;
    }

    // A line of text: in the head only blanks may stand; in a part it joins the part's text.
    // skipped is how many bytes of the file's line lie before text (the @ of "@@").
    std::optional<Error> TextLine(std::string_view text, size_t skipped, std::string_view line) {
        if (!current_) {
            // The whole line is tested, not text, and blank lines in the head are dropped.
            if (!TrimBlanks(line).empty())
                return Fault(reason::TextBeforeFirstPart(), line, 0);
            return std::nullopt;
        }
        TemplatePart& part = *current_->part;
        // The CR LF goes before every line but the part's first, so a part does not end in a line
        // end unless its last line is empty: "a" alone gives "a", while "a" and an empty line give
        // "a" CR LF.
        if (current_->hasLine)
            AppendLiteral(part, "\r\n");
        current_->hasLine = true;
        // plainFrom is the start of the text not yet appended; it moves past each brace pair or
        // placeholder that is handled.
        size_t plainFrom = 0;
        for (size_t at = 0; at < text.size(); ++at) {
            if (text[at] != '{')
                continue;
            AppendLiteral(part, text.substr(plainFrom, at - plainFrom));
            if (text.compare(at, 2, "{{") == 0) {
                AppendLiteral(part, "{");
                // Steps over the second brace so that it opens nothing. For "a{{b" at becomes 2
                // and plainFrom 3, and the part receives "a{b".
                plainFrom = ++at + 1;
                continue;
            }
            const size_t close = text.find('}', at + 1);
            if (close == std::string_view::npos)
                return Fault(reason::UnclosedPlaceholder(), line, skipped + at);
            // The name is taken exactly, blanks included, so "{ tags }" is an unknown placeholder.
            // A "}" without an opening brace stays plain text.
            const std::string_view name = text.substr(at + 1, close - at - 1);
            if (auto fault = AddPlaceholder(part, name, line, skipped + at))
                return fault;
            at = close;
            plainFrom = close + 1;
        }
        AppendLiteral(part, text.substr(plainFrom));
        return std::nullopt;
    }

    std::optional<Error> AddPlaceholder(TemplatePart& part, std::string_view name, std::string_view line,
                                        size_t offset) {
        for (const PlaceholderName& known : kPlaceholders) {
            if (name != known.name)
                continue;
            const bool inPicture = currentKind_ == PartKind::Picture;
            const bool inPost = currentKind_ == PartKind::Post;
            if (known.scope == Scope::Picture && !inPicture)
                return Fault(reason::PictureValueOutsidePicture(known.name), line, offset);
            if (known.scope == Scope::Post && !inPicture && !inPost)
                return Fault(reason::PostValueOutsidePost(known.name), line, offset);
            if (known.scope == Scope::PostPart) {
                if (!inPost)
                    return Fault(reason::PicturesOutsidePost(), line, offset);
                // The pieces gathered so far are searched, so a second {pictures} is found on a
                // later line of the part too.
                if (part.Uses(Placeholder::Pictures))
                    return Fault(reason::PicturesTwice(), line, offset);
            }
            part.pieces.push_back({known.placeholder, {}});
            return std::nullopt;
        }
        return Fault(reason::UnknownPlaceholder(Shown(name)), line, offset);
    }

    Result<CompiledTemplate> Finish() {
        // A missing setting has no line of its own, so the fault is placed at the start of the
        // template.
        if (!markup_)
            return Error{reason::NoMarkup(), 1, 1};
        result_.markup = *markup_;
        const PartState& post = State(PartKind::Post);
        const bool hasPicture = State(PartKind::Picture).firstLine != 0;
        if (post.firstLine == 0 && !hasPicture)
            return Error{reason::NothingPerPost(), 1, 1};
        // A @post part without {pictures} is accepted by itself, but next to @picture or @between
        // it would leave their text with no place to go.
        if (post.firstLine != 0 && !result_.post.Uses(Placeholder::Pictures) &&
            (hasPicture || State(PartKind::Between).firstLine != 0))
            return Error{reason::PicturesNeverWritten(), post.firstLine, 1};
        // With only a @picture part, each post consists of its pictures alone.
        if (post.firstLine == 0)
            result_.post.pieces = {{Placeholder::Pictures, {}}};
        return std::move(result_);
    }

    PartState& State(PartKind kind) { return states_[static_cast<size_t>(kind)]; }
    const PartState& State(PartKind kind) const { return states_[static_cast<size_t>(kind)]; }

    std::string_view text_;
    int64_t lineNumber_ = 0;
    CompiledTemplate result_;
    // Listed in the order of PartKind. The pointers lead into this object's own result_, so a
    // copied or moved Compiler would still write into the old one.
    std::array<PartState, 5> states_{
        {{&result_.before}, {&result_.post}, {&result_.picture}, {&result_.between}, {&result_.after}}};
    PartState* current_ = nullptr;
    PartKind currentKind_ = PartKind::Before;
    // Kept apart from result_.markup, whose default of Plain could not be told from a declared
    // "@markup plain".
    std::optional<TemplateMarkup> markup_;
    bool endsGiven_ = false;
};

} // namespace

Result<CompiledTemplate> CompileTemplate(std::string_view text) {
    return Compiler(text).Run();
}

} // namespace ql
