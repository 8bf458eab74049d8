#include "engine/templates/template_generation.h"

#include "engine/photo_post_walk.h"
#include "engine/templates/template_file.h"
#include "engine/templates/template_generator.h"

#include "services/messages/template_messages.h"

namespace ql {

GenerationResult GenerateWithTemplate(const GenerationRequest& request, const GenerationWatch& watch) {
    Result<CompiledTemplate> compiled = LoadTemplateFile(request.settings.PostTemplateFile);
    if (!compiled) {
        Error fault = compiled.GetError();
        fault.text = TemplateFailureText(fault);
        return fault;
    }
    const CompiledTemplate& layout = compiled.Value();
    return RunGenerator(request, watch, [&](PhotoPostWalk& walk) { GenerateFromTemplate(walk, layout); });
}

} // namespace ql
