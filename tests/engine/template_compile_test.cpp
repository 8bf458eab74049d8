// The template compiler: how a file's lines become the parts' texts, and the faults it refuses,
// each with its line and column.

#include "engine/templates/post_template.h"
#include "engine/templates/template_values.h"

#include "services/messages/template_messages.h"

#include <gtest/gtest.h>

#include <string>

namespace ql {
namespace {

// A part's text with every placeholder shown as {*}.
std::string Shape(const TemplatePart& part) {
    std::string shape;
    // The name of a placeholder is lost here: "A {url-500}" and "A {caption}" both give "A {*}". A
    // test that compares shapes therefore checks the literal text and where placeholders stand,
    // not which ones they are.
    for (const TemplatePiece& piece : part.pieces)
        shape += piece.placeholder == Placeholder::Literal ? piece.text : "{*}";
    return shape;
}

// Six spellings of one template, three line ends each with and without the last one, must compile
// to the same parts. The expected texts hold CR LF whichever line end the input used.
TEST(TemplateCompileTest, LineEndsBecomeCrLfAndEachPartDropsItsLastOne) {
    // The same template with LF, CR LF and CR line ends, with and without a last line end.
    const std::string lines[] = {"@# a comment takes no place",
                                 "@markup plain",
                                 "",
                                 "@before",
                                 "B",
                                 "@picture",
                                 "@# nor here",
                                 "A {url-500}",
                                 "",
                                 "@@at {{braces} }",
                                 "",
                                 "@between",
                                 " ",
                                 "@after",
                                 "Z"};
    // Each end is a std::string, not a char pointer, so that its size, 1 or 2, can be used below
    // to cut the last line end off.
    for (const std::string end : {"\n", "\r\n", "\r"}) {
        for (const bool lastEnd : {true, false}) {
            // A byte-order mark stands before the first "@#", so that line is a comment only if
            // the compiler skips the mark first.
            std::string text = "\xEF\xBB\xBF";
            for (const std::string& line : lines)
                text += line + end;
            // The whole line end must go: cutting one byte of a CR LF would leave a CR, which ends
            // a line by itself.
            if (!lastEnd)
                text.resize(text.size() - end.size());
            Result<CompiledTemplate> compiled = CompileTemplate(text);
            ASSERT_TRUE(compiled.Ok()) << compiled.ErrorText();
            const CompiledTemplate& t = compiled.Value();
            EXPECT_EQ(t.markup, TemplateMarkup::Plain);
            EXPECT_FALSE(t.keepEnds);
            EXPECT_EQ(Shape(t.before), "B");
            // Four lines remain once the "@#" line is gone: "A {url-500}", an empty one, "@@at
            // {{braces} }" and another empty one. Joined by CR LF, the last empty line leaves the
            // CR LF at the end. "@@" and "{{" give a single "@" and "{", while a lone "}" stays as
            // written.
            EXPECT_EQ(Shape(t.picture), "A {*}\r\n\r\n@at {braces} }\r\n");
            // A part of one space keeps it; parts aren't trimmed.
            EXPECT_EQ(Shape(t.between), " ");
            EXPECT_EQ(Shape(t.after), "Z");
            EXPECT_EQ(Shape(t.post), "{*}") << "without @post, a post is its pictures";
            EXPECT_FALSE(t.NumbersRunAcrossPosts());
        }
    }
}

TEST(TemplateCompileTest, NumbersThatRunOnAreKnown) {
    Result<CompiledTemplate> pictures = CompileTemplate("@markup html\n@picture\n{picture-number}");
    Result<CompiledTemplate> posts = CompileTemplate("@markup html\n@post\n{post-number}");
    // {picture-in-post} is a number too, but it doesn't make the numbers run across posts. The
    // "@ends keep" line is here for the keepEnds check below.
    Result<CompiledTemplate> local = CompileTemplate("@markup html\n@ends keep\n@picture\n{picture-in-post}");
    ASSERT_TRUE(pictures.Ok() && posts.Ok() && local.Ok());
    EXPECT_TRUE(pictures.Value().NumbersRunAcrossPosts());
    EXPECT_TRUE(posts.Value().NumbersRunAcrossPosts());
    EXPECT_FALSE(local.Value().NumbersRunAcrossPosts());
    EXPECT_TRUE(local.Value().keepEnds);
}

// Lines and columns count from 1, and columns count characters, not bytes: in "кот {url}" the
// brace is at column 5, though eight bytes in.
TEST(TemplateCompileTest, FaultsAreRefusedWithTheirLineAndColumn) {
    namespace reason = template_reason;
    struct Case {
        const char* what;
        std::string text;
        int64_t line, column;
        std::string reason;
    };
    // Faults are reported in the order of the text, bad bytes included: {foo} before a line with
    // \xFF is named first, and the other way round the bytes are. In the last case a name of 45
    // characters is cut to 40, the tab counting as one although it is shown as two.
    const Case cases[] = {
        {"unknown placeholder", "@markup html\n@picture\n<img src=\"{foo}\">", 3, 11,
         "there is no placeholder {foo}"},
        {"unknown placeholder, after non-ASCII", "@markup html\n@picture\nкот {url}", 3, 5,
         "there is no placeholder {url}"},
        {"unclosed placeholder", "@markup html\n@picture\nx {url-500\n{url-75}", 3, 3,
         reason::UnclosedPlaceholder()},
        {"unknown markup", "@markup rtf\n@picture\nx", 1, 9, reason::UnknownMarkup("rtf")},
        {"markup named in capitals", "@markup HTML\n@picture\nx", 1, 9, reason::UnknownMarkup("HTML")},
        {"no markup", "@picture\nx", 1, 1, reason::NoMarkup()},
        {"markup twice", "@markup html\n@markup plain\n@picture\nx", 2, 1, reason::MarkupTwice()},
        {"markup inside a part", "@markup html\n@picture\n@markup bbcode", 3, 1,
         reason::HeadLineInPart("markup")},
        {"unknown ends", "@markup html\n@ends trimmed\n@picture\nx", 2, 7, reason::UnknownEnds("trimmed")},
        {"unknown part", "@markup html\n@pictures\nx", 2, 1, reason::UnknownPart("pictures")},
        {"part twice", "@markup html\n@picture\nx\n@picture\ny", 4, 1, reason::PartTwice("picture", 2)},
        {"words after a part", "@markup html\n@picture now", 2, 10, reason::WordsAfterPart("picture")},
        {"text before the first part", "@markup html\n\nhello\n@picture\nx", 3, 1,
         reason::TextBeforeFirstPart()},
        {"picture value in the post part", "@markup html\n@post\n{pictures} {url-500}", 3, 12,
         reason::PictureValueOutsidePicture("url-500")},
        {"post value in @before", "@markup html\n@before\n{caption}\n@picture\nx", 3, 1,
         reason::PostValueOutsidePost("caption")},
        {"{pictures} in the picture part", "@markup html\n@picture\n{pictures}", 3, 1,
         reason::PicturesOutsidePost()},
        {"{pictures} twice", "@markup html\n@post\n{pictures}{pictures}", 3, 11, reason::PicturesTwice()},
        {"nothing per post", "@markup html\n@before\nx\n@after\ny", 1, 1, reason::NothingPerPost()},
        {"pictures never written", "@markup html\n@post\n{post-url}\n@picture\nx", 2, 1,
         reason::PicturesNeverWritten()},
        {"bytes that are not UTF-8", "@markup html\n@picture\nab\xFF", 3, 3, reason::NotUtf8()},
        {"an overlong form, after a character of two bytes", "@markup html\n@picture\nй\xC0\xAF", 3, 2,
         reason::NotUtf8()},
        {"a surrogate", "@markup html\n@picture\n\xED\xA0\x80", 3, 1, reason::NotUtf8()},
        {"the first fault counts", "@markup html\n@picture\n{foo}\n\xFF", 3, 1,
         "there is no placeholder {foo}"},
        {"a bad byte on an earlier line", "@markup html\n@picture\n\xFF\n{foo}", 3, 1, reason::NotUtf8()},
        {"lines ended by CR alone", "@markup html\r@picture\r{x}", 3, 1, "there is no placeholder {x}"},
        {"a byte-order mark is no column", "\xEF\xBB\xBF@markup rtf\n@picture\nx", 1, 9,
         reason::UnknownMarkup("rtf")},
        {"a name shown escaped and cut",
         "@markup html\n@picture\n{a\tbcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH}", 3, 1,
         "there is no placeholder {a\\tbcdefghijklmnopqrstuvwxyz0123456789ABC...}"},
    };
    for (const Case& c : cases) {
        Result<CompiledTemplate> compiled = CompileTemplate(c.text);
        // An assertion, since the error read below exists only if compiling failed; it ends the
        // test at the first template wrongly accepted. The checks after it let the remaining cases
        // run.
        ASSERT_FALSE(compiled.Ok()) << c.what;
        EXPECT_EQ(compiled.GetError().line, c.line) << c.what;
        EXPECT_EQ(compiled.GetError().column, c.column) << c.what;
        // The error's own text is the reason alone, without the place.
        EXPECT_EQ(compiled.ErrorText(), c.reason) << c.what;
    }
}

TEST(TemplateCompileTest, TheMessageLeadsAndThenGivesThePlace) {
    // The link's opening tag takes 12 characters, which puts the brace at column 13.
    Result<CompiledTemplate> compiled = CompileTemplate("@markup html\n@picture\n<a href=\"x\">{foo}</a>");
    ASSERT_FALSE(compiled.Ok());
    EXPECT_EQ(TemplateFailureText(compiled.GetError()),
              "Can't use the template.\r\n\r\nLine 3, column 13: there is no placeholder {foo}.");
    // An error made from a reason alone has no place, so the message goes straight to the reason.
    EXPECT_EQ(TemplateFailureText(Error{template_reason::NoTemplateChosen()}),
              "Can't use the template.\r\n\r\nNo template file is chosen.");
}

} // namespace
} // namespace ql
