#include "tests/fuzz/generate_one_input.h"

#include "bench/whole_document.h"

#include "engine/generate_post.h"
#include "engine/generation_settings.h"
#include "engine/method_catalogue.h"
#include "services/backup/open_backup.h"
#include "services/json/json_backup.h"
#include "services/json/json_post_scan.h"
#include "services/json/v2_backup.h"
#include "services/xml/xml_backup.h"
#include "services/xml/xml_parse_fault.h"
#include "services/xml/xml_post_reader.h"
#include "services/xml/xml_text.h"
#include "services/xml/xml_text_check.h"

#include <unicode/utf8.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace ql::fuzz {
namespace {

// A temporary path made once per process and removed at its end: the file every input is
// written to, or the folder a folder-shaped input's files are written into.
class TemporaryPath {
  public:
    explicit TemporaryPath(bool folder) {
        const char* tmp = std::getenv("TMPDIR");
        path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/quiverleaf-fuzz-XXXXXX";
        if (folder ? !mkdtemp(path_.data()) : !MadeFile())
            std::abort();
    }
    ~TemporaryPath() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryPath(const TemporaryPath&) = delete;
    TemporaryPath& operator=(const TemporaryPath&) = delete;
    const std::string& Path() const { return path_; }

  private:
    bool MadeFile() {
        const int fd = mkstemp(path_.data());
        return fd >= 0 && ::close(fd) == 0;
    }
    std::string path_;
};

const std::string& InputFile() {
    static const TemporaryPath file(false);
    return file.Path();
}

const std::string& InputFolder() {
    static const TemporaryPath folder(true);
    return folder.Path();
}

void WriteBytes(const std::string& path, std::string_view bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0)
        std::abort();
}

// An input that starts with this mark is a backup folder: the rest, cut at each file break, is
// its post files, in json/ and named 1.json, 2.json and so on.
constexpr std::string_view kFolderMark = "#folder\n";
constexpr std::string_view kFileBreak = "\n#file\n";

std::vector<std::string_view> FolderFiles(std::string_view bytes) {
    std::vector<std::string_view> files;
    bytes.remove_prefix(kFolderMark.size());
    for (size_t cut; (cut = bytes.find(kFileBreak)) != std::string_view::npos;) {
        files.push_back(bytes.substr(0, cut));
        bytes.remove_prefix(cut + kFileBreak.size());
    }
    files.push_back(bytes);
    return files;
}

// Writes the folder's files afresh (those of an earlier input go first).
void WriteFolder(const std::vector<std::string_view>& files) {
    const std::filesystem::path posts = std::filesystem::path(InputFolder()) / "json";
    std::error_code error;
    std::filesystem::remove_all(posts, error);
    if (!std::filesystem::create_directory(posts, error))
        std::abort();
    for (size_t k = 0; k < files.size(); ++k)
        WriteBytes((posts / (std::to_string(k + 1) + ".json")).string(), files[k]);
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
    if (result.Ok()) {
        for (const Message& note : MessagesToShow(result))
            Check(note.style == MessageStyle::Information && IsValidUtf8(note.text),
                  "a finished generation has only notes, in valid UTF-8");
        Check(IsValidUtf8(result.Value().text), "the post is valid UTF-8");
        Check(result.Value().itemCount >= 0, "the item count is not negative");
        const bool split = request.settings.SplitPost != split_post::None;
        Check(split != result.Value().parts.empty(), "a split post has its parts, and only a split post");
        for (const PostPart& part : result.Value().parts)
            Check(IsValidUtf8(part.text) && part.pictureCount >= 0 && part.itemCount >= 0,
                  "a part is valid UTF-8, cut between pictures, with counts that are not negative");
    } else {
        Check(!result.Cancelled(), "without a cancel flag nothing is cancelled");
        Check(!result.ErrorText().empty(), "a failure has its message");
        Check(IsValidUtf8(result.ErrorText()), "the message is valid UTF-8");
    }
}

// A big file's text is checked and indexed in two parts at once: wherever the second part
// starts, the answer, the fault, the doubt about the tags and the posts found must be those of
// the one-part scan.
void CheckSplitScan(const uint8_t* data, size_t size, uint32_t pick) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const Result<XmlTextIndex> whole = CheckAndIndexXmlText(text); // fuzz inputs are small: one part
    const Result<XmlTextIndex> parts = CheckAndIndexXmlTextSplitAt(text, pick % (size + 1));
    Check(whole.Ok() == parts.Ok(), "a split check gives the one-part answer");
    if (!whole.Ok()) {
        const Error& a = whole.GetError();
        const Error& b = parts.GetError();
        Check(a.text == b.text && a.line == b.line && a.column == b.column && !a.cancelled && !b.cancelled,
              "a split check reports the one-part fault");
        return;
    }
    Check(whole.Value().structureInDoubt == parts.Value().structureInDoubt,
          "a split scan doubts what the one-part scan doubts");
    Check(whole.Value().posts == parts.Value().posts, "a split scan finds the one-part posts");
}

bool SameRanges(const std::vector<JsonRange>& a, const std::vector<JsonRange>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const JsonRange& x, const JsonRange& y) {
        return x.begin == y.begin && x.end == y.end;
    });
}

// The quick JSON scan steps over what lies inside posts unchecked: where the full scan accepts the
// text it must find the same posts and blog, and where the quick scan refuses it, the full scan's
// fault is what it reports.
void CheckJsonScans(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    const Result<JsonPostRanges> full = ScanJsonPosts(text);
    const Result<JsonPostRanges> quick = ScanJsonPosts(text, nullptr, JsonScanDepth::Quick);
    if (full) {
        Check(quick.Ok(), "the quick scan accepts what the full scan accepts");
        if (quick) {
            Check(SameRanges(quick.Value().posts, full.Value().posts),
                  "the quick scan finds the full scan's posts");
            Check(quick.Value().blog.begin == full.Value().blog.begin &&
                      quick.Value().blog.end == full.Value().blog.end,
                  "the quick scan finds the full scan's blog");
        }
    }
    if (!quick)
        Check(!full && quick.ErrorText() == full.ErrorText() &&
                  quick.GetError().line == full.GetError().line &&
                  quick.GetError().column == full.GetError().column,
              "a quick scan that refuses gives the full scan's fault");
}

// A JSON index keeps the promises the walk relies on: every post range lies in its v1 text, each
// photo post is marked so, and each photo post reads alone into a v1 photo post.
void CheckJsonIndex(const JsonPostIndex& index) {
    XmlPostReader reader;
    for (size_t k = 0; k < index.Posts().size(); ++k) {
        const PostRange& range = index.Posts()[k];
        Check(range.begin <= range.end && index.PostText(range).size() == range.end - range.begin,
              "a JSON post lies in the index's text");
        Check(range.photo || range.begin == range.end, "a JSON post other than a photo post has no text");
    }
    uint32_t before = 0;
    for (size_t n = 0; n < index.PhotoPosts().size(); ++n) {
        const uint32_t k = index.PhotoPosts()[n];
        Check(k < index.Posts().size() && (n == 0 || k > before), "the photo posts are listed in order");
        before = k;
        const PostRange& range = index.Posts()[k];
        Check(range.photo, "a listed photo post is marked as one");
        const Result<XmlNode> read = reader.Read(index.PostText(range));
        const XmlNode post = read ? read.Value() : XmlNode();
        Check(post && std::strcmp(post.Raw().node().name(), "post") == 0 &&
                  std::strcmp(post.Raw().node().attribute("type").value(), "photo") == 0,
              "a JSON photo post reads alone into a photo post");
    }
}

// A JSON file that the full scan refuses is refused by the load: with the scan's fault and place,
// or with a fault that comes before it (bytes that are not UTF-8, which the scan leaves to the
// parser).
void CheckJsonLoad(std::string_view bytes, const Result<std::shared_ptr<const JsonPostIndex>>& load) {
    CheckJsonScans(bytes);
    Check(!load.Cancelled(), "without a cancel flag nothing is cancelled");
    std::string_view text = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? bytes.substr(3) : bytes;
    const Result<JsonPostRanges> full = ScanJsonPosts(text);
    if (!full) {
        const int64_t line = full.GetError().line;
        const int64_t column = full.GetError().column;
        Check(!load, "a JSON file the scan refuses is refused");
        const Error& error = load.GetError();
        Check(error.line < line || (error.line == line && error.column <= column),
              "a refused JSON file's fault comes no later than the scan's");
        if (error.text.rfind("Not valid JSON: ", 0) == 0)
            Check(error.text == MakeParseError("Not valid JSON: " + full.ErrorText(), line, column).text,
                  "a JSON file the scan refuses is refused with the scan's fault and place");
        return;
    }
    if (load)
        CheckJsonIndex(*load.Value());
    else
        Check(!load.ErrorText().empty(), "a refused JSON file says why");
}

// A folder's files are read one by one: the folder is refused only when no file alone holds a
// post, and every file that alone is refused is named among the files left out.
void CheckFolderLoad(const std::vector<std::string_view>& files,
                     const Result<std::shared_ptr<const JsonPostIndex>>& load) {
    size_t refused = 0;
    size_t most = 0;
    size_t all = 0;
    for (std::string_view file : files) {
        CheckJsonScans(file);
        const Result<V2Backup> alone =
            LooksLikeJson(file) ? ReadV2Text(file, {}, nullptr) : Error{"not JSON"};
        refused += alone ? 0 : 1;
        const size_t posts = alone ? alone.Value().posts.size() : 0;
        most = std::max(most, posts);
        all += posts;
    }
    Check(static_cast<bool>(load) == (refused < files.size()),
          "a folder loads when one of its files holds a post");
    if (!load) {
        Check(!load.ErrorText().empty(), "a refused folder says why");
        return;
    }
    const JsonPostIndex& index = *load.Value();
    Check(index.Notes().skippedFiles.size() == refused, "every file refused alone is named as left out");
    Check(index.Posts().size() >= most && index.Posts().size() <= all,
          "a folder holds each file's posts, each post once");
    CheckJsonIndex(index);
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
void CheckPostIndex(std::string_view bytes) {
    if (FormatOf(InputFile()) == BackupFormat::JsonText) {
        CheckJsonLoad(bytes, OpenJsonBackup(InputFile(), nullptr, {}));
        return;
    }
    const Result<std::shared_ptr<const XmlPostIndex>> load = OpenXmlBackup(InputFile());
    bench::WholeDocument document;
    const Status loadResult = document.Load(InputFile());
    const bool loaded = loadResult.Ok();
    Check(loaded == static_cast<bool>(load), "the post index accepts what a document load accepts");
    if (!loaded) {
        Check(load.ErrorText() == loadResult.ErrorText(),
              "the post index refuses with the document load's reason");
        return;
    }
    const XmlPostIndex& index = *load.Value();
    XmlNodeList posts = document.DocumentElement().SelectNodes("/tumblr/posts/post");
    XmlNodeList photos = document.DocumentElement().SelectNodes("/tumblr/posts/post[@type='photo']");
    Check(static_cast<size_t>(posts.Length()) == index.Posts().size(), "the post index finds every post");
    XmlPostReader reader;
    size_t photo = 0;
    for (size_t k = 0; k < index.Posts().size(); ++k) {
        const PostRange& range = index.Posts()[k];
        const XmlNode post = posts.Item(static_cast<int32_t>(k));
        const bool isPhoto = photos.Item(static_cast<int32_t>(photo)).Raw() == post.Raw();
        photo += isPhoto;
        Check(range.photo == isPhoto, "the post index finds the photo posts");
        Check(range.untyped == (post.Raw().node().attribute("type") ? 0u : 1u),
              "the post index knows the posts without a type");
        Check(photo <= index.PhotoPosts().size() && (!isPhoto || index.PhotoPosts()[photo - 1] == k),
              "the post index lists its photo posts");
        const Result<XmlNode> read = reader.Read(index.PostText(range));
        const XmlNode alone = read ? read.Value() : XmlNode();
        Check(!alone.IsNull() && std::strcmp(alone.Raw().node().name(), "post") == 0,
              "a post's text parses alone into a post");
        Check(Attributes(alone) == Attributes(post) && NodeText(alone) == NodeText(post),
              "a post parsed alone is the document's post");
    }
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
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    uint32_t pick = static_cast<uint32_t>(size);
    for (size_t i = 0; i < size && i < 16; ++i)
        pick = pick * 31 + data[i];
    GenerationRequest request;
    if (bytes.substr(0, kFolderMark.size()) == kFolderMark) {
        const std::vector<std::string_view> files = FolderFiles(bytes);
        WriteFolder(files);
        CheckFolderLoad(files, OpenFolderBackup(InputFolder(), nullptr, {}));
        request.xmlFileName = InputFolder();
    } else {
        WriteBytes(InputFile(), bytes);
        CheckSplitScan(data, size, pick);
        CheckPostIndex(bytes);
        request.xmlFileName = InputFile();
    }
    request.settings.DefaultMoreLabel = "More";
    if (coverage == Coverage::Sampled) {
        // One combination per input, picked from its bytes so the fuzzer can steer it.
        request.settings.PostFormat = static_cast<int32_t>(pick % 4);
        request.settings.LineBreaks = static_cast<int32_t>(pick / 4 % 3);
        request.settings.SearchWhere = static_cast<int32_t>(pick / 12 % 3);
        request.settings.LinkToPostFormat = static_cast<int32_t>(pick / 36 % 2);
        request.searchFor = kSearchTexts[pick / 72 % 3];
        request.settings.PictureSize = static_cast<int32_t>(pick / 216 % 2);
        if (pick / 432 % 5 == 0)
            request.settings.PostFormat = post_format::Markdown;
        // Split, or not, with a small limit: the parts are cut where the walk recorded a unit's end.
        request.settings.SplitPost = static_cast<int32_t>(pick / 2160 % 3);
        request.settings.SplitLimit = static_cast<int32_t>(1 + pick / 6480 % 200);
        request.listPictures = pick / 6480 % 2 == 0;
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
        // Markdown, which has no line-break setting, with the widest pictures.
        request.settings.PostFormat = post_format::Markdown;
        request.settings.PictureSize = picture_size::Largest;
        GenerateEveryMethod(request);
        request.settings.PictureSize = picture_size::AsNamed;
    }
}

} // namespace ql::fuzz
