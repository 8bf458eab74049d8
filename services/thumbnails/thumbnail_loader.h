#pragma once

#include "services/support/result.h"
#include "services/threads/worker_thread.h"
#include "services/thumbnails/picture_fetch.h"

#include <QImage>
#include <QObject>

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ql {

class ThumbnailCache;

// A small picture, or why it could not be had, in our words.
using ThumbnailOutcome = Result<QImage>;

// Brings small pictures for the window: from the disk cache when it has them, else fetched
// through the stored proxy configuration (services/proxy/proxy_settings.h, read on the first
// fetch and after ReloadProxy), at most fetchesAtOnce at once, each kept in the cache. Nothing
// of it runs on the GUI thread but the bookkeeping: the cache is read, and pictures decoded and
// scaled, on a worker thread of the loader's own, and each fetch runs on one of its fetch
// threads. Answers come back as Finished on the loader's thread. Call from that thread.
class ThumbnailLoader final : public QObject {
    Q_OBJECT

  public:
    using Ticket = quint64;

    struct Limits {
        PictureFetchLimits fetch;
        int fetchesAtOnce = 4;
    };

    ThumbnailLoader(std::shared_ptr<ThumbnailCache> cache, Limits limits, QObject* parent = nullptr);
    explicit ThumbnailLoader(std::shared_ptr<ThumbnailCache> cache, QObject* parent = nullptr)
        : ThumbnailLoader(std::move(cache), Limits{}, parent) {}
    // Stops the fetches that run (each within about a second) and waits for them.
    ~ThumbnailLoader() override;

    // Asks for the picture at url, scaled so that its longer side is at most edge pixels.
    // Finished comes once for the ticket, unless it is cancelled first.
    Ticket Request(std::string url, int edge);
    // The ticket's answer is no longer wanted: it is not fetched if it has not started, a fetch
    // that runs is stopped, and Finished does not come.
    void Cancel(Ticket ticket);
    // The proxy configuration changed: the next fetch reads it again.
    void ReloadProxy();

    // Fetches that run now, and the requests waiting for one.
    int FetchesRunning() const { return running_; }
    int FetchesWaiting() const { return int(fetchQueue_.size()); }

  signals:
    void Finished(ThumbnailLoader::Ticket ticket, std::shared_ptr<const ThumbnailOutcome> outcome);

  private:
    struct Job {
        Ticket ticket = 0;
        std::string url;
        int edge = 0;
        std::shared_ptr<std::atomic<bool>> cancel;
    };
    class ProxySource;

    void LookUp(Job job);
    void CacheAnswered(const Job& job, std::shared_ptr<const ThumbnailOutcome> outcome);
    void Pump();
    void Deliver(const Job& job, std::shared_ptr<const ThumbnailOutcome> outcome);

    std::shared_ptr<ThumbnailCache> cache_;
    Limits limits_;
    std::shared_ptr<ProxySource> proxy_;
    Ticket lastTicket_ = 0;
    std::unordered_map<Ticket, std::shared_ptr<std::atomic<bool>>> live_;
    std::deque<Job> fetchQueue_;
    std::vector<bool> busy_;
    int running_ = 0;
    // Last: they end first, while what their answers reach is still there.
    WorkerThread cacheThread_{"thumbnail cache"};
    std::vector<std::unique_ptr<WorkerThread>> fetchThreads_;
};

} // namespace ql
