/*
 * Checks how JSON backups, one file or a folder of post files, become posts, judged by the text,
 * counts and messages that come out of GeneratePost. The first tests write the same posts twice,
 * as JSON and as hand-made v1 XML, run both through the generation and compare the texts; the
 * later ones compare with texts and messages spelled out here. Inputs go into a temporary folder,
 * or come from the test data folder, and must be written before the generation that reads them.
 * Expected texts run from the oldest post to the newest, because the walk starts at the end of a
 * document that is ordered newest first. The last test calls AppendXmlEscaped directly, without a
 * backup.
 */
#include "tests/support/test_support.h"

#include "engine/generate_post.h"
#include "services/json/v2_post.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ql {
namespace {

using namespace test;

// Every method's text from one backup file, in BB code; a failure's messages instead.
std::vector<std::string> AllMethods(const std::string& path, bool textPostPictures = false) {
    // The place in the list is the method's number, so a failure must still add an entry. Its
    // messages take the text's place, and a method that fails for one input and works for the
    // other shows up as a difference at its own index.
    std::vector<std::string> texts;
    for (int32_t method = 0; method <= 26; ++method) {
        GenerationRequest request = Request(method, path, "", SettingsFor(post_format::BBCode, 0, "More"));
        // Set on the request, not in the settings, before GeneratePost reads it. It decides
        // whether text posts with pictures in their body take part.
        request.textPostPictures = textPostPictures;
        GenerationResult result = GeneratePost(request);
        texts.push_back(result.Ok() ? result.Value().text : "failed: " + MessageTexts(result));
    }
    return texts;
}

// Builds the long and deeply nested inputs below, such as 999 opening brackets. With times at 0
// the text is empty.
std::string Repeated(const std::string& piece, int times) {
    std::string text;
    for (int k = 0; k < times; ++k)
        text += piece;
    return text;
}

// A picture with an address at each of the widths the engine reads.
Picture Sizes(const std::string& at1280, const std::string& at500, const std::string& at250,
              const std::string& at75) {
    // The order of the arguments is that of the widths, largest first. The addresses must already
    // be escaped for XML, since they stand for what a v1 file would hold.
    return Picture{{{"1280", at1280}, {"500", at500}, {"250", at250}, {"75", at75}}};
}

Picture Same(const std::string& url) {
    return Sizes(url, url, url, url);
}

// One input in two forms. The values in posts are written as they stand in the XML file, with
// their escapes: a JSON address ending in ?a=1&b=2 is ?a=1&amp;b=2 here. The posts stand newest
// first, whatever order the JSON has, because the v1 document gives the order that the JSON
// reading must reach.
struct Case {
    const char* name;
    std::string json;
    std::vector<TestPost> posts; // the same posts as v1 XML, written by hand
    bool textPostPictures = false;
};

// Legacy photo sizes as the API lists them.
const char* kSizes = R"([{"url":"http://m/a_1280.jpg","width":1280},{"url":"http://m/a_500.jpg","width":500},
    {"url":"http://m/a_250.jpg","width":250},{"url":"http://m/a_100.jpg","width":100},
    {"url":"http://m/a_75sq.jpg","width":75}])";

// The picture cases show how a missing width is filled. With 640, 500, 250 and 75 given, the 640
// address serves as the 1280 one; with 1280 and 400, the 400 one serves for 500, 250 and 75. An
// entry without an address gives no picture, while one with no usable width still does: of d_x
// without a width and d_y with the width "wide", the first is taken. An original_size of 2048 does
// not displace the listed 1280.
std::vector<Case> Cases() {
    // The id case fixes order and repeats. Times 6, 5, 5 and 1 put 18446744073709551615 first and
    // 0 last, and of the two posts at time 5 the greater id, ending in 995, comes before 993. That
    // 995 is read from id_string, which wins over the id 1 beside it. The repeats at times 99 and
    // 98 would lead the list if they replaced the first copies, so they must be dropped before
    // sorting by time can favour them.
    return {
        {"photo with sizes, url with slug, tags",
         std::string(R"({"response":{"blog":{"url":"https://b.tumblr.com/"},"posts":[{"id":11,"type":"photo",
            "post_url":"https://b.tumblr.com/post/11/a-slug?x=1#f","timestamp":5,"caption":"<p>Cap</p>",
            "tags":["two words","Ünï",7],"photos":[{"alt_sizes":)") +
             kSizes + R"(,"original_size":{"url":"http://m/a_raw.jpg","width":2048}}]}]}})",
         {{.url = "https://b.tumblr.com/post/11",
           .urlWithSlug = "https://b.tumblr.com/post/11/a-slug?x=1#f",
           .caption = "&lt;p&gt;Cap&lt;/p&gt;",
           .tags = {"two words", "Ünï"},
           .pictures = {Sizes("http://m/a_1280.jpg", "http://m/a_500.jpg", "http://m/a_250.jpg",
                              "http://m/a_75sq.jpg")}}}},
        {"photoset without 1280, a picture with one size, a picture with no address",
         R"([{"id":12,"type":"photo","post_url":"http://b.tumblr.com/post/12","photos":[
            {"alt_sizes":[{"url":"http://m/b_640.jpg","width":640},{"url":"http://m/b_500.jpg","width":500},
             {"url":"http://m/b_250.jpg","width":250},{"url":"http://m/b_75.jpg","width":75}]},
            {"original_size":{"url":"http://m/c_400.jpg","width":400}},
            {"alt_sizes":[{"width":500}]},
            {"alt_sizes":[{"url":"http://m/d_x.jpg"},{"url":"http://m/d_y.jpg","width":"wide"}]}]}])",
         {{.url = "http://b.tumblr.com/post/12",
           .urlWithSlug = "http://b.tumblr.com/post/12",
           .pictures = {Sizes("http://m/b_640.jpg", "http://m/b_500.jpg", "http://m/b_250.jpg",
                              "http://m/b_75.jpg"),
                        Same("http://m/c_400.jpg"), Same("http://m/d_x.jpg")}}}},
        {"no post_url: the blog's url, the blog name, nothing",
         R"({"response":{"blog":{"url":"https://r.example/"},"posts":[
            {"id":21,"type":"photo","slug":"s","timestamp":3,"photos":[{"original_size":{"url":"http://m/1","width":9}}]},
            {"id":22,"type":"photo","blog":{"url":"http://own.example/"},"timestamp":2,
             "photos":[{"original_size":{"url":"http://m/2","width":9}}]}]}})",
         {{.url = "https://r.example/post/21",
           .urlWithSlug = "https://r.example/post/21/s",
           .pictures = {Same("http://m/1")}},
          {.url = "http://own.example/post/22",
           .urlWithSlug = "http://own.example/post/22",
           .pictures = {Same("http://m/2")}}}},
        {"no post_url and no blog: from the blog name, or empty",
         R"([{"id":31,"type":"photo","blog_name":"nm","timestamp":2,"photos":[{"original_size":{"url":"http://m/1","width":9}}]},
            {"id":32,"type":"photo","timestamp":1,"photos":[{"original_size":{"url":"http://m/2","width":9}}]}])",
         {{.url = "https://nm.tumblr.com/post/31",
           .urlWithSlug = "https://nm.tumblr.com/post/31",
           .pictures = {Same("http://m/1")}},
          {.pictures = {Same("http://m/2")}}}},
        {"NPF: trail pictures and text first, then the post's own; no image: original type",
         R"([{"id":41,"type":"blocks","post_url":"https://b.tumblr.com/post/41/npf","timestamp":9,
             "trail":[{"content":[{"type":"text","text":"root <b> & co"},
                                  {"type":"image","media":[{"url":"http://m/t_1280","width":1280},{"url":"http://m/t_400","width":400}]}]}],
             "content":[{"type":"image","media":[{"url":"http://m/o_540","width":540}],"poster":[{"url":"http://m/p","width":50}]},
                        {"type":"text","text":"own","subtype":"heading1"},{"type":"link","url":"http://l"}],
             "layout":[{"type":"rows","display":[{"blocks":[0]}]}]},
            {"id":42,"type":"blocks","original_type":"quote","timestamp":8,"content":[{"type":"text","text":"q"}]},
            {"id":43,"type":"text","timestamp":7,"content":[{"type":"image","media":[{"url":"http://m/n","width":100}]}]}])",
         {{.url = "https://b.tumblr.com/post/41",
           .urlWithSlug = "https://b.tumblr.com/post/41/npf",
           .caption = "&lt;p&gt;root &amp;lt;b&amp;gt; &amp;amp; co&lt;/p&gt;\n&lt;p&gt;own&lt;/p&gt;",
           .pictures = {Sizes("http://m/t_1280", "http://m/t_400", "http://m/t_400", "http://m/t_400"),
                        Same("http://m/o_540")}},
          {.type = "quote"},
          {.pictures = {Same("http://m/n")}}}},
        {"ids above 2^53 kept exact, order by time then id, duplicates",
         R"([{"id":9007199254740993,"type":"photo","timestamp":5,"blog_name":"b","photos":[{"original_size":{"url":"http://m/1","width":9}}]},
            {"id":1,"id_string":"9007199254740995","type":"photo","timestamp":5,"blog_name":"b","photos":[{"original_size":{"url":"http://m/2","width":9}}]},
            {"id":18446744073709551615,"type":"photo","timestamp":6,"blog_name":"b","photos":[{"original_size":{"url":"http://m/3","width":9}}]},
            {"id":9007199254740993,"type":"photo","timestamp":99,"blog_name":"b","photos":[{"original_size":{"url":"http://m/dup","width":9}}]},
            {"id":0,"type":"photo","timestamp":1,"blog_name":"b","photos":[{"original_size":{"url":"http://m/0","width":9}}]},
            {"id":0,"type":"photo","timestamp":98,"blog_name":"b","photos":[{"original_size":{"url":"http://m/0dup","width":9}}]}])",
         {{.url = "https://b.tumblr.com/post/18446744073709551615",
           .urlWithSlug = "https://b.tumblr.com/post/18446744073709551615",
           .pictures = {Same("http://m/3")}},
          {.url = "https://b.tumblr.com/post/9007199254740995",
           .urlWithSlug = "https://b.tumblr.com/post/9007199254740995",
           .pictures = {Same("http://m/2")}},
          {.url = "https://b.tumblr.com/post/9007199254740993",
           .urlWithSlug = "https://b.tumblr.com/post/9007199254740993",
           .pictures = {Same("http://m/1")}},
          {.url = "https://b.tumblr.com/post/0",
           .urlWithSlug = "https://b.tumblr.com/post/0",
           .pictures = {Same("http://m/0")}}}},
        {"likes: ordered by the time each was liked",
         R"({"response":{"liked_posts":[
            {"id":51,"type":"photo","timestamp":1,"liked_timestamp":10,"post_url":"http://b/post/51","photos":[{"original_size":{"url":"http://m/1","width":9}}]},
            {"id":52,"type":"photo","timestamp":9,"liked_timestamp":20,"post_url":"http://b/post/52","photos":[{"original_size":{"url":"http://m/2","width":9}}]}],"liked_count":2}})",
         {{.url = "http://b/post/52", .urlWithSlug = "http://b/post/52", .pictures = {Same("http://m/2")}},
          {.url = "http://b/post/51", .urlWithSlug = "http://b/post/51", .pictures = {Same("http://m/1")}}}},
        {"escapes, surrogate pairs, dropped characters, other types",
         "\xEF\xBB\xBF"
         R"( [{"id":61,"type":"photo","post_url":"http:\/\/b\/post\/61","timestamp":3,
            "caption":"\u003Cb\u003E\ud83d\ude00\ud800x\u0001\u0000\uffff\ttab","tags":["\ud83d\ude00"],
            "photos":[{"original_size":{"url":"http://m/1?a=1&b=2","width":9}}]},
            {"id":62,"type":"chat","timestamp":2},{"id":63,"type":"photo","timestamp":1,"photos":[]},
            {"id":64,"type":"note","timestamp":1}])",
         {{.url = "http://b/post/61",
           .urlWithSlug = "http://b/post/61",
           .caption = "&lt;b&gt;\xF0\x9F\x98\x80x\ttab",
           .tags = {"\xF0\x9F\x98\x80"},
           .pictures = {Same("http://m/1?a=1&amp;b=2")}},
          {.type = "conversation"},
          {.type = "regular"},
          {.type = "answer"}}},
        {"text posts with pictures, when asked for",
         R"([{"id":71,"type":"text","post_url":"http://b/post/71","timestamp":2,
             "body":"<p>hi<\/p><img src=\"https://64.media.tumblr.com/x_540.jpg\"/><IMG alt='' SRC='http://elsewhere.com/y.jpg'><img src='https://65.media.tumblr.com/z.gif?a=1&amp;b=2'>"}])",
         {{.url = "http://b/post/71",
           .urlWithSlug = "http://b/post/71",
           .caption = "&lt;p&gt;hi&lt;/p&gt;&lt;img "
                      "src=\"https://64.media.tumblr.com/x_540.jpg\"/&gt;&lt;IMG alt='' "
                      "SRC='http://elsewhere.com/y.jpg'&gt;&lt;img "
                      "src='https://65.media.tumblr.com/z.gif?a=1&amp;amp;b=2'&gt;",
           .pictures = {Same("https://64.media.tumblr.com/x_540.jpg"),
                        Same("https://65.media.tumblr.com/z.gif?a=1&amp;b=2")}}},
         true},
    };
}

// The posts read from JSON give every method the text the same posts give as v1 XML.
TEST(V2ReadTest, JsonGivesWhatTheSamePostsGiveAsXml) {
    // One folder serves the whole test: in.json and in.xml are overwritten for each case, so a
    // case's texts must be taken before the next one is written.
    TempDir dir;
    for (const Case& c : Cases()) {
        const std::string json = dir.File("in.json");
        const std::string xml = dir.File("in.xml");
        WriteFile(xml, ReadResponseXml(c.posts));
        // The XML side runs without textPostPictures even where the case sets it. There the
        // expected post is already written as a photo post, so the option has nothing to add.
        const std::vector<std::string> fromXml = AllMethods(xml);
        // The posts are read where they lie in the file: after a byte-order mark too.
        for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
            // The case that begins with a byte-order mark of its own gets a second one in the
            // second round, and is expected to give the same texts still.
            WriteFile(json, mark + c.json);
            const std::vector<std::string> fromJson = AllMethods(json, c.textPostPictures);
            // Compared one method at a time, so that a failure names the case and the method
            // instead of printing 27 texts.
            for (size_t method = 0; method < fromJson.size(); ++method)
                EXPECT_EQ(fromJson[method], fromXml[method])
                    << c.name << ", method " << method << (mark.empty() ? "" : ", after a mark");
        }
    }
}

// Checks a post file from the test data against the same post written out by hand as XML. It
// covers what the short cases above do not: a long reblog caption with nested markup, line breaks
// inside it, a dash outside ASCII, and a slug that belongs in urlWithSlug but not in url.
TEST(V2ReadTest, TumblrBackupPostFileGivesWhatItsXmlGives) {
    TempDir dir;
    const std::string xml = dir.File("in.xml");
    // The four addresses differ only after this stem. The smallest ends in 75sq, not 75, so an
    // address put together from the width alone would not match.
    const std::string base =
        "https://68.media.tumblr.com/405130c660160dc334a1c87c56c1ed90/tumblr_n9wbhvyLA21qzvmovo1_";
    TestPost post{
        .url = "http://polychora.tumblr.com/post/100083735852",
        .urlWithSlug =
            "http://polychora.tumblr.com/post/100083735852/briannamccarthy-a-song-to-my-earth-and-sky",
        .caption =
            "&lt;p&gt;&lt;a class=\"tumblr_blog\" "
            "href=\"http://briannamccarthy.tumblr.com/post/93984280500/"
            "a-song-to-my-earth-and-sky-say-nothing-or-speak\"&gt;briannamccarthy&lt;/a&gt;:&lt;/p&gt;\n"
            "&lt;blockquote&gt;\n&lt;p&gt;a song to my earth and sky | say nothing or speak "
            "slowly.&lt;/p&gt;\n&lt;p&gt;\xE2\x80\x94&lt;/p&gt;\n&lt;p&gt;She + I had long conversations "
            "until sunrise. She said so much. &lt;br/&gt; In progress.&lt;/p&gt;\n&lt;/blockquote&gt;",
        .pictures = {Sizes(base + "1280.jpg", base + "500.jpg", base + "250.jpg", base + "75sq.jpg")}};
    WriteFile(xml, ReadResponseXml({post}));
    // Compares the lists of 27 texts whole. A method that failed for one of the two files would
    // show its messages here.
    EXPECT_EQ(AllMethods(TestDataDir() + "/v2/tumblr-backup-photo-reblog.json"), AllMethods(xml));
}

TEST(V2ReadTest, RealResponsesAndNpfPost) {
    const std::string data = TestDataDir() + "/v2/";
    // The flag is off unless asked for, so the same response can be read with and without its text
    // posts.
    auto generate = [](const std::string& path, const std::string& search, bool pictures = false) {
        GenerationRequest request = Request(17, path, search, SettingsFor(post_format::BBCode));
        request.textPostPictures = pictures;
        return GeneratePost(request);
    };
    GenerationResult staff = generate(data + "staff-2012-response.json", "");
    ASSERT_TRUE(staff.Ok()) << MessageTexts(staff);
    // 18 posts and no message: nothing in this response is left out or needs a note.
    EXPECT_EQ(staff.Value().itemCount, 18);
    EXPECT_TRUE(MessagesToShow(staff).empty());

    GenerationResult peace = generate(data + "peacecorps-2016-response.json", "");
    ASSERT_TRUE(peace.Ok()) << MessageTexts(peace);
    // The 11 posts here and the 7 named in the message make up the 18 that the run with text post
    // pictures counts below.
    EXPECT_EQ(peace.Value().itemCount, 11);
    ASSERT_EQ(MessagesToShow(peace).size(), 1U);
    // rfind with the start position 0 can match at the beginning only, so this asks whether the
    // message starts with these words. The rest of it is left free, apart from the option it must
    // name.
    EXPECT_EQ(MessagesToShow(peace)[0].text.rfind("7 text posts with pictures were left out.", 0), 0U);
    EXPECT_NE(MessagesToShow(peace)[0].text.find("--inline-images"), std::string::npos);
    // The same file with the option on: 11 + 7 = 18 posts, and the message goes away because
    // nothing is left out any more.
    GenerationResult withText = generate(data + "peacecorps-2016-response.json", "", true);
    EXPECT_EQ(withText.Value().itemCount, 18);
    EXPECT_TRUE(MessagesToShow(withText).empty());

    GenerationResult npf = generate(data + "npf-post-engineering.json", "Neue Post Format");
    ASSERT_TRUE(npf.Ok()) << MessageTexts(npf);
    EXPECT_EQ(npf.Value().itemCount, 1); // found by its text blocks
    // The address ends in _500, so the picture must come from a media entry of the post's content
    // that has this size, even though the post was found by its text.
    EXPECT_NE(npf.Value().text.find("tumblr_inline_pgr31bcG3D1qzyw0r_500.png"), std::string::npos);
}

// Enough posts (and files) to be read in two halves at once: out of order, with a post repeated
// in the second half, they give what the same posts give as v1 XML, newest first, once each.
TEST(V2ReadTest, ManyPostsReadInTwoHalvesKeepTheirOrderAndTheFirstOfARepeatedPost) {
    TempDir dir;
    // create_directory makes one level at a time, so blog must exist before blog/json is made.
    std::filesystem::create_directory(dir.File("blog"));
    std::filesystem::create_directory(dir.File("blog/json"));
    // Gives one post object without a comma or a list around it, so that the same text can be an
    // element of posts.json and a whole file in the folder.
    auto post = [](int id, int time, const std::string& picture) {
        return "{\"id\":" + std::to_string(id) + ",\"type\":\"photo\",\"timestamp\":" + std::to_string(time) +
               ",\"post_url\":\"http://b/post/" + std::to_string(id) +
               "\",\"photos\":[{\"original_size\":{\"url\":\"" + picture + "\",\"width\":9}}]}";
    };
    std::string json = "[";
    std::vector<TestPost> posts;
    // The index k is the time and 1000 + k the id, so both grow together: the first post has id
    // 1000 and time 0, the last id 3999 and time 2999.
    for (int k = 0; k < 3000; ++k) { // oldest first
        const int id = 1000 + k;
        const std::string picture = "http://m/" + std::to_string(id);
        json += (k ? "," : "") + post(id, k, picture);
        WriteFile(dir.File("blog/json/" + std::to_string(id) + ".json"), post(id, k, picture));
        // Inserted at the front, because the v1 document must run newest first while the JSON list
        // is built oldest first. After the loop post 3999 leads.
        posts.insert(posts.begin(), {.url = "http://b/post/" + std::to_string(id),
                                     .urlWithSlug = "http://b/post/" + std::to_string(id),
                                     .pictures = {Same(picture)}});
    }
    json += "," + post(1000, 99999, "http://m/again") + "]";
    // A name without a number is read after the numbered ones, so in the folder too the repeat
    // comes after 1000.json.
    WriteFile(dir.File("blog/json/zzz.json"), post(1000, 99999, "http://m/again"));
    WriteFile(dir.File("posts.json"), json);
    WriteFile(dir.File("posts.xml"), ReadResponseXml(posts));
    // A failure returns its messages, which then show in the comparison with the expected text.
    auto generate = [](const std::string& path) {
        GenerationResult result = GeneratePost(Request(17, path, "", SettingsFor(0)));
        return result.Ok() ? result.Value().text : MessageTexts(result);
    };
    const std::string expected = generate(dir.File("posts.xml"));
    EXPECT_EQ(generate(dir.File("posts.json")), expected);
    EXPECT_EQ(generate(dir.File("blog")), expected);
}

// What is not a backup is refused with the place of the fault, and nothing is generated.
TEST(V2ReadTest, BadJsonIsRefusedWithItsPlace) {
    TempDir dir;
    // Each pair is a text and the reason expected for it. Lines and columns count from 1, and the
    // column is that of the first byte at fault: in the second text the word tru starts at column
    // 20. A text that ends too early is reported one place past its end, so a second line of 27
    // characters gives column 28. In the nesting case the first of the 999 brackets is at column
    // 29; with the list and the post around them, the last one is level 1001, at column 1027.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{\"response\": {\"posts\": [\n  {\"id\": 1, \"type\": \"photo\"",
         "Not valid JSON: The JSON text ends too early at line 2, column 28."},
        {"[{\"id\": 1, \"type\": tru}]",
         "Not valid JSON: A word that is not a JSON value at line 1, column 20."},
        {"[{\"id\": 1,, \"type\": 2}]",
         "Not valid JSON: Expected a name in quotes in an object at line 1, column 11."},
        {"{\"a\": 1} x", "Not valid JSON: Text after the end of the JSON value at line 1, column 10."},
        {"[{\"id\": 1, \"type\": \"ph\xFFoto\"}]", "Text that is not valid UTF-8 at line 1, column 23."},
        {"{\"meta\": {\"status\": 200}, \"response\": {\"posts\": []}}",
         "The JSON text holds no Tumblr post."},
        {"[{\"name\": \"not a post\"}]", "The JSON text holds no Tumblr post."},
        // Faults inside a post or beside the posts list keep the place and words of a full check.
        {"[{\"id\": 1, \"tags\": [1 2], \"type\": \"photo\"}]",
         "Not valid JSON: Expected a comma or ] in a list at line 1, column 23."},
        {"[{\"id\": 1, \"type\": \"photo\"\\ud800}]", // no post once the lone surrogate is taken out
         "Not valid JSON: Expected a comma or } in an object at line 1, column 27."},
        {"{\"meta\": {\"status\": 200 x}, \"response\": {\"posts\": [{\"id\": 1, \"type\": \"photo\"}]}}",
         "Not valid JSON: Expected a comma or } in an object at line 1, column 25."},
        {"[{\"id\":1,\"type\":\"photo\",\"a\":" + std::string(999, '[') + std::string(999, ']') + "}]",
         "Not valid JSON: JSON nested too deeply at line 1, column 1027."},
        // Strings long enough to be looked at many bytes at a time, escapes every few bytes.
        {"[{\"id\": 1, \"type\": \"photo\", \"caption\": \"" + std::string(150, 'a') + "\t\"}]",
         "Not valid JSON: A control character inside a string at line 1, column 191."},
        {"[{\"id\": 1, \"type\": \"photo\", \"url\": \"" + Repeated("http:\\/\\/m\\/", 20) + "\\x\"}]",
         "Not valid JSON: An escape that JSON does not have at line 1, column 278."},
    };
    for (const auto& [text, reason] : cases) {
        const std::string path = dir.File("bad.json");
        WriteFile(path, text);
        GenerationResult result = GeneratePost(Request(17, path, "", SettingsFor(0)));
        EXPECT_FALSE(result.Ok()) << text;
        // The whole message is compared, so the heading, the blank line and the place are all
        // fixed. MessageTexts ends a message with a line feed, hence the one after the reason.
        EXPECT_EQ(MessageTexts(result), "Can't read the Tumblr backup.\r\n\r\n" + reason + "\n") << text;
    }
}

// A folder: json/ when it is there; bad files are left out and named, as printable text; names do
// not order posts.
TEST(V2ReadTest, FolderReadsItsPostFiles) {
    TempDir dir;
    const std::string root = dir.Path();
    std::filesystem::create_directory(root + "/json");
    // The id also makes up the picture's address, so the generated text shows which files were
    // read.
    auto post = [](int id, int time) {
        return "{\"id\":" + std::to_string(id) + ",\"type\":\"photo\",\"timestamp\":" + std::to_string(time) +
               ",\"post_url\":\"http://b/post/" + std::to_string(id) +
               "\",\"photos\":[{\"original_size\":{\"url\":\"http://m/" + std::to_string(id) +
               "\",\"width\":9}}]}";
    };
    // Post 10 is newer, at time 2 against 1, and so stands first in the document. The walk goes
    // backwards and writes 9 before 10.
    WriteFile(root + "/json/9.json", post(9, 1));
    WriteFile(root + "/json/10.json", post(10, 2));
    // Neither this file nor notes.txt is named in the messages below. A leading dot or another
    // extension keeps a file out before it is opened as JSON, which differs from a file that is
    // tried and skipped.
    WriteFile(root + "/json/.hidden.json", "not read");
    WriteFile(root + "/json/broken.json", "{\"id\": ");
    // The fault lies within the photos list, at the 2 in column 41. The file would otherwise pass
    // for a photo post, so it must be refused for a fault inside a value as well.
    WriteFile(root + "/json/deep.json", "{\"id\": 3, \"type\": \"photo\", \"photos\": [1 2]}");
    // Valid JSON without a post gets a reason of its own, apart from the syntax faults.
    WriteFile(root + "/json/empty.json", "{}");
    // A name that would set a terminal's title and clear it, with a byte that is not UTF-8.
    WriteFile(root + "/json/\x1B]0;owned\a\x1B[2J\xFF.json", "<post/>");
    WriteFile(root + "/json/notes.txt", "not read");
    WriteFile(root + "/top.json", post(11, 3)); // beside json/: not read
    GenerationResult result = GeneratePost(Request(17, root, "", SettingsFor(0)));
    // Skipped files do not make the generation fail: the result is Ok and carries the message
    // about them beside the text.
    ASSERT_TRUE(result.Ok()) << MessageTexts(result);
    // Newest first in the document; the walk goes from the last post to the first.
    EXPECT_EQ(result.Value().text, "[URL=http://m/9]http://m/9[/URL]\r\n[URL=http://m/10]http://m/10[/URL]");
    // The skipped files come in the order of their names, not the order they were written in. The
    // escape byte sorts before the letters, so that name leads. Control bytes and the byte that is
    // not UTF-8 are spelled out as \e, \a and \xFF.
    EXPECT_EQ(MessageTexts(result),
              "Some files of the backup folder were skipped:\r\n\r\n"
              "\\e]0;owned\\a\\e[2J\\xFF.json: not JSON\r\n"
              "broken.json: Not valid JSON: The JSON text ends too early at line 1, column 8\r\n"
              "deep.json: Not valid JSON: Expected a comma or ] in a list at line 1, column 41\r\n"
              "empty.json: holds no Tumblr post\n");

    // A folder with files but no *.json among them is an error, not an empty result.
    TempDir empty;
    WriteFile(empty.File("a.txt"), "");
    GenerationResult none = GeneratePost(Request(17, empty.Path(), "", SettingsFor(0)));
    EXPECT_FALSE(none.Ok());
    EXPECT_EQ(MessageTexts(none), "Can't read the Tumblr backup.\r\n\r\nThe folder " + empty.Path() +
                                      " holds no post file (*.json).\n");
}

// Numbers that JSON allows but 64 bits or a double cannot hold: in a field the reading never looks
// at they do not matter, and an id keeps its digits. A post whose id is no whole number is left
// out, and named.
TEST(V2ReadTest, NumbersBeyondWhatAMachineHoldsAndIdsThatAreNoWholeNumber) {
    TempDir dir;
    // The id is pasted in as raw JSON, so a caller can pass 1.5 or a quoted "abc". The second
    // argument is used three times: in the post's address, as the bare number note_count, and in
    // the picture's address. The generated address therefore tells which post came through.
    auto post = [](const std::string& id, const std::string& extra) {
        return "{\"id\":" + id + ",\"type\":\"photo\",\"post_url\":\"http://b/" + extra +
               "\",\"note_count\":" + extra + ",\"photos\":[{\"original_size\":{\"url\":\"http://m/" + extra +
               "\",\"width\":9}}]}";
    };
    // Hides the Case of the tests above within this test; the fields differ.
    struct Case {
        const char* what;
        std::string json;
        std::string text;  // method 20: the posts' addresses
        std::string notes; // "" for none
    };
    const std::string big = "123456789012345678901234567890123456789";
    // 18446744073709551616 is 2^64, one more than 64 bits can hold. The posts have no timestamp,
    // so the ids alone order them: 2^64 is the newer, and the walk writes the post with id 1
    // first. An id that wrapped round to 0 would turn the two lines about. In the last case 42 and
    // the object with a title are passed over without a note, since they are no posts; a note is
    // for a post whose id cannot be used.
    const Case cases[] = {
        {"a number field too big for a double", "[" + post("1", "1e400") + "]", "http://b/1e400", ""},
        {"whole numbers beyond 64 bits",
         "[" + post("1", big) + "," + post("18446744073709551616", "-" + big) + "]",
         "http://b/" + big + "\r\nhttp://b/-" + big, ""},
        {"ids that are no whole number",
         "[" + post("1.5", "1") + "," + post("-5", "2") + "," + post("\"abc\"", "3") + "," + post("4", "4") +
             "]",
         "http://b/4",
         "Some posts of the backup were left out:\r\n\r\nthe post with the id 1.5: its id is no whole "
         "number\r\n"
         "the post with the id -5: its id is no whole number\r\nthe post with the id \"abc\": its id is no "
         "whole "
         "number\n"},
        {"values that are no post after a post left out for its id",
         "[" + post("2.5", "1") + ",42,{\"title\":\"no post\"}," + post("4", "4") + "]", "http://b/4",
         "Some posts of the backup were left out:\r\n\r\nthe post with the id 2.5: its id is no whole "
         "number\n"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("numbers.json");
        WriteFile(path, c.json);
        GenerationResult result = GeneratePost(Request(20, path, "", SettingsFor(0)));
        ASSERT_TRUE(result.Ok()) << c.what << ": " << MessageTexts(result);
        EXPECT_EQ(result.Value().text, c.text) << c.what;
        // Checked for the cases without notes too, where the messages must be an empty text.
        EXPECT_EQ(MessageTexts(result), c.notes) << c.what;
    }
}

// A big folder is read in four parts at once: every post once (a post in two files of different
// parts too), ordered by time whatever part read it.
TEST(V2ReadTest, BigFolderReadInPartsGivesEveryPostOnceInOrder) {
    TempDir dir;
    constexpr int kPosts = 3000; // past the size from which the files are read in parts
    // The time equals the id, so the order by time is 1 to 3000 whichever part a file falls into.
    // No address is given, since method 17 writes the picture links.
    auto post = [](int id) {
        return "{\"id\":" + std::to_string(id) + ",\"type\":\"photo\",\"timestamp\":" + std::to_string(id) +
               ",\"photos\":[{\"original_size\":{\"url\":\"http://m/" + std::to_string(id) +
               "\",\"width\":9}}]}";
    };
    for (int id = 1; id <= kPosts; ++id)
        WriteFile(dir.File(std::to_string(id) + ".json"), post(id));
    WriteFile(dir.File("again.json"), post(7)); // read last, in another part than 7.json
    GenerationResult result = GeneratePost(Request(17, dir.Path(), "", SettingsFor(0)));
    ASSERT_TRUE(result.Ok()) << MessageTexts(result);
    std::string expected;
    // Ascending ids, because the oldest post is written first. The inner parentheses build a
    // std::string before the line break is put in front; two plain literals could not be added.
    for (int id = 1; id <= kPosts; ++id)
        expected += (id == 1 ? "" : "\r\n") +
                    ("[URL=http://m/" + std::to_string(id) + "]http://m/" + std::to_string(id) + "[/URL]");
    EXPECT_TRUE(result.Value().text == expected); // not EXPECT_EQ: it would print 3000 lines
    // There are 3001 files, but the second copy of post 7 must not count.
    EXPECT_EQ(result.Value().itemCount, kPosts);
}

// Of files that hold one post, the one read first stays: numbered names first, a longer run of
// digits first (leading zeros count), then the greater number (by its digits beyond 64 bits), then
// the later name; the other names after them, in text order.
TEST(V2ReadTest, OfFilesHoldingOnePostTheOneReadFirstStays) {
    struct Case {
        std::vector<std::string> names;
        std::string first;
    };
    // Traced through the rule: 0012 has four digits against two and wins although both mean 12.
    // The two names of 20 digits show that size is judged beyond 64 bits, as 99999999999999999999
    // does not fit there. For 12.JSON and 12.json the numbers are equal, so the later name in text
    // order decides, and lower case sorts after upper case. The extension counts in either case.
    const Case cases[] = {
        {{"12.json", "0012.json"}, "0012.json"},
        {{"9.json", "12.json"}, "12.json"},
        {{"12.json", "13.json"}, "13.json"},
        {{"12.JSON", "12.json"}, "12.json"},
        {{"18446744073709551614.json", "18446744073709551615.json"}, "18446744073709551615.json"},
        {{"18446744073709551615.json", "99999999999999999999.json"}, "99999999999999999999.json"},
        {{"b.json", "1.json", "a.json"}, "1.json"},
        {{"b.json", "a.json"}, "a.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        // A new folder for each case, so that files of an earlier case cannot take part.
        TempDir dir;
        // The files hold the same id and time and differ in the picture's address, which carries
        // the file's own name. The one address in the result thus names the file that won.
        for (const std::string& name : c.names)
            WriteFile(dir.File(name),
                      "{\"id\":5,\"type\":\"photo\",\"timestamp\":1,\"photos\":[{\"original_size\":"
                      "{\"url\":\"http://m/" +
                          name + "\",\"width\":9}}]}");
        GenerationResult result = GeneratePost(Request(17, dir.Path(), "", SettingsFor(0)));
        ASSERT_TRUE(result.Ok()) << MessageTexts(result);
        EXPECT_EQ(result.Value().text, "[URL=http://m/" + c.first + "]http://m/" + c.first + "[/URL]");
    }
}

// A file of several posts that fails at a later post is left out whole: none of the posts read
// before its fault stay, and their ids are free for the files read after it.
TEST(V2ReadTest, FolderFileThatFailsLateGivesNoneOfItsPosts) {
    TempDir dir;
    auto post = [](int id) {
        return "{\"id\":" + std::to_string(id) + ",\"type\":\"photo\",\"timestamp\":" + std::to_string(id) +
               ",\"photos\":[{\"original_size\":{\"url\":\"http://m/" + std::to_string(id) +
               "\",\"width\":9}}]}";
    };
    // 300 good posts come before the bad one, so many have been taken in by the time the fault is
    // met, and all of them have to be given up.
    std::string many;
    for (int id = 1; id <= 300; ++id)
        many += (many.empty() ? "" : ",") + post(id);
    // 9.json is read first (the highest number first); its last post is not valid UTF-8.
    WriteFile(dir.File("9.json"), "[" + many + ",{\"id\":301,\"type\":\"photo\",\"caption\":\"\xFF\"}]");
    // The odd ids alone, 150 posts that 9.json holds too. An even id in the result would mean that
    // posts of the failed file stayed; a missing odd one would mean that its id was still held as
    // taken.
    std::string odd;
    for (int id = 1; id <= 300; id += 2)
        odd += (odd.empty() ? "" : ",") + post(id);
    WriteFile(dir.File("1.json"), "[" + odd + "]");
    GenerationResult result = GeneratePost(Request(17, dir.Path(), "", SettingsFor(0)));
    ASSERT_TRUE(result.Ok()) << MessageTexts(result);
    std::string expected;
    for (int id = 1; id <= 300; id += 2)
        expected += (expected.empty() ? "" : "\r\n") +
                    ("[URL=http://m/" + std::to_string(id) + "]http://m/" + std::to_string(id) + "[/URL]");
    EXPECT_EQ(result.Value().text, expected);
    EXPECT_NE(MessageTexts(result).find("9.json: Text that is not valid UTF-8"), std::string::npos)
        << MessageTexts(result);
}

// A backup folder's file of one post is read without the scan that a JSON file gets: each text
// here gives the same post, or the same fault with its place, as the same text read as a file.
TEST(V2ReadTest, PostFileOfAFolderReadsAsTheSameTextGivenAlone) {
    // The members of a post without braces or id, so that a text can put an id before them and
    // further members after.
    const std::string photo =
        R"("type":"photo","timestamp":4,"photos":[{"original_size":{"url":"http://m/p","width":9}}])";
    // Texts where a shortcut for single posts could part from the full reading: members named
    // blog, posts or response inside a post, a repeated member, a dropped surrogate, text after
    // the end. The two nesting cases sit on either side of the limit: the object and 999 lists
    // make 1000 levels, one list more makes 1001.
    const std::vector<std::pair<const char*, std::string>> texts = {
        {"plain post", "{\"id\":7," + photo + ",\"post_url\":\"http://b/post/7\"}"},
        {"blog address as the fallback",
         "{\"id\":7," + photo + ",\"blog\":{\"url\":\"https://x/\",\"name\":\"x\"}}"},
        {"the last of two blogs",
         "{\"id\":7," + photo + ",\"blog\":{\"url\":\"https://x/\"},\"blog\":{\"url\":\"https://y/\"}}"},
        {"posts that are no list",
         "{\"id\":7," + photo + ",\"posts\":3,\"response\":[],\"blog_name\":\"n\"}"},
        {"a response in the file",
         "{\"response\":{\"blog\":{\"url\":\"https://r/\"},\"posts\":[{\"id\":7," + photo + "}]}}"},
        {"a lone surrogate",
         "{\"id\":7," + photo + ",\"post_url\":\"http://b/post/7\",\"summary\":\"\\ud800\"}"},
        {"1000 levels", "{\"id\":7," + photo + ",\"post_url\":\"http://b/post/7\",\"x\":" +
                            Repeated("[", 999) + Repeated("]", 999) + "}"},
        {"1001 levels", "{\"id\":7," + photo + ",\"x\":" + Repeated("[", 1000) + Repeated("]", 1000) + "}"},
        {"text after the post", "{\"id\":7," + photo + "} {}"},
        {"broken", "{\"id\":7," + photo + ","},
    };
    for (const auto& [name, text] : texts) {
        TempDir dir;
        std::filesystem::create_directory(dir.Path() + "/folder");
        WriteFile(dir.File("alone.json"), text);
        WriteFile(dir.File("folder/a.json"), text);
        // A second, good post keeps the folder usable when a.json is refused, so its message can
        // be read from a result that is Ok.
        WriteFile(dir.File("folder/1.json"), "{\"id\":1," + photo + ",\"post_url\":\"http://b/post/1\"}");
        const GenerationResult alone = GeneratePost(Request(17, dir.File("alone.json"), "", SettingsFor(0)));
        const GenerationResult inFolder = GeneratePost(Request(17, dir.File("folder"), "", SettingsFor(0)));
        ASSERT_TRUE(inFolder.Ok()) << name << ": " << MessageTexts(inFolder);
        if (alone.Ok()) {
            EXPECT_EQ(inFolder.Value().text, alone.Value().text + "\r\n[URL=http://m/p]http://m/p[/URL]")
                << name;
            continue;
        }
        // "Can't read the Tumblr backup.\r\n\r\nREASON.\n" alone; "a.json: REASON" in the folder.
        const std::string messages = MessageTexts(alone);
        const std::string lead = "Can't read the Tumblr backup.\r\n\r\n";
        // Must hold before the reason is cut out: the length below is worked out from the size of
        // this heading.
        ASSERT_EQ(messages.rfind(lead, 0), 0u) << name << ": " << messages;
        // Takes off the heading in front and two characters at the end, the full stop and the line
        // feed. The folder's list writes the same reason without a full stop.
        const std::string reason = messages.substr(lead.size(), messages.size() - lead.size() - 2);
        // The line feed belongs to the text looked for, so the folder's reason must end where the
        // lone file's does and not merely begin alike.
        EXPECT_NE(MessageTexts(inFolder).find("a.json: " + reason + "\n"), std::string::npos)
            << name << ": " << MessageTexts(inFolder) << " against " << reason;
    }
}

// Each byte that needs care, at every place of a long text (the plain runs are found 16 bytes at
// a time), escaped or dropped as XML needs it, in text and in an attribute.
TEST(V2ReadTest, XmlEscapingAtEveryPlaceOfALongText) {
    // One input and its two expected forms, in text and in an attribute value.
    struct Special {
        std::string in;
        std::string text;
        std::string attribute;
    };
    // A double quote needs its escape in an attribute only. Tab and line feed become &#9; and
    // &#10; there, because an XML parser turns the bare ones in an attribute into spaces. The
    // bytes EF BF BE are U+FFFE, which XML does not allow, and are dropped; EF BB BF starts with
    // the same byte but is allowed and stays, so the first byte alone cannot decide.
    const std::vector<Special> specials = {
        {"&", "&amp;", "&amp;"},
        {"<", "&lt;", "&lt;"},
        {">", "&gt;", "&gt;"},
        {"\"", "\"", "&quot;"},
        {"\t", "\t", "&#9;"},
        {"\n", "\n", "&#10;"},
        {"\x01", "", ""},
        {"\xEF\xBF\xBE", "", ""},
        {"\xEF\xBB\xBF", "\xEF\xBB\xBF", "\xEF\xBB\xBF"},
        {"\xC3\xA9", "\xC3\xA9", "\xC3\xA9"},
    };
    for (const Special& special : specials) {
        // 41 places, more than two runs of 16. The special text meets each offset within a run,
        // and the three-byte ones also lie across a border: with 15 letters before it, such a
        // character takes bytes 15 to 17.
        for (int before = 0; before <= 40; ++before) {
            const std::string a(static_cast<size_t>(before), 'a');
            // The letters after make up 40 with those before, so the length stays the same while
            // the place moves. Different letters on the two sides would show a piece copied from
            // the wrong side.
            const std::string b(static_cast<size_t>(40 - before), 'b');
            // AppendXmlEscaped adds to what the string holds, so both start empty on each pass.
            std::string text;
            std::string attribute;
            // The last argument chooses the form: false for text, true for an attribute value.
            AppendXmlEscaped(text, a + special.in + b, false);
            AppendXmlEscaped(attribute, a + special.in + b, true);
            EXPECT_EQ(text, a + special.text + b) << before;
            EXPECT_EQ(attribute, a + special.attribute + b) << before;
        }
    }
}

} // namespace
} // namespace ql
