#include "generate_post.h"

#include "generators.h"
#include "method_catalogue.h"
#include "progress.h"

#include <messages/messages.h>
#include <support/text_ops.h>

#include <exception>
#include <new>

namespace ql {
namespace {

bool Dispatch(const MethodEntry& method, const std::string& file, const std::string& search, StatusSink* sink,
              std::string& postText, int32_t& itemCount) {
    switch (method.generator) {
    case GeneratorKind::WallpapersList:
        return GenerateWallpapersList(file, method.sizeCode, search, sink, postText, itemCount);
    case GeneratorKind::SingleLineGallery:
        return GenerateSingleLineGallery(file, method.sizeCode, method.variant, search, sink, postText, itemCount);
    case GeneratorKind::DebugPicturesList:
        return GenerateDebugPicturesList(file, method.sizeCode, search, sink, postText, itemCount);
    case GeneratorKind::HentaiGallery:
        return GenerateHentaiGallery(file, method.sizeCode, method.variant, search, sink, postText, itemCount);
    case GeneratorKind::DirectLinks:
        return GenerateDirectLinks(file, method.variant, search, sink, postText, itemCount);
    case GeneratorKind::LinksToPosts:
        return GenerateLinksToPosts(file, method.variant, search, sink, postText, itemCount);
    case GeneratorKind::RubyHash:
        return GenerateRubyHash(file, method.sizeCode, method.variant, search, sink, postText, itemCount);
    }
    return false;
}

} // namespace

bool GeneratePost(int32_t methodIndex, const std::string& xmlFileName, const std::string& searchFor,
                  StatusSink* sink, std::string& postText, int32_t& itemCount) {
    if (xmlFileName.empty()) {
        ShowMessage("You didn't get any XML yet.", MessageStyle::CriticalOk);
        return false;
    }
    std::string search = TrimEx(searchFor);
    CancelRequested = false;
    if (sink) {
        sink->SetIsOnline(true);
        sink->ShowStatus(true, "Loading XML file...");
    }
    bool result = false;
    std::string failure;
    const auto& catalogue = MethodCatalogue();
    if (methodIndex < 0 || static_cast<size_t>(methodIndex) >= catalogue.size()) {
        ShowMessage("Something nasty happens! Method is not defined!", MessageStyle::CriticalOk);
    } else {
        try {
            result = Dispatch(catalogue[static_cast<size_t>(methodIndex)], xmlFileName, search, sink, postText,
                              itemCount);
        } catch (const std::bad_alloc&) {
            failure = "Not enough memory to generate the post.";
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }
    if (sink) {
        sink->ShowStatus(false, "");
        sink->SetIsOnline(false);
    }
    if (!failure.empty())
        ReportError(failure, MessageStyle::CriticalOk, "");
    return result;
}

} // namespace ql
