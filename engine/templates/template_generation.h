#pragma once

#include "engine/generation_request.h"

namespace ql {

// A generation whose post format is post_format::Template: the template file of the request's
// settings is read and compiled first, so an edited file counts at the next run and a template
// that cannot be used fails the run before the backup is read; then the template takes the
// method's place over the same walk. The failure's message is the template's fault with its
// place; its Error keeps the line and column too.
GenerationResult GenerateWithTemplate(const GenerationRequest& request, const GenerationWatch& watch);

} // namespace ql
