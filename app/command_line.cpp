#include "app/command_line.h"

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

constexpr int32_t kLastPostFormat = post_format::LiveJournal;

struct BatchArguments {
    bool inlineImages = false; // --inline-images before the five
    std::string inFileName;
    int32_t methodIndex = 0;
    std::string searchFor;
    int32_t postFormat = 0;
    std::string outFileName;
};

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

// The option that may come before the five arguments: text posts with pictures of a JSON
// backup are read as photo posts.
constexpr const char* kInlineImages = "--inline-images";

bool ParseArguments(std::vector<std::string> arguments, BatchArguments& parsed) {
    if (!arguments.empty() && arguments.front() == kInlineImages) {
        parsed.inlineImages = true;
        arguments.erase(arguments.begin());
    }
    if (arguments.size() != 5)
        return false;
    parsed.inFileName = arguments[0];
    parsed.searchFor = arguments[2];
    parsed.outFileName = arguments[4];
    if (!ParseInt32(arguments[1], parsed.methodIndex) || !ParseInt32(arguments[3], parsed.postFormat))
        return false;
    int32_t methodCount = static_cast<int32_t>(GetMethodList().size());
    if (parsed.methodIndex < 0 || parsed.methodIndex > methodCount - 1)
        return false;
    return parsed.postFormat >= 0 && parsed.postFormat <= kLastPostFormat;
}

Status WriteToStandardOutput(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        return Error{"Can't write to standard output."};
    return {};
}

// Writing the post over its own input would destroy the user's backup.
bool IsInputFile(const std::string& outFileName, const std::string& inFileName) {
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
    request.settings.PostFormat = parsed.postFormat; // for this run only; nothing is stored

    GenerationResult result = GeneratePost(request);
    for (const Message& message : MessagesToShow(result))
        ShowMessage(message);
    if (!result)
        return kExitFailure;

    if (Status written = WriteOutput(parsed, result.Value().text); !written) {
        ReportError(written.ErrorText(), MessageStyle::CriticalOk, "Can't save text file.");
        return kExitFailure;
    }
    return kExitSuccess;
}

} // namespace ql
