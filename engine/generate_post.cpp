/*
 * Takes a request through its checks to the generator its catalogue row names. The entry refuses
 * an empty file name, trims the search text in a copy of the request and, given a sink, holds it
 * busy for the run. The inner step then checks the method index and either follows the user's
 * template or hands Dispatch to RunGenerator as the callback that writes over the walk.
 */
#include "engine/generate_post.h"

#include "engine/generators.h"
#include "engine/method_catalogue.h"
#include "engine/photo_post_walk.h"
#include "engine/templates/template_generation.h"

#include "services/support/text_ops.h"

#include <exception>
#include <new>

namespace ql {
namespace {

// The row's variant flag means something different to each generator that takes it: ads for the
// galleries and the Ruby hash, plain for the two link lists.
void Dispatch(const MethodEntry& method, PhotoPostWalk& walk) {
    switch (method.generator) {
    case GeneratorKind::WallpapersList:
        return GenerateWallpapersList(walk, method.sizeCode);
    case GeneratorKind::SingleLineGallery:
        return GenerateSingleLineGallery(walk, method.sizeCode, method.variant);
    case GeneratorKind::DebugPicturesList:
        return GenerateDebugPicturesList(walk, method.sizeCode);
    case GeneratorKind::HentaiGallery:
        return GenerateHentaiGallery(walk, method.sizeCode, method.variant);
    case GeneratorKind::DirectLinks:
        return GenerateDirectLinks(walk, method.variant);
    case GeneratorKind::LinksToPosts:
        return GenerateLinksToPosts(walk, method.variant);
    case GeneratorKind::RubyHash:
        return GenerateRubyHash(walk, method.sizeCode, method.variant);
    }
}

GenerationResult Failure(const std::string& text) {
    return Error{text};
}

// Runs the request's method; every failure, an exhausted memory included, comes back as a
// message instead of leaving the engine.
GenerationResult RunMethod(const GenerationRequest& request, const GenerationWatch& watch) {
    const auto& catalogue = MethodCatalogue();
    // The sign is tested before the cast, which would turn -1 into a huge unsigned number; an
    // index equal to the size is already out of range.
    if (request.methodIndex < 0 || static_cast<size_t>(request.methodIndex) >= catalogue.size())
        return Failure("Something nasty happens! Method is not defined!");
    const MethodEntry& method = catalogue[static_cast<size_t>(request.methodIndex)];
    try {
        // Reached only with a valid index, so a template run needs one too, though it never uses
        // the row.
        if (request.settings.PostFormat == post_format::Template)
            return GenerateWithTemplate(request, watch); // the user's layout in the method's place
        return RunGenerator(request, watch, [&](PhotoPostWalk& walk) { Dispatch(method, walk); });
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception, so its handler must stand first or this message
        // would never be given.
        return Failure("Not enough memory to generate the post.");
    } catch (const std::exception&) {
        // A library's own words are not the user's: the failure is told in ours.
        return Failure("The post could not be generated.");
    }
}

} // namespace

GenerationResult GeneratePost(const GenerationRequest& request, const GenerationWatch& watch) {
    if (request.xmlFileName.empty())
        return Failure("You didn't get any XML yet.");
    GenerationRequest trimmed = request;
    trimmed.searchFor = TrimEx(request.searchFor);
    StatusSink* sink = watch.sink;
    if (!sink)
        return RunMethod(trimmed, watch);
    // The busy state ends however the run ends.
    struct BusyState {
        StatusSink& sink;
        explicit BusyState(StatusSink& s) : sink(s) { sink.SetIsOnline(true); }
        ~BusyState() {
            sink.ShowStatus(false, "");
            sink.SetIsOnline(false);
        }
    } busy(*sink);
    sink->ShowStatus(true, "Loading XML file...");
    // The result is built before busy is destroyed, so the status text is cleared and the sink
    // goes offline only after the run.
    return RunMethod(trimmed, watch);
}

} // namespace ql
