/*
 * Runs the crop on small XML backups written to a temporary folder and checks what comes out,
 * either byte for byte or as the list of post ids that stayed. Post and Backup build the input
 * text, CropFile reads in.xml and writes out.xml, and PostIds loads the result again through the
 * XML layer, so checks on which posts stay don't depend on layout. Other tests make the parse, the
 * save or the read fail and look at what is left on disk. The helpers for GUID shape, file names,
 * summary text and file identity are called directly, without a crop.
 */
#include "tests/support/test_support.h"

#include "bench/whole_document.h"

#include "crop/crop_document.h"
#include "crop/crop_run.h"
#include "crop/cropped_file_name.h"
#include "crop/cropped_text_writer.h"
#include "crop/guid_text.h"
#include "services/xml/xml_backup.h"
#include "services/xml/xml_text.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ql {
namespace {

using namespace test;

// The same digits in groups of 8, 4, 4, 4 and 12, once in capitals and once in small letters, so
// swapping one for the other changes letter case alone.
constexpr const char* kGuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";
constexpr const char* kSmallGuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

// The shape counts wherever it starts, even straight after a letter such as x. In the case with
// eight leading hyphens the GUID begins at offset 8, so a scan that jumps ahead after a failed
// match must not pass over that start.
TEST(GuidText, FindsTheShapeAnywhereInEitherCase) {
    const struct {
        std::string text;
        bool holds;
    } cases[] = {
        {kGuid, true},
        {kSmallGuid, true},
        {std::string("look at ") + kGuid + " here", true},
        {std::string("{") + kGuid + "}", true},
        {std::string("x") + kGuid, true},
        {"0F8FAD5B-D9CB-469F-A165-70867728950", false},  // 11 digits in the last group
        {"0F8FAD5BD9CB-469F-A165-70867728950E", false},  // a hyphen missing
        {"0F8FAD5-BD9CB-469F-A165-70867728950E", false}, // hyphen in the wrong place
        {"0G8FAD5B-D9CB-469F-A165-70867728950E", false}, // G is no hexadecimal digit
        {"--------0F8FAD5B-D9CB-469F-A165-70867728950E", true},
        {"", false},
        {"a-b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HoldsGuid(c.text), c.holds) << c.text;
}

// The extension starts at the last dot of the last path part: blog.2024.xml splits before .xml,
// while the dot in the folder me.v2 is no extension and the mark goes at the end. The extension's
// letter case is kept.
TEST(CroppedFileName, PutsTheMarkBeforeTheExtension) {
    const std::pair<std::string, std::string> cases[] = {
        {"/home/me/blog.xml", "/home/me/blog [Cropped].xml"},
        {"/home/me/blog.XML", "/home/me/blog [Cropped].XML"},
        {"/home/me/blog", "/home/me/blog [Cropped]"},
        {"/home/me.v2/blog", "/home/me.v2/blog [Cropped]"},
        {"/home/me/blog.2024.xml", "/home/me/blog.2024 [Cropped].xml"},
        {"blog.xml", "blog [Cropped].xml"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(MakeCroppedFileName(input), expected) << input;
}

// Values go in as they are, without escaping, so callers pass text that is already valid XML. An
// empty caption leaves its element out, but an empty type still writes type="", which is not the
// same as a post without the attribute; cases that need the latter spell the post out by hand.
std::string Post(const std::string& id, const std::string& type, const std::string& caption,
                 const std::vector<std::string>& tags) {
    std::string xml = "<post id=\"" + id + "\" type=\"" + type + "\">";
    if (!caption.empty())
        xml += "<photo-caption>" + caption + "</photo-caption>";
    for (const std::string& tag : tags)
        xml += "<tag>" + tag + "</tag>";
    return xml + "</post>";
}

// Puts no white space between posts; an empty list gives an empty posts element, not a missing
// one.
std::string Backup(const std::vector<std::string>& posts) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tumblr version=\"1.0\"><posts>";
    for (const std::string& post : posts)
        xml += post;
    return xml + "</posts></tumblr>";
}

// The ids of the posts in a file, in order, read back through the XML layer.
std::string PostIds(const std::string& path) {
    bench::WholeDocument document;
    // The failure comes back as text because an empty string would equal the expected value of the
    // cases where no post stays, and an unreadable output would then pass.
    if (Status loaded = document.Load(path); !loaded)
        return "unreadable: " + loaded.ErrorText();
    std::string ids;
    // Selects the attributes, not the posts, so a post without an id would not show up in the
    // result.
    XmlNodeList posts = document.DocumentElement().SelectNodes("/tumblr/posts/post/@id");
    for (int32_t k = 0; k < posts.Length(); ++k)
        ids += (ids.empty() ? "" : " ") + NodeText(posts.Item(k));
    return ids;
}

// A photo post stays if its caption or one of its tags holds a GUID. The type must be exactly
// photo: in the last case "Photo" and the empty type are both removed as non-photo, so 4 posts
// less 2 leaves 2.
TEST(CropFile, KeepsPhotoPostsWithAGuidInTheCaptionOrATag) {
    const std::string guid = kGuid;
    const struct {
        const char* name;
        std::vector<std::string> posts;
        // In order: before, non-photo removed, non-GUID removed, GUID tags found, after. Before
        // less the two removals gives after, as in 3 - 1 - 1 = 1. The fourth counts posts kept by
        // a tag, not tags: two GUID tags on one post give 1, and a GUID in the caption gives 0
        // whatever the tags hold.
        CropCounts counts;
        std::string remaining;
    } cases[] = {
        {"no GUID anywhere",
         {Post("1", "photo", "a cat", {"cats"}), Post("2", "text", "", {}), Post("3", "quote", "", {})},
         {3, 2, 1, 0, 0},
         ""},
        {"GUID inside the caption's words, counted nowhere",
         {Post("1", "photo", "see " + guid + "there", {})},
         {1, 0, 0, 0, 1},
         "1"},
        {"small letters in the second of three tags",
         {Post("1", "photo", "", {"one", kSmallGuid, "two"})},
         {1, 0, 0, 1, 1},
         "1"},
        {"braces around a tag's GUID", {Post("1", "photo", "", {"{" + guid + "}"})}, {1, 0, 0, 1, 1}, "1"},
        {"two GUID tags count once", {Post("1", "photo", "", {guid, guid})}, {1, 0, 0, 1, 1}, "1"},
        {"caption and tag: the caption decides, no count",
         {Post("1", "photo", guid, {guid})},
         {1, 0, 0, 0, 1},
         "1"},
        {"near misses do not count",
         {Post("1", "photo", "0F8FAD5BD9CB-469F-A165-70867728950E", {"0F8FAD5B-D9CB-469F-A165-70867728950"})},
         {1, 0, 1, 0, 0},
         ""},
        {"a GUID on a text post does not keep it",
         {Post("1", "text", guid, {guid}), Post("2", "photo", "", {guid}), Post("3", "photo", "", {})},
         {3, 1, 1, 1, 1},
         "2"},
        {"no posts at all", {}, {0, 0, 0, 0, 0}, ""},
        // post[@type!='photo'] takes no post without a type, and post[@type='photo'] neither.
        {"a post without a type stays, counted nowhere",
         {"<post id=\"1\"><tag>" + guid + "</tag></post>", "<post id=\"2\" kind=\"photo\"/>",
          Post("3", "Photo", guid, {}), Post("4", "", "", {})},
         {4, 2, 0, 0, 2},
         "1 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so an out.xml from the case before can't be taken for this
        // one's result.
        TempDir dir;
        WriteFile(dir.File("in.xml"), Backup(c.posts));
        const Result<CropReport> cropped = CropFile(dir.File("in.xml"), dir.File("out.xml"));
        // A failure here ends the whole test, not just this case, since Value() below needs a
        // result.
        ASSERT_TRUE(cropped) << cropped.ErrorText();
        const CropReport& outcome = cropped.Value();
        EXPECT_EQ(outcome.counts.before, c.counts.before);
        EXPECT_EQ(outcome.counts.nonPhotoRemoved, c.counts.nonPhotoRemoved);
        EXPECT_EQ(outcome.counts.nonGuidRemoved, c.counts.nonGuidRemoved);
        EXPECT_EQ(outcome.counts.foundGuidTags, c.counts.foundGuidTags);
        EXPECT_EQ(outcome.counts.after, c.counts.after);
        EXPECT_EQ(PostIds(dir.File("out.xml")), c.remaining);
        EXPECT_EQ(ReadFile(dir.File("in.xml")), Backup(c.posts)) << "the input must never change";
    }
}

// A removed post takes its own indentation and one line break with it, so no blank line is left
// and the closing posts tag keeps its two spaces. The total attribute stays at 3, as it is part of
// the text that is copied, not counted again.
TEST(CropFile, LeavesEverythingButTheRemovedPostsAsItWas) {
    const std::string guid = kGuid;
    // Holds what writing from a parsed tree could change: escaped markup, a two-byte UTF-8 letter,
    // the spaces inside a tag and the layout between elements.
    const std::string kept = "    <post id=\"2\" type=\"photo\" date=\"x\">\n"
                             "      <photo-caption>&lt;b&gt;Bold&lt;/b&gt; &amp; " +
                             guid +
                             " caf\xC3\xA9</photo-caption>\n"
                             "      <photo-url max-width=\"1280\">http://p/1.jpg</photo-url>\n"
                             "      <tag>  spaced  </tag>\n"
                             "    </post>\n";
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                             "<tumblr version=\"1.0\">\n"
                             "  <!-- written by hand -->\n"
                             "  <tumblelog name=\"me\" title=\"Me\">About <i>me</i></tumblelog>\n"
                             "  <posts start=\"0\" total=\"3\">\n";
    const std::string tail = "  </posts>\n</tumblr>";
    const std::string input = head +
                              "    <post id=\"1\" type=\"text\"><regular-body>x</regular-body></post>\n" +
                              kept + "    <post id=\"3\" type=\"photo\"><tag>none</tag></post>\n" + tail;
    TempDir dir;
    WriteFile(dir.File("in.xml"), input);
    const Result<CropReport> outcome = CropFile(dir.File("in.xml"), dir.File("out.xml"));
    ASSERT_TRUE(outcome) << outcome.ErrorText();
    EXPECT_EQ(ReadFile(dir.File("out.xml")), head + kept + tail);
}

// XML parsers turn \r\n into \n and may merge CDATA into plain text, so this output can match only
// if the kept text is copied from the source. The GUID must also be found inside the CDATA
// section, and no declaration may be added where the input has none.
TEST(CropFile, KeepsLineEndsSectionsAndTheAbsenceOfADeclaration) {
    const std::string guid = kGuid;
    const std::string kept = "<post id=\"2\" type=\"photo\">\r\n<photo-caption><![CDATA[<b>" + guid +
                             "</b>]]></photo-caption><?app keep?></post>\r\n";
    const std::string head = "<!DOCTYPE tumblr><tumblr>\r\n<posts>\r\n";
    const std::string tail = "</posts>\r\n</tumblr>";
    TempDir dir;
    WriteFile(dir.File("in.xml"), head + "<post id=\"1\" type=\"quote\"/>\r\n" + kept + tail);
    ASSERT_TRUE(CropFile(dir.File("in.xml"), dir.File("out.xml")));
    EXPECT_EQ(ReadFile(dir.File("out.xml")), head + kept + tail);
}

// Code that calls itself once per level would run out of stack here, whether while parsing,
// searching or removing. The deep post is a text post, so it has to be read through and then
// dropped, with the photo post after it still found.
TEST(CropFile, RemovesAPostNestedDeeperThanTheStackCouldFollow) {
    constexpr int kDepth = 300'000;
    std::string deep;
    // Each level takes 7 characters, 3 to open and 4 to close, so the string is about 2.1 million
    // long and is built without growing again.
    deep.reserve(kDepth * 7 + 100);
    for (int i = 0; i < kDepth; ++i)
        deep += "<a>";
    for (int i = 0; i < kDepth; ++i)
        deep += "</a>";
    TempDir dir;
    WriteFile(dir.File("in.xml"),
              Backup({"<post id=\"1\" type=\"text\">" + deep + "</post>", Post("2", "photo", kGuid, {})}));
    const Result<CropReport> outcome = CropFile(dir.File("in.xml"), dir.File("out.xml"));
    ASSERT_TRUE(outcome) << outcome.ErrorText();
    EXPECT_EQ(outcome.Value().counts.nonPhotoRemoved, 1);
    EXPECT_EQ(PostIds(dir.File("out.xml")), "2");
}

// The single byte E9 must become C3 A9, and the declaration must change with it: if it still named
// ISO-8859-1, the next load would read those two bytes as two letters.
TEST(CropFile, WritesAnotherEncodingAsUtf8ThatLoadsAgain) {
    TempDir dir;
    const std::string guid = kGuid;
    WriteFile(dir.File("in.xml"), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<tumblr><posts>"
                                  "<post id=\"1\" type=\"photo\"><photo-caption>caf\xE9 " +
                                      guid + "</photo-caption></post></posts></tumblr>");
    ASSERT_TRUE(CropFile(dir.File("in.xml"), dir.File("out.xml")));
    const std::string out = ReadFile(dir.File("out.xml"));
    EXPECT_NE(out.find("encoding=\"UTF-8\""), std::string::npos) << out;
    EXPECT_NE(out.find("caf\xC3\xA9 "), std::string::npos) << out;
    EXPECT_EQ(PostIds(dir.File("out.xml")), "1");
}

TEST(CropFile, AFileThatDoesNotParseWritesNothing) {
    TempDir dir;
    WriteFile(dir.File("in.xml"), "<tumblr><posts><post type=\"photo\"></posts>");
    const Result<CropReport> outcome = CropFile(dir.File("in.xml"), dir.File("out.xml"));
    ASSERT_FALSE(outcome);
    // rfind with position 0 can match only at the start, so this tests the prefix. The next check
    // asks that something follows it, without fixing the parser's own wording.
    EXPECT_EQ(outcome.ErrorText().rfind("Can't parse XML file.\r\n\r\n", 0), 0u) << outcome.ErrorText();
    EXPECT_GT(outcome.ErrorText().size(), std::string("Can't parse XML file.\r\n\r\n").size());
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.xml")));
}

TEST(CropFile, ASaveThatFailsLeavesNoFileBehind) {
    TempDir dir;
    WriteFile(dir.File("in.xml"), Backup({Post("1", "photo", kGuid, {})}));
    // The output's name is taken by a folder: the write cannot end in a file of that name.
    std::filesystem::create_directory(dir.File("out.xml"));
    const Result<CropReport> outcome = CropFile(dir.File("in.xml"), dir.File("out.xml"));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.ErrorText().rfind(dir.File("out.xml") + "\r\n\r\nCan't save cropped XML file.", 0), 0u)
        << outcome.ErrorText();
    // Lists the folder to catch a partly written or temporary file under another name. It is
    // sorted because directory_iterator gives no set order; the out.xml in the list is the folder
    // made above, which must also stay empty.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"in.xml", "out.xml"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("out.xml")));
}

// Opens the index and writes in two separate calls instead of using CropFile, because the cut has
// to fall between them.
TEST(CropFile, AnInputCutWhileItIsCroppedWritesNothing) {
    TempDir dir;
    const std::string input = dir.File("in.xml");
    std::string text = "<tumblr><posts>\n";
    // About 71 bytes a post, some 215,000 in all, so cutting the file to 100 bytes takes away
    // whole pages and not just the end of the first.
    for (int i = 0; i < 3000; ++i)
        text += "<post id=\"" + std::to_string(i) +
                "\" type=\"regular\"><regular-body>text</regular-body></post>\n";
    WriteFile(input, text + "</posts></tumblr>\n");
    Result<std::shared_ptr<const XmlPostIndex>> load = OpenXmlBackup(input);
    ASSERT_TRUE(load) << load.ErrorText();
    // Only a reference: load owns the index and must outlive its use below.
    const XmlPostIndex& index = *load.Value();

    std::filesystem::resize_file(input, 100); // the crop's read of the rest meets lost pages
    const std::string output = dir.File("out.xml");
    const Status cropped = WriteCroppedText(index, std::vector<uint8_t>(index.Posts().size(), 0), output);
    EXPECT_EQ(cropped.ErrorText(), "The file changed while it was read.");
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST(CropSummary, LinesUpTheValuesUnderTheirLabels) {
    CropReport outcome;
    // Five different numbers, so two fields swapped in the summary would show.
    outcome.counts = {12, 3, 4, 2, 5};
    outcome.openTime = "0.125 s";
    outcome.parseTime = "0.010 s";
    outcome.saveTime = "1.500 s";
    // Each block has its own value column: 19 characters in for the counts and 15 for the times.
    // Lines end in \r\n, with none after the last.
    EXPECT_EQ(CropSummaryText(outcome), "Summary\r\n"
                                        "\r\n"
                                        "Were before:       12\r\n"
                                        "Deleted non-photo: 3\r\n"
                                        "Deleted non-GUID:  4\r\n"
                                        "Found GUID tags:   2\r\n"
                                        "Become after:      5\r\n"
                                        "\r\n"
                                        "Time to open:  0.125 s\r\n"
                                        "Time to parse: 0.010 s\r\n"
                                        "Time to save:  1.500 s");
}

// Both files hold the same text, so comparing contents would wrongly call them one. The dotted
// path and the symbolic link must lead to the same file, and a name that doesn't exist yet must
// give false, not an error.
TEST(SameFile, KnowsOneFileUnderItsOtherNames) {
    TempDir dir;
    WriteFile(dir.File("a.xml"), "x");
    WriteFile(dir.File("b.xml"), "x");
    std::filesystem::create_symlink(dir.File("a.xml"), dir.File("link.xml"));
    EXPECT_TRUE(IsSameFile(dir.File("a.xml"), dir.File("a.xml")));
    EXPECT_TRUE(IsSameFile(dir.File("a.xml"), dir.Path() + "/./a.xml"));
    EXPECT_TRUE(IsSameFile(dir.File("a.xml"), dir.File("link.xml")));
    EXPECT_FALSE(IsSameFile(dir.File("a.xml"), dir.File("b.xml")));
    EXPECT_FALSE(IsSameFile(dir.File("a.xml"), dir.File("new.xml")));
}

} // namespace
} // namespace ql
