/*
 * Runs FetchBlog on a worker thread and reports through signals that carry the run's id. Start
 * only posts the work and returns. FetchSafely turns exceptions into an error outcome, so Finished
 * follows in those cases too.
 */
#include "ui/blog_fetch_runner.h"

#include <exception>
#include <new>

namespace ql {
namespace {

// A fetch ends with an outcome whatever happens, running out of memory included: the window
// waits for one.
std::shared_ptr<BlogFetchOutcome> FetchSafely(const BlogFetchRequest& request,
                                              const std::atomic<bool>& cancel,
                                              const std::function<void(const BlogFetchProgress&)>& progress) {
    try {
        return std::make_shared<BlogFetchOutcome>(FetchBlog(request, cancel, progress));
    } catch (const std::bad_alloc&) {
        return std::make_shared<BlogFetchOutcome>(Error{"Not enough memory to fetch the blog."});
    } catch (const std::exception&) {
        // A library's own words are not the user's.
        return std::make_shared<BlogFetchOutcome>(Error{"The blog could not be fetched."});
    }
}

} // namespace

BlogFetchRunner::BlogFetchRunner(QObject* parent) : QObject(parent) {
    // Queued signals between threads carry copies of their arguments, for which Qt has to know
    // these types.
    qRegisterMetaType<BlogFetchRunner::RunId>("BlogFetchRunner::RunId");
    qRegisterMetaType<ql::BlogFetchProgress>("ql::BlogFetchProgress");
    qRegisterMetaType<std::shared_ptr<ql::BlogFetchOutcome>>("std::shared_ptr<ql::BlogFetchOutcome>");
}

BlogFetchRunner::~BlogFetchRunner() = default;

BlogFetchRunner::RunId BlogFetchRunner::Start(BlogFetchRequest request,
                                              std::shared_ptr<const std::atomic<bool>> cancel) {
    // The first run gets 1, so 0 is no run's id.
    const RunId id = ++lastId_;
    // The closure owns the request and shares the cancel flag, so both last as long as the fetch.
    // The flag is dereferenced there and must not be null.
    thread_.Post([this, id, request = std::move(request), cancel] {
        const auto progress = [this, id](const BlogFetchProgress& now) { emit Progress(id, now); };
        emit Finished(id, FetchSafely(request, *cancel, progress));
    });
    return id;
}

} // namespace ql
