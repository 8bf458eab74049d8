#include "ui/generation_runner.h"

#include "engine/generate_post.h"
#include "services/backup/post_index_cache.h"

#include <utility>

namespace ql {

namespace {

// Used on the GUI thread only, as Start is.
std::function<void(const ql::GenerationRequest&)>& StartObserver() {
    static std::function<void(const ql::GenerationRequest&)> observer;
    return observer;
}

// The engine's progress interface on the runner's thread: every status goes to the window as
// a queued signal. The window keeps the busy state itself, from start to result.
class ForwardingStatusSink final : public ql::StatusSink {
  public:
    ForwardingStatusSink(GenerationRunner& runner, GenerationRunner::RunId id) : runner_(runner), id_(id) {}

    void SetIsOnline(bool) override {}
    void ShowStatus(bool showIt, const std::string& text) override {
        emit runner_.StatusShown(id_, showIt, QString::fromStdString(text));
    }

  private:
    GenerationRunner& runner_;
    GenerationRunner::RunId id_;
};

} // namespace

GenerationRunner::GenerationRunner(QObject* parent)
    : QObject(parent), indexes_(std::make_shared<ql::PostIndexCache>()) {
    qRegisterMetaType<GenerationRunner::RunId>("GenerationRunner::RunId");
    qRegisterMetaType<std::shared_ptr<ql::GenerationResult>>("std::shared_ptr<ql::GenerationResult>");
    // A finished run needs its flag no more.
    connect(this, &GenerationRunner::Finished, this, [this](RunId id) { cancelFlags_.erase(id); });
}

GenerationRunner::~GenerationRunner() {
    // The thread, ended by its own destructor, waits for the run under way; ask it to stop.
    for (auto& [id, flag] : cancelFlags_)
        flag->store(true);
}

void GenerationRunner::SetStartObserver(std::function<void(const ql::GenerationRequest&)> observer) {
    StartObserver() = std::move(observer);
}

GenerationRunner::RunId GenerationRunner::Start(ql::GenerationRequest request) {
    if (StartObserver())
        StartObserver()(request);
    const RunId id = ++lastId_;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    cancelFlags_[id] = cancel;
    // The cache and the flag travel with the run, so they outlive it whatever the window does.
    thread_.Post([this, id, request = std::move(request), cancel, indexes = indexes_]() mutable {
        request.indexes = indexes.get();
        Run(id, request, *cancel);
    });
    return id;
}

void GenerationRunner::Run(RunId id, const ql::GenerationRequest& request, const std::atomic<bool>& cancel) {
    if (cancel.load()) {
        // Cancelled (or given up) while it waited: not worth a parse.
        auto cancelled = std::make_shared<ql::GenerationResult>(ql::Error::Cancelled());
        emit Finished(id, std::move(cancelled));
        return;
    }
    ForwardingStatusSink sink(*this, id);
    auto result = std::make_shared<ql::GenerationResult>(ql::GeneratePost(request, {&sink, &cancel, {}}));
    emit Finished(id, std::move(result));
}

void GenerationRunner::Cancel(RunId id) {
    if (auto flag = cancelFlags_.find(id); flag != cancelFlags_.end())
        flag->second->store(true);
}

void GenerationRunner::DropIndex() {
    thread_.Post([indexes = indexes_] { indexes->Drop(); });
}

} // namespace ql
