/*
 * Checks how a backup's XML is queried and read as text, and what a failed load says. The fixture
 * loads one sample into a whole document, and path queries on it are compared node by node with
 * what pugixml's own XPath engine selects. Other tests write files of their own for mixed text,
 * faults, encodings and a text of several megabytes. The last one goes through XmlSource and the
 * post index, where the count of posts and the place of a late fault can be worked out from how
 * the text was built.
 */
#include "tests/support/test_support.h"

#include "bench/whole_document.h"

#include "services/xml/xml_backup.h"
#include "services/xml/xml_source.h"
#include "services/xml/xml_text.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ql {
namespace {

using namespace test;

// The tests count on this shape: four posts over two lists, with 1, 3 and 4 being photo posts,
// post 4 without a url and post 3 with a line break and a nested element in its caption.
const char* kSample = R"(<?xml version="1.0"?>
<tumblr>
  <posts>
    <post id="1" type="photo" url="u1"><photo-url max-width="1280">a1280</photo-url><photo-url max-width="500">a500</photo-url><tag>x</tag><tag>y</tag></post>
    <post id="2" type="link" url="u2"><tag>z</tag></post>
    <post id="3" type="photo" url="u3"><photo-caption>line one
line <b>two</b></photo-caption><photoset><photo offset="o1"><photo-url max-width='1280'>b1</photo-url></photo><photo offset="o2"><photo-url max-width="1280">b2</photo-url></photo></photoset></post>
  </posts>
  <posts><post id="4" type="photo"/></posts>
</tumblr>)";

class XmlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.File("sample.xml");
        WriteFile(path_, kSample);
        Status loaded = document_.Load(path_);
        // A fatal failure in SetUp keeps the test body from running on an empty document.
        ASSERT_TRUE(loaded) << loaded.ErrorText();
    }

    // The nodes the general XPath engine selects, for comparison with our evaluation.
    static std::vector<pugi::xpath_node> Reference(const XmlNode& context, const std::string& query) {
        pugi::xpath_node_set set = pugi::xpath_query(query.c_str()).evaluate_node_set(context.Raw());
        // The engine does not promise document order for an unsorted set, and the comparison goes
        // item by item.
        set.sort();
        return {set.begin(), set.end()};
    }

    TempDir dir_;
    std::string path_;
    bench::WholeDocument document_;
};

TEST_F(XmlTest, SimplePathsSelectWhatXPathSelects) {
    XmlNode root = document_.DocumentElement();
    XmlNode post3 = root.SelectNodes("posts/post").Item(2);
    const std::pair<XmlNode, std::vector<std::string>> contexts[] = {
        {root,
         {"/tumblr/posts/post[@type='photo']", "/tumblr/posts/post[@type=\"link\"]", "posts/post",
          "posts/post/@id", "posts/post/tag", ".", "/tumblr", "/nothing/here", "posts/post[@type='video']"}},
        {post3,
         {"photoset/photo", ".", "photo-caption", "@url", "@missing", "tag",
          "photoset/photo/photo-url[@max-width=\"1280\"]", "photo-url[@max-width=\"1280\"]",
          // shapes the direct evaluation leaves to the XPath engine
          "..", "//photo-url", "photoset/photo[2]", "photoset/*", "photoset/photo[@offset = 'o2']"}},
    };
    for (const auto& [context, queries] : contexts) {
        for (const std::string& text : queries) {
            XmlQuery query(text);
            ASSERT_TRUE(query.IsValid()) << text;
            std::vector<pugi::xpath_node> expected = Reference(context, text);
            XmlNodeList all = context.SelectNodes(query);
            // Fatal, because the loop below indexes both lists by the expected size.
            ASSERT_EQ(all.Length(), static_cast<int32_t>(expected.size())) << text;
            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_TRUE(all.Item(static_cast<int32_t>(i)).Raw() == expected[i]) << text << " item " << i;
            XmlNode first = context.SelectSingleNode(query);
            // When nothing matches, the single-node form must give a null node. Otherwise it must
            // give the first match in document order.
            EXPECT_TRUE(expected.empty() ? first.IsNull() : first.Raw() == expected.front()) << text;
        }
    }
    // The comparisons above would pass just as well if each query went to the XPath engine, so
    // these lines pin which shapes are evaluated directly.
    EXPECT_TRUE(XmlQuery("photo-url[@max-width=\"500\"]").UsesFastPath());
    EXPECT_TRUE(XmlQuery("/tumblr/posts/post[@type='photo']").UsesFastPath());
    EXPECT_FALSE(XmlQuery("photoset/photo[2]").UsesFastPath());
}

TEST_F(XmlTest, NodeTextOfNothingAttributesAndElements) {
    XmlNode root = document_.DocumentElement();
    XmlNodeList photos = root.SelectNodes("/tumblr/posts/post[@type='photo']");
    ASSERT_EQ(photos.Length(), 3);
    EXPECT_EQ(NodeText(XmlNode()), "");
    EXPECT_EQ(NodeText(photos.Item(0).SelectSingleNode("@url")), "u1");
    EXPECT_EQ(NodeText(photos.Item(0).SelectSingleNode("photo-url[@max-width=\"500\"]")), "a500");
    EXPECT_EQ(NodeText(photos.Item(1).SelectSingleNode("photo-caption")), "line one\nline two");
    // The third photo post is post 4, which has no url: the query gives a null node and its text
    // is empty.
    EXPECT_EQ(NodeText(photos.Item(2).SelectSingleNode("@url")), "");
    EXPECT_EQ(NodeText(photos.Item(7)), "") << "an index out of range is no node";

    TempDir dir;
    WriteFile(dir.File("mixed.xml"), "<a>pre<![CDATA[<mid>]]><b>bold<i>it</i></b>post &amp; end<c/></a>");
    bench::WholeDocument mixed;
    ASSERT_TRUE(mixed.Load(dir.File("mixed.xml")));
    // The CDATA text joins its neighbours as it stands, the nested elements add their text in
    // document order, and &amp; comes out as '&'.
    EXPECT_EQ(NodeText(mixed.DocumentElement()), "pre<mid>bolditpost & end");
    EXPECT_EQ(NodeText(mixed.DocumentElement().SelectSingleNode("b")), "boldit");
    EXPECT_EQ(NodeText(mixed.DocumentElement().SelectSingleNode("c")), "");

    // A node's text is every text node below it, blanks included (the XPath text value).
    WriteFile(dir.File("blanks.xml"),
              "<a><c><b>cat</b> <i>dog</i></c><d>   </d><e>  <![CDATA[lead]]> tail</e></a>");
    bench::WholeDocument blanks;
    ASSERT_TRUE(blanks.Load(dir.File("blanks.xml")));
    EXPECT_EQ(NodeText(blanks.DocumentElement().SelectSingleNode("c")), "cat dog");
    EXPECT_EQ(NodeText(blanks.DocumentElement().SelectSingleNode("d")), "   ");
    EXPECT_EQ(NodeText(blanks.DocumentElement().SelectSingleNode("e")), "  lead tail");
    // A query that cannot be parsed gives an empty list.
    EXPECT_EQ(root.SelectNodes("not a query ((").Length(), 0);
    EXPECT_EQ(root.SelectNodes("count(posts)").Length(), 0) << "a number is no node set";
}

TEST_F(XmlTest, LoadFailuresGiveAReason) {
    struct Case {
        const char* name;
        // Null and "" are different cases: no file, and a file of zero bytes.
        const char* content; // nullptr: no file at all
        const char* reasonPart;
        bool folder = false; // a folder of that name instead of a file
    };
    const Case cases[] = {
        {"missing.xml", nullptr, "missing.xml"},
        {"mismatch.xml", "<a>\n  <b>\n  </c>\n</a>", "line 3, column"},
        {"empty.xml", "", "no root element"},
        {"text.xml", "just text", "line 1"},
        {"unclosed.xml", "<tumblr><posts>", "line 1"},
        {"backup.xml", nullptr, "/backup.xml is not a file.", true},
    };
    for (const auto& c : cases) {
        std::string path = dir_.File(c.name);
        if (c.folder) {
            std::filesystem::create_directory(path);
            // The post file makes this a plausible backup folder, yet a load that wants an XML
            // file must still refuse it.
            WriteFile(path + "/1.json", "{\"id\": 1, \"type\": \"photo\"}"); // a folder is no XML file
        } else if (c.content) {
            WriteFile(path, c.content);
        }
        bench::WholeDocument document;
        const std::string reason =
            c.folder ? document.Load(path).ErrorText() : OpenXmlBackup(path).ErrorText();
        EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << c.name << ": " << reason;
        // Each reason must be a sentence ending in a full stop. The empty check comes first
        // because back() on an empty string is undefined.
        EXPECT_TRUE(!reason.empty() && reason.back() == '.') << c.name << ": " << reason;
    }
}

TEST_F(XmlTest, ListsKeepTheirItems) {
    XmlNodeList posts = document_.DocumentElement().SelectNodes("posts/post");
    ASSERT_EQ(posts.Length(), 4);
    EXPECT_EQ(NodeText(posts.Item(2).SelectSingleNode("@id")), "3");
    // Four items have the indexes 0 to 3, so 4 is the first one past the end.
    EXPECT_TRUE(posts.Item(4).IsNull());
    EXPECT_TRUE(posts.Item(-1).IsNull());
}

TEST(XmlEncodingTest, ByteOrderMarkAndUtf16AreRead) {
    TempDir dir;
    std::string bom = dir.File("bom.xml");
    WriteFile(bom, "\xEF\xBB\xBF<a><b>\xC3\xA9t\xC3\xA9</b></a>");
    bench::WholeDocument document;
    ASSERT_TRUE(document.Load(bom));
    EXPECT_EQ(NodeText(document.DocumentElement().SelectSingleNode("b")), "\xC3\xA9t\xC3\xA9");

    std::string utf16 = dir.File("utf16.xml");
    // <a>é</a> in UTF-16 little-endian after its byte-order mark: 18 bytes, with NULs inside.
    const char kUtf16[] = "\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0";
    static_assert(sizeof kUtf16 - 1 == 18);
    // The length is given because a string built from the bare pointer would stop at the first
    // zero byte, after 3 bytes. The 1 taken off is the literal's own terminator, leaving 2 bytes
    // of mark and 8 characters of 2 bytes each.
    WriteFile(utf16, std::string(kUtf16, sizeof kUtf16 - 1));
    // The same document object loads a second file, and its first content must be gone afterwards.
    Status loadedUtf16 = document.Load(utf16);
    ASSERT_TRUE(loadedUtf16) << loadedUtf16.ErrorText();
    EXPECT_EQ(NodeText(document.DocumentElement()), "\xC3\xA9");
}

// A big file is read whole, every byte in its place, and a fault far into it is placed by its line.
TEST(XmlBigFileTest, ABigFileIsReadWholeAndAFaultPlacedByItsLine) {
    TempDir dir;
    const int kPosts = 200'000; // about 11 MB
    std::string text = "<tumblr><posts>\n";
    for (int i = 0; i < kPosts; ++i)
        text += "<post id=\"" + std::to_string(i) + "\" type=\"photo\"><tag>t" + std::to_string(i) +
                "</tag></post>\n";
    text += "</posts></tumblr>\n";
    // Guards the premise: the text must stay above 8 MiB, or 8,388,608 bytes, to count as big
    // here.
    ASSERT_GT(text.size(), size_t{8} << 20);
    std::string path = dir.File("big.xml");
    WriteFile(path, text);

    XmlSource source;
    Status read = source.Read(path);
    ASSERT_TRUE(read) << read.ErrorText();
    EXPECT_TRUE(source.Text() == text); // not EXPECT_EQ: it would print 11 MB
    const Result<std::shared_ptr<const XmlPostIndex>> load = OpenXmlBackup(path);
    ASSERT_TRUE(load) << load.ErrorText();
    EXPECT_EQ(load.Value()->Posts().size(), size_t{kPosts});

    size_t late = text.find("<tag>t140000<");
    text.replace(late + 5, 1, "\x01");
    WriteFile(path, text);
    const Result<std::shared_ptr<const XmlPostIndex>> refused = OpenXmlBackup(path);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.ErrorText(), "Character U+0001 is not allowed in XML at line 140002, column 37.");
}

} // namespace
} // namespace ql
