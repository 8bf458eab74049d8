/*
 * Runs a generation whose layout comes from the template file named in the settings. The template
 * is loaded and compiled first, so a faulty one returns its error before the generator runs.
 */
#include "engine/templates/template_generation.h"

#include "engine/photo_post_walk.h"
#include "engine/templates/template_file.h"
#include "engine/templates/template_generator.h"

#include "services/messages/template_messages.h"

namespace ql {
namespace {

int32_t AsPostFormat(TemplateMarkup markup) {
    switch (markup) {
    case TemplateMarkup::Html:
        return post_format::HtmlMarkup;
    case TemplateMarkup::BBCode:
        return post_format::BBCode;
    case TemplateMarkup::Markdown:
        return post_format::Markdown;
    case TemplateMarkup::Plain:
        break;
    }
    // Plain text has no post format to match, so -1 stands for it.
    return -1;
}

} // namespace

GenerationResult GenerateWithTemplate(const GenerationRequest& request, const GenerationWatch& watch) {
    Result<CompiledTemplate> compiled = LoadTemplateFile(request.settings.PostTemplateFile);
    if (!compiled) {
        Error fault = compiled.GetError();
        // Only the text is replaced; the fault keeps its line and column.
        fault.text = TemplateFailureText(fault);
        return fault;
    }
    // The lambda below holds this by reference; compiled owns it until the function returns.
    const CompiledTemplate& layout = compiled.Value();
    GenerationResult result =
        RunGenerator(request, watch, [&](PhotoPostWalk& walk) { GenerateFromTemplate(walk, layout); });
    if (result)
        result.Value().templateMarkup = AsPostFormat(layout.markup);
    return result;
}

} // namespace ql
