// The post index a generation loads instead of a whole document: it refuses exactly what a
// document load refuses, in the same words, and finds exactly the posts a document query finds.

#include "tests/support/test_support.h"

#include "bench/whole_document.h"

#include "services/backup/open_backup.h"
#include "services/xml/xml_backup.h"
#include "services/xml/xml_post_reader.h"
#include "services/xml/xml_text.h"
#include "services/xml/xml_text_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ql {

// Printed by gtest when two scans differ (in ql, where gtest looks for it).
static void PrintTo(const PostRange& post, std::ostream* out) {
    *out << "[" << post.begin << ", " << post.end << (post.photo ? ") photo" : ")")
         << (post.untyped ? " untyped" : "");
}

namespace {

using namespace test;

// What a load gave: refused with the reason, or accepted with its posts, each as its id and a
// '*' for a photo post or a '-' for one without a type attribute ("1* 2 3- 4*").
struct LoadOutcome {
    // An accepted load leaves the reason and the place at these defaults, and a refused one leaves
    // the posts empty, so one comparison of the whole struct serves both kinds of outcome.
    bool accepted = false;
    std::string reason;
    int64_t line = 0;
    int64_t column = 0;
    std::string posts;
    bool operator==(const LoadOutcome&) const = default;
};

void PrintTo(const LoadOutcome& outcome, std::ostream* out) {
    if (outcome.accepted)
        *out << "accepted, posts \"" << outcome.posts << "\"";
    else
        *out << "refused: " << outcome.reason << " (" << outcome.line << ":" << outcome.column << ")";
}

// Appends one post with a blank before it unless it is the first: "1*" and then id 3 without a
// type gives "1* 3-". Both marks can appear together, so a post wrongly flagged as photo and
// untyped shows up as "*-".
void AddPost(std::string& posts, const std::string& id, bool photo, bool untyped) {
    if (!posts.empty())
        posts += ' ';
    posts += id + (photo ? "*" : "") + (untyped ? "-" : "");
}

// The reference side: the whole file becomes one document, and path queries over it say which
// posts there are and which of them are photo posts. LoadIndex must come to an equal outcome for
// the same path.
LoadOutcome LoadDocument(const std::string& path) {
    bench::WholeDocument document;
    LoadOutcome outcome;
    const Status loaded = document.Load(path);
    outcome.accepted = loaded.Ok();
    if (!outcome.accepted) {
        outcome.reason = loaded.ErrorText();
        outcome.line = loaded.GetError().line;
        outcome.column = loaded.GetError().column;
        return outcome;
    }
    XmlNode root = document.DocumentElement();
    XmlNodeList posts = root.SelectNodes("/tumblr/posts/post");
    XmlNodeList photos = root.SelectNodes("/tumblr/posts/post[@type='photo']");
    // The photo posts are a subset of the posts and both lists stand in document order, so one
    // pass merges them. With posts 1, 2, 3 and photos 1, 3, the photo cursor moves at the first
    // post, waits at the second and moves again at the third.
    for (int32_t k = 0, photo = 0; k < posts.Length(); ++k) {
        // The bound is checked first because the cursor runs past the last photo post before the
        // posts end. Nodes are compared, not ids, so repeated or absent ids could not confuse the
        // match.
        const bool isPhoto = photo < photos.Length() && photos.Item(photo).Raw() == posts.Item(k).Raw();
        photo += isPhoto;
        // A missing id gives empty text. Only an absent type attribute counts as untyped: type=""
        // selects an attribute, so such a post gets no '-'.
        AddPost(outcome.posts, NodeText(posts.Item(k).SelectSingleNode("@id")), isPhoto,
                posts.Item(k).SelectSingleNode("@type").IsNull());
    }
    return outcome;
}

// The same from the index: every post's text parsed alone, as the walk parses it.
LoadOutcome LoadIndex(const std::string& path) {
    const Result<std::shared_ptr<const XmlPostIndex>> load = OpenXmlBackup(path);
    LoadOutcome outcome;
    outcome.accepted = static_cast<bool>(load);
    if (!outcome.accepted) {
        // No cancel flag was passed, so a failed load has to be a refusal.
        EXPECT_FALSE(load.Cancelled());
        outcome.reason = load.ErrorText();
        outcome.line = load.GetError().line;
        outcome.column = load.GetError().column;
        return outcome;
    }
    const XmlPostIndex& index = *load.Value();
    XmlPostReader reader;
    // Positions of the posts flagged photo, gathered apart from the index's own list so that the
    // two can be compared after the loop.
    std::vector<uint32_t> photos;
    for (size_t k = 0; k < index.Posts().size(); ++k) {
        const PostRange& range = index.Posts()[k];
        if (range.photo)
            photos.push_back(static_cast<uint32_t>(k));
        // The reader sees just the bytes of this range. A range that is off by a few bytes either
        // fails to parse or gives another element, and both end in the "(not a post: ...)" text
        // below, which matches no id the document load gives for these cases. The node is used up
        // before the next Read.
        const Result<XmlNode> read = reader.Read(index.PostText(range));
        const XmlNode post = read ? read.Value() : XmlNode();
        if (post.IsNull() || std::string(post.Raw().node().name()) != "post")
            AddPost(outcome.posts, "(not a post: " + std::string(index.PostText(range)) + ")", range.photo,
                    range.untyped);
        else
            AddPost(outcome.posts, NodeText(post.SelectSingleNode("@id")), range.photo, range.untyped);
    }
    EXPECT_EQ(index.PhotoPosts(), photos) << "the photo posts are the posts marked photo";
    return outcome;
}

// The bytes of ASCII text in UTF-16 little-endian after its byte-order mark.
std::string Utf16Le(const std::string& ascii) {
    // FF FE is the byte-order mark U+FEFF with its low byte first. Each character then becomes its
    // own byte and a zero byte, '<' giving 3C 00, which is right for ASCII input and for nothing
    // above it.
    std::string bytes = "\xFF\xFE";
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// A backup whose posts list holds the given text.
std::string Backup(const std::string& posts) {
    return kDeclaration + "<tumblr version=\"1.0\"><posts>" + posts + "</posts></tumblr>\n";
}

// Either leaves open whether the document load takes the file. The two loads must still agree on
// it.
enum class Expect { Accepted, Refused, Either };

struct Case {
    const char* name;
    // An empty string is not the same as none: it writes a file of zero bytes, which must be
    // refused for having no root element.
    std::optional<std::string> content; // none: no file of that name
    Expect expect;
    const char* posts = ""; // the posts of an accepted file
};

// Each text is loaded both ways and the outcomes must be equal, down to the wording and the place
// of a refusal. The document load is then held to the expected answer as well, so the two cannot
// pass by being wrong in the same way.
TEST(XmlPostIndexTest, RefusesWhatTheDocumentRefusesAndFindsItsPosts) {
    const std::string crlf = "<?xml version=\"1.0\"?>\r\n<tumblr>\r\n  <posts>\r\n"
                             "    <post id=\"1\" type=\"photo\">\r\n      <tag>a</tag>\r\n    </post>\r\n"
                             "    <post id=\"2\" type=\"text\"/>\r\n  </posts>\r\n</tumblr>\r\n";
    // A post counts when it is a direct child of a posts list directly below a tumblr root, so 1a
    // and 1b inside post 1 are left out. The type is compared after its references are decoded:
    // "ph&#111;to" is photo because 111 is 'o', while "&lt;photo" is "<photo" and is not. Case and
    // blanks matter, and of two type attributes the first decides, so post 7 is no photo post. The
    // UTF-16 text with a lone '<' appended has 2 + 18 + 1 = 21 bytes, half a character too many.
    const Case cases[] = {
        {"plain posts",
         Backup("<post id=\"1\" type=\"photo\"><photo-url max-width=\"1280\">a</photo-url></post>"
                "<post id=\"2\" type=\"text\"><regular-body>b</regular-body></post>"
                "<post id=\"3\" type=\"photo\"></post>"),
         Expect::Accepted, "1* 2 3*"},
        {"references in the type",
         Backup("<post id=\"1\" type=\"ph&#111;to\"/><post id=\"2\" type=\"ph&#x6F;to\"/>"
                "<post id=\"3\" type=\"&#112;&#x68;&#111;t&#x6f;\"/><post id=\"4\" type=\"&lt;photo\"/>"),
         Expect::Accepted, "1* 2* 3* 4"},
        {"types that are not photo",
         Backup("<post id=\"1\" type=\"Photo\"/><post id=\"2\"/><post id=\"3\" type=\"photo \"/>"
                "<post id=\"4\" type=\"photos\"/><post id=\"5\" type=\"\"/><post id=\"6\" kind=\"photo\"/>"
                "<post id=\"7\" type=\"text\" type=\"photo\"/>"),
         Expect::Accepted, "1 2- 3 4 5 6- 7"},
        {"quotes, blanks and line ends inside tags",
         Backup("<post id='1' type='photo'/><post\n\tid = \"2\"\r\n type\t=\t'photo' >x</post \n>"
                "<post id=\"3\" type=\"photo\"></post\t>"),
         Expect::Accepted, "1* 2* 3*"},
        {"posts inside posts and outside a posts list",
         kDeclaration + "<tumblr><post id=\"0\" type=\"photo\"/><posts>"
                        "<post id=\"1\" type=\"photo\"><post id=\"1a\" type=\"photo\"/>"
                        "<photoset><post id=\"1b\" type=\"photo\"></post></photoset></post>"
                        "<other><post id=\"x\" type=\"photo\"/></other>"
                        "<post id=\"2\"/></posts><more><posts><post id=\"y\" type=\"photo\"/></posts></more>"
                        "</tumblr>",
         Expect::Accepted, "1* 2-"},
        {"two posts lists",
         "<tumblr><posts><post id=\"1\" type=\"photo\"/></posts><posts/>"
         "<posts><post id=\"2\"/><post id=\"3\" type=\"photo\"/></posts></tumblr>",
         Expect::Accepted, "1* 2- 3*"},
        {"a root that is not tumblr",
         "<tumblr-backup><posts><post id=\"1\" type=\"photo\"/></posts></tumblr-backup>", Expect::Accepted,
         ""},
        {"a root named Tumblr", "<Tumblr><posts><post id=\"1\" type=\"photo\"/></posts></Tumblr>",
         Expect::Accepted, ""},
        {"markup that holds post tags",
         Backup("<!-- <post id=\"c\" type=\"photo\"> --><![CDATA[<post id=\"d\" type=\"photo\">]]>"
                "<?pi <post id=\"e\" type=\"photo\">?>"
                "<post id=\"1\" type=\"photo\" title=\"<post id='f' type='photo'>\">"
                "<photo-caption><![CDATA[</post><post id=\"g\">]]></photo-caption></post>"),
         Expect::Accepted, "1*"},
        {"a document type declaration",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE tumblr [\n  <!ELEMENT post ANY>\n"
         "  <!-- <post id=\"c\" type=\"photo\"> <!ATTLIST post type CDATA \"photo\"> -->\n"
         "  <!ENTITY unused \"<post id='e' type='photo'>\">\n  <!ENTITY % unused \"x\">\n]>\n"
         "<tumblr><posts><post id=\"1\" type=\"photo\"/><post id=\"2\"/></posts></tumblr>\n",
         Expect::Accepted, "1* 2-"},
        // A reader that follows the DTD makes post 2 a photo post.
        {"an attribute default in the DTD",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE tumblr [\n  <!ATTLIST post type CDATA \"photo\">\n]>\n"
         "<tumblr><posts><post id=\"1\" type=\"photo\"/><post id=\"2\"/></posts></tumblr>\n",
         Expect::Refused},
        {"an attribute list in a parameter entity",
         "<!DOCTYPE tumblr [<!ENTITY % list '<!ATTLIST post type CDATA \"photo\">'>%list;]>\n"
         "<tumblr><posts><post id=\"1\"/></posts></tumblr>\n",
         Expect::Refused},
        {"a document type declaration naming an outside file",
         "<!DOCTYPE tumblr SYSTEM \"tumblr.dtd\"><tumblr><posts><post id=\"1\" "
         "type=\"photo\"/></posts></tumblr>",
         Expect::Accepted, "1*"},
        // pugixml ends the declaration at the first '>' outside a markup declaration, brackets
        // or not: the elements after it are the document, and the "]>" after them is ignored.
        // Whether such a file is taken or not, the index must answer as the document load does.
        {"a '>' inside the internal subset",
         "<!DOCTYPE tumblr [ >\n<tumblr><posts><post id=\"1\" type=\"photo\"/></posts></tumblr>\n]>\n",
         Expect::Either},
        {"a '>' inside the internal subset, then a second element",
         "<!DOCTYPE tumblr [ >\n<tumblr><posts><post id=\"1\" type=\"photo\"/></posts></tumblr>\n<x/>]>\n",
         Expect::Either},
        {"a '>' inside the internal subset, then an entity the parser leaves alone",
         "<!DOCTYPE tumblr [ >\n<tumblr><posts><post id=\"1\" type=\"photo\">&nbsp;</post>"
         "<post id=\"2\" type=\"photo\"/></posts></tumblr>\n]>\n",
         Expect::Either},
        {"line ends CR LF", crlf, Expect::Accepted, "1* 2"},
        {"UTF-16 with a byte-order mark",
         Utf16Le("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<tumblr><posts><post id=\"1\" type=\"photo\"/>"
                 "<post id=\"2\" type=\"ph&#111;to\">x</post></posts></tumblr>"),
         Expect::Accepted, "1* 2*"},
        {"self-closing root", "<tumblr/>", Expect::Accepted, ""},

        {"an end tag closing another element",
         Backup("\n<post id=\"1\" type=\"photo\">\n<tag>a</post></tag>"), Expect::Refused},
        {"an end tag closing the posts list", Backup("<post id=\"1\" type=\"photo\"></posts>"),
         Expect::Refused},
        {"a post left open at the end", "<tumblr><posts><post id=\"1\" type=\"photo\">", Expect::Refused},
        {"the root left open", "<tumblr><posts><post id=\"1\" type=\"photo\"/></posts>\n", Expect::Refused},
        {"the text ends inside a start tag", "<tumblr><posts><post id=\"1\" type=\"pho", Expect::Refused},
        {"the text ends inside an end tag", "<tumblr><posts></posts></tumblr", Expect::Refused},
        {"an empty end tag", Backup("<post id=\"1\"></>"), Expect::Refused},
        {"a stray end tag after the root", "<tumblr/></tumblr>", Expect::Refused},
        {"an attribute without quotes", Backup("<post id=1 type=\"photo\"/>"), Expect::Refused},
        {"an attribute without a value", Backup("<post id=\"1\" photo/>"), Expect::Refused},
        {"two attributes with no blank between", Backup("<post id=\"1\"type=\"photo\"/>"), Expect::Refused},
        {"a blank inside '/>'", Backup("<post id=\"1\" / >"), Expect::Refused},
        {"a blank after '<'", Backup("< post id=\"1\"/>"), Expect::Refused},
        {"a name starting with a digit", Backup("<1post id=\"1\"/>"), Expect::Refused},
        {"an unknown '<!' tag", Backup("<!foo>"), Expect::Refused},
        {"an instruction target starting with a digit", Backup("<?1pi?>"), Expect::Refused},
        {"an end tag with an attribute", Backup("<post id=\"1\"></post id=\"1\">"), Expect::Refused},
        {"a character not allowed in XML", Backup("<post id=\"1\">\x01</post>"), Expect::Refused},
        {"an undeclared entity", Backup("<post id=\"1\" type=\"&photo;\"/>"), Expect::Refused},
        {"an empty file", "", Expect::Refused},
        {"only blanks", " \r\n\t\n", Expect::Refused},
        {"only a declaration and a comment", kDeclaration + "<!-- <tumblr/> -->\n", Expect::Refused},
        {"text before the root", "backup\n<tumblr/>", Expect::Refused},
        {"text after the root", "<tumblr/>\nbackup", Expect::Refused},
        {"a second root", "<tumblr/><tumblr/>", Expect::Refused},
        {"a fault after CR LF line ends", crlf.substr(0, crlf.find("</post>")) + "</posts>", Expect::Refused},
        {"a fault in UTF-16", Utf16Le("<tumblr>\n<posts>\n<post id=\"1\"></posts>\n</tumblr>"),
         Expect::Refused},
        {"UTF-16 that ends inside a character", Utf16Le("<tumblr/>") + "<", Expect::Refused},
        {"a missing file", std::nullopt, Expect::Refused},
    };
    TempDir dir;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh name for each case. With one shared name the missing-file case would find the
        // file the case before it wrote.
        const std::string path = dir.File("backup" + std::to_string(++number) + ".xml");
        if (c.content)
            WriteFile(path, *c.content);
        LoadOutcome document = LoadDocument(path);
        EXPECT_EQ(LoadIndex(path), document);
        if (c.expect != Expect::Either) {
            // Both sides are booleans, so a case marked Refused fails here when the document load
            // accepts it.
            EXPECT_EQ(document.accepted, c.expect == Expect::Accepted) << document.reason;
        }
        if (c.expect == Expect::Accepted) {
            EXPECT_EQ(document.posts, c.posts);
        }
    }
}

// Pins the exact wording and place. Columns count characters from 1 and point at the offending
// item: in the first text four blanks, a 13-character start tag and "</" put the wrong name at
// column 20. The two bytes of the accented letter count as one column, so &nbsp; is at 12 and not
// 13. A tab is one column too, and CR LF is one line end.
TEST(XmlPostIndexTest, RefusalsNameTheFaultAndItsPlace) {
    TempDir dir;
    const std::pair<std::string, std::string> cases[] = {
        {"<tumblr>\n  <posts>\n    <post id=\"1\"></posts>\n</tumblr>",
         "Start-end tags mismatch at line 3, column 20."},
        {"<tumblr>\n<posts>\n<post id=1/>", "Error parsing element attribute at line 3, column 10."},
        {"", "The document has no root element at line 1, column 1."},
        {"<tumblr>\r\n<post>caf\xC3\xA9 &nbsp;</post></tumblr>",
         "Reference to undeclared entity &nbsp; at line 2, column 12."},
        {"<!DOCTYPE tumblr [\n <!ELEMENT post ANY> <!ATTLIST post type CDATA 'photo'>\n]>\n<tumblr/>",
         "DTD attribute declarations are not supported: attributes of <post> are declared in the "
         "document's DTD at line 2, column 22."},
        {"<!DOCTYPE tumblr [<!ENTITY % list \"\">\r\n\t%list;]><tumblr/>",
         "DTD parameter entities are not supported: %list; is referenced in the document's DTD at "
         "line 2, column 2."},
    };
    for (const auto& [content, reason] : cases) {
        const std::string path = dir.File("backup.xml");
        WriteFile(path, content);
        const Result<std::shared_ptr<const PostIndex>> load = OpenBackup(path);
        // A refusal is neither a success nor a cancelled load, and the text is checked only for
        // what it says after that.
        EXPECT_FALSE(load.Ok() || load.Cancelled()) << content;
        EXPECT_EQ(load.ErrorText(), reason) << content;
    }
    const std::string missing = dir.File("missing.xml");
    EXPECT_EQ(OpenBackup(missing).ErrorText(), "File not found: " + missing + ".");
    // A folder is a backup folder of JSON post files.
    EXPECT_EQ(FormatOf(dir.Path()), BackupFormat::Folder);
    // The folder is not empty at this point: the loop above left backup.xml in it, and an XML file
    // does not count as a post file.
    EXPECT_EQ(OpenBackup(dir.Path()).ErrorText(),
              "The folder " + dir.Path() + " holds no post file (*.json).");
}

// What a scan found, compared in full: the answer, the fault's place and reason, or the doubt and
// the posts.
struct ScanAnswer {
    // True does not promise that the tags match. A text with a mismatched, stray or missing end
    // tag still scans as well-formed, with structureInDoubt set, and so does one with a document
    // type declaration. A fault leaves the doubt and the posts at their defaults.
    bool wellFormed = false;
    int64_t faultLine = 0;
    int64_t faultColumn = 0;
    std::string faultReason;
    bool structureInDoubt = false;
    std::vector<PostRange> posts;
    bool operator==(const ScanAnswer&) const = default;
};

void PrintTo(const ScanAnswer& answer, std::ostream* out) {
    if (!answer.wellFormed) {
        *out << "fault at line " << answer.faultLine << ", column " << answer.faultColumn << ": "
             << answer.faultReason;
        return;
    }
    *out << (answer.structureInDoubt ? "well-formed, in doubt, " : "well-formed, sure, ")
         << answer.posts.size() << " posts:";
    for (const PostRange& post : answer.posts) {
        *out << " ";
        ql::PrintTo(post, out);
    }
}

// Scans the text as two parts, the second starting at byte split. A split equal to the size leaves
// the second part empty, which is how the test gets its one-part answer. The returned lists are
// positional and must follow the field order of ScanAnswer.
ScanAnswer ScanSplitAt(const std::string& text, size_t split) {
    Result<XmlTextIndex> check = CheckAndIndexXmlTextSplitAt(text, split);
    EXPECT_FALSE(check.Cancelled());
    if (!check)
        return {false, check.GetError().line, check.GetError().column, check.ErrorText(), false, {}};
    return {true, 0, 0, "", check.Value().structureInDoubt, std::move(check.Value().posts)};
}

std::string Repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// A big text is scanned in two parts on two threads; wherever the second part starts (inside a
// tag, a value, a reference, a character, a post, the declaration, right at the root's end tag),
// the answer, the fault, the doubt and every post's place must be the one-part scan's.
TEST(XmlPostIndexTest, EverySplitFindsTheOnePartPosts) {
    // Five posts count here. Post 3a lies inside another post, and the rest are decoys for a part
    // that starts in the middle of something: an escaped tag in a body, a '>' in an attribute
    // value, a post in a comment and an end tag in a CDATA section.
    const std::string posts =
        "\n  <post id=\"1\" type=\"photo\"><photo-caption>caf\xC3\xA9 &amp; t&#233;a</photo-caption>"
        "<photo-url max-width=\"1280\">http://m/1_1280.jpg</photo-url><tag>a</tag></post>"
        "\n  <post id=\"2\" type=\"text\"><regular-body>&lt;post type=\"photo\"&gt;</regular-body></post>"
        "\n  <post id=\"3\" type='ph&#111;to' url=\"a>b\"><photoset><photo><post id=\"3a\" type=\"photo\"/>"
        "</photo></photoset><!-- <post id=\"c\" type=\"photo\"> --></post >"
        "\n  <post id=\"4\" type=\"photo\"/>\n  <post id=\"5\" type=\"photo\" "
        "><![CDATA[</post>]]></post\n>\n";
    // The last 10 bytes are the root's end tag, 9 characters, and the line break. The case with a
    // fault near the end relies on this: cutting at size() - 10 puts the forbidden character right
    // before that end tag.
    const std::string backup =
        kDeclaration + "<tumblr version=\"1.0\"><posts>" + posts + "</posts></tumblr>\n";
    const struct {
        const char* name;
        std::string text;
        bool wellFormed;
        bool inDoubt;
        // With two lists the count is 1 + 5 = 6, since posts 0, x and 9 are not directly in a
        // posts list of the root. The post closed by the wrong tag is counted, giving 5 + 1 = 6,
        // but one whose start tag never ends is not, giving 5. For a text with a fault the number
        // is not compared.
        size_t posts; // how many the one-part scan finds
    } cases[] = {
        {"a small backup", backup, true, false, 5},
        {"a backup without its declaration", "<tumblr><posts>" + posts + "</posts></tumblr>", true, false, 5},
        {"posts outside the posts list and in two lists",
         "<tumblr><post id=\"0\" type=\"photo\"/><posts><post id=\"1\"/></posts><x><posts><post id=\"x\"/>"
         "</posts></x><posts>" +
             posts + "</posts><post id=\"9\"/></tumblr>",
         true, false, 6},
        {"another root", "<tumblr-backup><posts>" + posts + "</posts></tumblr-backup>", true, false, 0},
        {"nested elements",
         "<tumblr><posts>" + Repeat("<x a=\"1\">", 40) + "<post id=\"deep\"/>" + Repeat("</x >", 40) + posts +
             "</posts></tumblr>",
         true, false, 5},
        // Deeper than any backup, but a parser takes it: the parts must still agree on which
        // element a post below the split belongs to.
        {"posts after a thousand levels closed",
         "<tumblr><posts>" + Repeat("<x>", 1001) + Repeat("</x>", 1001) + "<post id=\"1\" type=\"photo\"/>" +
             "</posts><post id=\"2\" type=\"photo\"/></tumblr>",
         true, false, 1},
        {"a document type declaration",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE tumblr [<!ENTITY host \"http://a\"> <!-- > --> <?pi > ?>]>\n" +
             backup.substr(kDeclaration.size()),
         true, true, 5},
        {"an end tag closing another element",
         "<tumblr><posts>" + posts + "<post id=\"6\"></x></posts></tumblr>", true, true, 6},
        {"a stray end tag after the root", backup + "</tumblr>\n", true, true, 5},
        {"the root left open", kDeclaration + "<tumblr><posts>" + posts, true, true, 5},
        {"the text ends inside a post", kDeclaration + "<tumblr><posts>" + posts + "<post id=\"6\" type=\"ph",
         true, true, 5},
        {"a fault near the start", "<tumblr><posts><post id=\"&bad;\">" + posts + "</post></posts></tumblr>",
         false, false, 0},
        {"a fault near the end",
         backup.substr(0, backup.size() - 10) + "\x01" + backup.substr(backup.size() - 10), false, false, 0},
        {"an invalid byte near the end", "<tumblr><posts>" + posts + "<post>\xC3\x28</post></posts></tumblr>",
         false, false, 0},
        {"text after the root", backup + "and more", false, false, 0},
        {"a second root", backup + "<tumblr/>", false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScanAnswer whole = ScanSplitAt(c.text, c.text.size());
        // The splits are only worth comparing with a reference that is itself right. A failure
        // here ends the whole test, the later cases included.
        ASSERT_EQ(whole.wellFormed, c.wellFormed) << whole.faultReason;
        if (c.wellFormed) {
            EXPECT_EQ(whole.structureInDoubt, c.inDoubt);
            EXPECT_EQ(whole.posts.size(), c.posts);
        }
        // Both ends are included, so each part is empty once, and some splits fall between the two
        // bytes of the accented letter. The work grows with the square of the length: the
        // thousand-level case holds 3003 + 4004 = 7007 bytes of x tags and is scanned more than
        // 7000 times, so keep these texts short.
        for (size_t split = 0; split <= c.text.size(); ++split) {
            ScanAnswer parts = ScanSplitAt(c.text, split);
            if (parts != whole) { // the first split that differs tells enough
                EXPECT_EQ(parts, whole) << "split at " << split << " of " << c.text.size();
                break;
            }
        }
    }
}

// A text big enough for the cancel flag to be looked at, in each part of a split scan too: a flag
// set before the load stops it.
TEST(XmlPostIndexTest, CancelFlagStopsTheScanAndTheLoad) {
    std::string text = "<tumblr><posts>\n";
    // 600 << 10 is 614,400 bytes, passed by less than one line. Split in the middle, each part
    // still has about 300 KB, and each must be long enough for its scan to reach a look at the
    // flag.
    while (text.size() < (size_t{600} << 10))
        text += "<post id=\"1\" type=\"photo\"><photo-caption>caf\xC3\xA9</photo-caption></post>\n";
    text += "</posts></tumblr>\n";
    // Set before any scan starts, so the outcome does not depend on timing.
    const std::atomic<bool> cancel{true};
    EXPECT_TRUE(CheckAndIndexXmlText(text, &cancel).Cancelled());
    EXPECT_TRUE(CheckAndIndexXmlTextSplitAt(text, text.size() / 2, &cancel).Cancelled());
    // The same text with a clear flag must succeed, which shows that it was the flag that stopped
    // the scans and not a fault in the text.
    const std::atomic<bool> clear{false};
    EXPECT_TRUE(CheckAndIndexXmlText(text, &clear).Ok());

    TempDir dir;
    const std::string path = dir.File("backup.xml");
    WriteFile(path, text);
    EXPECT_TRUE(OpenBackup(path, &cancel).Cancelled());
    EXPECT_TRUE(OpenBackup(path, &clear).Ok());
}

} // namespace
} // namespace ql
