// The batch fetch's own program, which `quiverleaf --fetch` starts in its place: HTTP and the
// keyring are loaded by this program only, so that a batch generation starts without them.
#include "app/fetch_command.h"

#include "services/blogs/blog_fetch.h"

#include <algorithm>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    using namespace ql;
    const std::string programPath = argc > 0 ? argv[0] : "quiverleaf";
    std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    // Started by `quiverleaf --fetch ...`, which passes its arguments on unchanged.
    if (!arguments.empty() && arguments.front() == "--fetch")
        arguments.erase(arguments.begin());
    return RunFetchCommand(arguments, programPath,
                           [](const BlogFetchRequest& request, const std::atomic<bool>& cancel,
                              const std::function<void(const BlogFetchProgress&)>& progress) {
                               return FetchBlog(request, cancel, progress);
                           });
}
