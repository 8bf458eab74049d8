#include "app/command_line.h"

#include "app/part_output.h"

#include "engine/generate_post.h"
#include "engine/generation_settings.h"
#include "engine/method_catalogue.h"
#include "settings/settings.h"

#include "services/files/atomic_file.h"
#include "services/messages/messages.h"
#include "services/support/paths.h"
#include "services/support/text_ops.h"

#include <cstdio>
#include <filesystem>

namespace ql {
namespace {

// Upper bound for both the argument check and the range in the usage text; a format numbered above
// it is refused until this changes.
constexpr int32_t kLastPostFormat = post_format::LiveJournal;

struct BatchArguments {
    bool inlineImages = false;    // --inline-images
    bool largestPictures = false; // --largest-pictures
    int32_t formatOption = -1;    // --format NAME, in place of PostFormat; -1: none
    std::string templateFile;     // --template FILE, in place of the method's layout
    int32_t splitPictures = 0;    // --split-pictures N
    int32_t splitChars = 0;       // --split-chars N
    std::string inFileName;
    int32_t methodIndex = 0;
    std::string searchFor;
    int32_t postFormat = 0;
    std::string outFileName;
};

// Cuts at the last dot, so "tool.v2.exe" gives "tool.v2". A dot in first place is kept, since
// cutting ".tool" there would leave an empty name.
std::string ProgramBaseName(const std::string& programPath) {
    std::string name = GetFileName(programPath);
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

int ShowUsage(const std::string& programPath) {
    std::string text = ToTerminalText(UsageText(programPath));
    std::fprintf(stderr, "%s\n", text.c_str());
    return kExitUsage;
}

// The post formats by the names --format takes.
bool FormatByName(const std::string& name, int32_t& format) {
    static const std::pair<const char*, int32_t> kNames[] = {
        {"bbcode", post_format::BBCode},     {"html", post_format::HtmlMarkup},
        {"xhtml", post_format::XhtmlMarkup}, {"livejournal", post_format::LiveJournal},
        {"markdown", post_format::Markdown},
    };
    for (const auto& [known, number] : kNames) {
        if (name == known) {
            format = number;
            return true;
        }
    }
    return false;
}

// A limit of a split: a whole number from 1 on.
bool ParseLimit(const std::string& text, int32_t& limit) {
    return ParseInt32(text, limit) && limit >= 1;
}

// The options before the five arguments, then the five. An option given twice, an unknown one
// or a value that is no use gives the usage text.
bool ParseArguments(const std::vector<std::string>& arguments, BatchArguments& parsed) {
    size_t at = 0;
    auto value = [&](std::string& out) {
        if (at + 1 >= arguments.size())
            return false;
        out = arguments[++at];
        return true;
    };
    std::vector<std::string> seen;
    for (; at < arguments.size() && arguments[at].rfind("--", 0) == 0; ++at) {
        const std::string& option = arguments[at];
        if (option == "--") { // the end of the options: the five follow, whatever they start with
            ++at;
            break;
        }
        for (const std::string& earlier : seen)
            if (earlier == option)
                return false;
        seen.push_back(option);
        std::string text;
        if (option == "--inline-images")
            parsed.inlineImages = true;
        else if (option == "--largest-pictures")
            parsed.largestPictures = true;
        else if (option == "--format") {
            if (!value(text) || !FormatByName(text, parsed.formatOption))
                return false;
        } else if (option == "--template") {
            if (!value(parsed.templateFile) || parsed.templateFile.empty())
                return false;
        } else if (option == "--split-pictures") {
            if (!value(text) || !ParseLimit(text, parsed.splitPictures))
                return false;
        } else if (option == "--split-chars") {
            if (!value(text) || !ParseLimit(text, parsed.splitChars))
                return false;
        } else {
            return false;
        }
    }
    if (parsed.splitPictures > 0 && parsed.splitChars > 0)
        return false; // one limit a run
    if (parsed.formatOption >= 0 && !parsed.templateFile.empty())
        return false; // a template declares its own markup
    if (arguments.size() - at != 5)
        return false;
    parsed.inFileName = arguments[at];
    parsed.searchFor = arguments[at + 2];
    parsed.outFileName = arguments[at + 4];
    if (!ParseInt32(arguments[at + 1], parsed.methodIndex) ||
        !ParseInt32(arguments[at + 3], parsed.postFormat))
        return false;
    int32_t methodCount = static_cast<int32_t>(GetMethodList().size());
    if (parsed.methodIndex < 0 || parsed.methodIndex > methodCount - 1)
        return false;
    return parsed.postFormat >= 0 && parsed.postFormat <= kLastPostFormat;
}

// The settings of this run: the stored ones, with the post format, the picture size, the
// template and the split of the command line. Choices the window keeps for itself (the picture
// size, a template, a split) count only when the command line names them, so a batch run gives
// the same post whatever was chosen in the window.
void ApplyArguments(const BatchArguments& parsed, GenerationSettings& settings) {
    settings.PostFormat = parsed.formatOption >= 0 ? parsed.formatOption : parsed.postFormat;
    settings.PictureSize = parsed.largestPictures ? picture_size::Largest : picture_size::AsNamed;
    settings.PostTemplateFile = parsed.templateFile;
    if (!parsed.templateFile.empty())
        settings.PostFormat = post_format::Template;
    settings.SplitPost = parsed.splitPictures > 0 ? split_post::Pictures
                         : parsed.splitChars > 0  ? split_post::Characters
                                                  : split_post::None;
    settings.SplitLimit = parsed.splitPictures > 0 ? parsed.splitPictures : parsed.splitChars;
}

// Writing the post over its own input would destroy the user's backup.
bool IsInputFile(const std::string& outFileName, const std::string& inFileName) {
    // Compares the files themselves, not their spelling, so "a.xml" and "./a.xml" match. An output
    // that does not exist yet gives false, and the write goes ahead.
    std::error_code ec;
    return std::filesystem::equivalent(outFileName, inFileName, ec) && !ec;
}

Status WriteOutput(const BatchArguments& arguments, const std::string& text) {
    if (arguments.outFileName == "-")
        return WriteToStandardOutput(text);
    if (IsInputFile(arguments.outFileName, arguments.inFileName))
        return Error{"The output file is the input file: " + arguments.outFileName};
    return WriteTextFile(arguments.outFileName, text);
}

// The one-line note of a batch run whose settings could not all be read.
void WarnAboutSettings(const std::string& error) {
    ShowMessage(error, MessageStyle::CriticalOk);
}

} // namespace

// The last line carries no line end, because ShowUsage adds its own and HelpText starts each
// further line with one.
std::string UsageText(const std::string& programPath) {
    int32_t lastMethod = static_cast<int32_t>(GetMethodList().size()) - 1;
    const char* lineEnd = "\r\n";
    std::string text;
    text += "Usage:";
    text += lineEnd;
    text += lineEnd;
    text += ProgramBaseName(programPath) + "[.EXE] InFileName MethodIndex SearchFor PostFormat OutFileName";
    text += lineEnd;
    text += lineEnd;
    text += "InFileName - Tumblr backup XML.";
    text += lineEnd;
    text += "MethodIndex - index form 0 to " + std::to_string(lastMethod);
    text += lineEnd;
    text += "SearchFor - substring to search for.";
    text += lineEnd;
    text += "PostFormat - index from " + std::to_string(post_format::BBCode) + " to " +
            std::to_string(kLastPostFormat) + ".";
    text += lineEnd;
    text += "OutFileName - text file in UTF-8 encoding.";
    return text;
}

int RunCommandLine(const std::vector<std::string>& arguments, const std::string& programPath) {
    BatchArguments parsed;
    if (!ParseArguments(arguments, parsed))
        return ShowUsage(programPath);

    GenerationRequest request;
    request.methodIndex = parsed.methodIndex;
    request.xmlFileName = parsed.inFileName;
    request.searchFor = parsed.searchFor;
    request.textPostPictures = parsed.inlineImages;
    // A setting that cannot be read keeps its initial value; the run goes on.
    if (Status loaded = LoadSettings(request.settings); !loaded)
        WarnAboutSettings(loaded.ErrorText());
    ApplyArguments(parsed, request.settings); // for this run only; nothing is stored

    GenerationResult result = GeneratePost(request);
    for (const Message& message : MessagesToShow(result))
        ShowMessage(message);
    if (!result)
        return kExitFailure;

    const GeneratedPost& post = result.Value();
    if (!post.parts.empty()) {
        Result<std::string> written = WritePostParts(post.parts, parsed.outFileName, parsed.inFileName);
        if (!written) {
            ReportError(written.ErrorText(), MessageStyle::CriticalOk, "Can't save text file.");
            return kExitFailure;
        }
        ShowMessage(written.Value(), MessageStyle::Information);
        return kExitSuccess;
    }
    if (Status written = WriteOutput(parsed, post.text); !written) {
        ReportError(written.ErrorText(), MessageStyle::CriticalOk, "Can't save text file.");
        return kExitFailure;
    }
    return kExitSuccess;
}

} // namespace ql
