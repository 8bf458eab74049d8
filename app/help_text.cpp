/*
 * Builds the help as one string: the usage text, then the numbered methods and post formats, then
 * the options, exit statuses and files. Method lines come from the catalogue and format names from
 * a table here, while the option descriptions are fixed text that must be kept in step with the
 * argument parsers by hand. Lines are joined by CR LF with none after the last, so the result ends
 * in the middle of a line. The settings file and data folder are looked up on each call, so the
 * paths shown are those of the current environment.
 */
#include "app/help_text.h"

#include "app/command_line.h"
#include "app/fetch_command.h"

#include "engine/generation_settings.h"
#include "engine/method_catalogue.h"
#include "services/settings_store/settings_store.h"
#include "services/support/paths.h"

#include <utility>
#include <vector>

namespace ql {
namespace {

// The same line end that UsageText uses, since its result forms the start of the help.
constexpr const char* kLineEnd = "\r\n";

// A post format as the window's Generate! menu names it, and by the name --format takes.
struct PostFormatName {
    // What the PostFormat argument takes, for the formats up to LiveJournal; it is also the number
    // printed in the table.
    int32_t number;
    const char* name;
    const char* optionName;
};

// PostFormat gives the first four by number; Markdown has a name only, so the number of each
// earlier format keeps its meaning.
const std::vector<PostFormatName>& PostFormatNames() {
    // The order here is the order in which the help lists the formats, both in the numbered table
    // and among the --format names. FormatByName in app/command_line.cpp keeps its own list, and
    // that one decides what --format accepts, so a new or renamed format must be entered in both.
    static const std::vector<PostFormatName> names = {
        {post_format::BBCode, "BB code", "bbcode"},
        {post_format::HtmlMarkup, "HTML markup", "html"},
        {post_format::XhtmlMarkup, "XHTML markup", "xhtml"},
        {post_format::LiveJournal, "Live Journal", "livejournal"},
        {post_format::Markdown, "Markdown", "markdown"},
    };
    return names;
}

// "bbcode html ...": the names --format takes.
std::string FormatOptionNames() {
    std::string names;
    // The blank goes before each name except the first, which leaves none at either end. The
    // conversion to std::string is needed because two character pointers cannot be added.
    for (const PostFormatName& format : PostFormatNames())
        names += (names.empty() ? "" : " ") + std::string(format.optionName);
    return names;
}

// "   7  name": numbers right-aligned so the names line up.
std::string NumberedLine(size_t number, const char* name) {
    // One digit gets three blanks and two digits get two, so 7 and 12 both end in the fourth
    // column. From 100 on the padding stays at two blanks and the name moves right by one column.
    const std::string digits = std::to_string(number);
    return std::string(digits.size() < 2 ? 3 : 2, ' ') + digits + "  " + name;
}

// The line end goes before each line, so text must already hold a first line that is still open.
// An empty string in the list therefore gives a blank line.
void AddLines(std::string& text, std::initializer_list<std::string> lines) {
    for (const std::string& line : lines) {
        text += kLineEnd;
        text += line;
    }
}

} // namespace

std::string HelpText(const std::string& programPath) {
    // UsageText leaves its last line without a line end, as AddLines needs.
    std::string text = UsageText(programPath);
    // Each string is one line of the output, wherever the source happens to break, and holds no
    // line end of its own. Text that grows too long has to be divided by hand into further
    // strings.
    AddLines(text,
             {"", "Without arguments the program opens its window. With the five arguments above it",
              "generates one post from a saved backup and writes it to OutFileName (UTF-8,",
              "CR LF line ends); an OutFileName of - writes it to standard output. SearchFor",
              "is looked for in captions and/or tags without regard to case; \"\" takes every", "photo post.",
              "", "InFileName may be a v1 read-response XML file, a Tumblr API v2 JSON file (a",
              "posts or likes response, a list of posts, or one post) or a backup folder",
              "whose json/ subfolder (or the folder itself) holds one JSON file per post.",
              "The content decides how a file is read, not its name.", "", "Methods (MethodIndex):"});
    // The position in the catalogue is printed as the method's number. ParseArguments checks
    // MethodIndex against the size of GetMethodList(), so the numbers are right only while both
    // lists have the same length and order.
    const std::vector<MethodEntry>& methods = MethodCatalogue();
    for (size_t index = 0; index < methods.size(); ++index)
        AddLines(text, {NumberedLine(index, methods[index].caption)});

    AddLines(text, {"", "Post formats (PostFormat):"});
    // Formats numbered above LiveJournal are left out because ParseArguments refuses them as
    // PostFormat. Markdown is thus missing from this table but still appears under "Format names"
    // below.
    for (const PostFormatName& format : PostFormatNames())
        if (format.number <= post_format::LiveJournal)
            AddLines(text, {NumberedLine(static_cast<size_t>(format.number), format.name)});

    // Nearly all of this is literal text; the format names, the fetch synopsis and the two paths
    // are filled in. The synopsis is shared with FetchUsageText, so the help and the fetch's own
    // usage line cannot differ. The key variable is written out here, however, and has to follow
    // any change of kApiKeyVariable. The SettingsStore is a temporary, made only to ask for its
    // file name.
    AddLines(text, {"",
                    "Other options:",
                    "  --inline-images InFileName MethodIndex SearchFor PostFormat OutFileName",
                    "      As the five arguments alone, but the text posts of a JSON backup whose",
                    "      text holds pictures of Tumblr's servers count as photo posts (each",
                    "      picture has one size only, so every width links the same address).",
                    "  --format NAME InFileName MethodIndex SearchFor PostFormat OutFileName",
                    "      As the five arguments alone, but the post is written in the format NAME",
                    "      in place of PostFormat's; markdown (Markdown) has no PostFormat number.",
                    "      Format names: " + FormatOptionNames(),
                    "  --largest-pictures InFileName MethodIndex SearchFor PostFormat OutFileName",
                    "      As the five arguments alone, but where a method writes its 1280-pixel",
                    "      picture it takes the widest size the post lists (an API v2 backup's",
                    "      original size; a v1 backup lists 1280 pixels at most).",
                    "  --template FILE InFileName MethodIndex SearchFor PostFormat OutFileName",
                    "      As the five arguments alone, but the post is laid out by the template",
                    "      FILE (its parts, its markup and its placeholders, as the user guide",
                    "      says) in place of the method and the post format, which must still be",
                    "      valid numbers. A template that cannot be used is refused with its line",
                    "      and column (status 1), and nothing is written.",
                    "  --split-pictures N | --split-chars N   (before the five arguments)",
                    "      Splits the post into parts of at most N pictures (links, in the methods",
                    "      that list posts) or N characters (code points, the method's frame",
                    "      included), each whole markup with the method's frame. The parts go to",
                    "      OutFileName, then to the name with -2, -3... before its extension",
                    "      (post.txt, post-2.txt), or with - to standard output with a line",
                    "      \"=== part n of count ===\" between two parts. A picture longer than N",
                    "      characters makes a part of its own. Says on standard error how many",
                    "      parts it wrote; a file of an earlier, longer run is left as it was.",
                    "  --crop InFileName [OutFileName]",
                    "      Keeps only the photo posts of a saved backup that carry a GUID in their",
                    "      caption or a tag, and writes the result to OutFileName (by default the",
                    "      input's name with \" [Cropped]\" before its extension); prints a summary.",
                    std::string("  ") + kFetchSynopsis,
                    "      Fetches the whole blog HOST (with --tag only its posts tagged TAG) into the",
                    "      backup file OUT, through the proxy set in the window: by API v1 (the",
                    "      default; public blogs, pictures up to 1280 px) or by API v2 (every post;",
                    "      it needs an OAuth consumer key, taken from QUIVERLEAF_TUMBLR_API_KEY or",
                    "      else the key stored with API key... in the window, never from an",
                    "      argument). --update adds only the posts newer than those OUT holds;",
                    "      --text-posts (API v2) fetches text posts too. Ctrl+C stops the fetch:",
                    "      what it fetched is kept in .OUT.fetch beside OUT, and the same command",
                    "      goes on from there. Prints a summary.",
                    "  --help, -h   this text",
                    "  --version    the program's name and version",
                    "",
                    "Exit status:",
                    "  0  done",
                    "  1  the generation, the crop, the fetch or the write failed (the reason goes",
                    "     to standard error)",
                    "  2  wrong arguments (the usage text goes to standard error)",
                    "",
                    "Files:",
                    "  Settings file: " + SettingsStore().FileName(),
                    "      ($XDG_CONFIG_HOME/Fernhollow/Quiverleaf.ini, ~/.config when it is not set;",
                    "      a batch run reads the other generation settings from it, never writes it;",
                    "      a fetch reads the proxy and \"API v2 Address\" from it)",
                    "  Data folder:   " + AppDataFolderPath(),
                    "      ($XDG_DATA_HOME/Fernhollow/Quiverleaf, ~/.local/share when it is not set;",
                    "      the window keeps Received.XML and its input histories there)",
                    "",
                    "The manual page quiverleaf(1) says more."});
    return text;
}

} // namespace ql
