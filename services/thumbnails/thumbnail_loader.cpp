/*
 * Turns an address and an edge into a decoded picture or an error without blocking the thread that
 * asks. A request is looked up on the cache thread; the answer comes back as a queued call on the
 * loader's own thread, which delivers it or queues a fetch. Pump hands waiting jobs to idle fetch
 * threads, and each finished fetch comes back the same way and pumps again. The live tickets, busy
 * marks and queue have no lock, so Request and Cancel belong on the loader's thread; the cancel
 * flags are atomic because the workers read them.
 */
#include "services/thumbnails/thumbnail_loader.h"

#include "services/proxy/proxy_settings.h"
#include "services/thumbnails/thumbnail_cache.h"
#include "services/thumbnails/thumbnail_image.h"

#include <algorithm>
#include <mutex>

namespace ql {

// The proxy configuration for the fetch threads, read on the first fetch after a change. Only
// fetch threads read it (reading may wait for the keyring), so the GUI thread never waits.
class ThumbnailLoader::ProxySource {
  public:
    ProxyConfig Get() {
        // Held during the load too, so fetch threads that start together load the configuration
        // once and the others wait for it.
        const std::lock_guard lock(mutex_);
        // Taken before the load: an Invalidate that comes during it raises wanted_ past the number
        // kept in loaded_, and the next Get loads again.
        const int64_t wanted = wanted_.load();
        if (loaded_ != wanted) {
            ProxyConfig config;
            // A configuration read in part is used as far as it was read, as the fetch does.
            [[maybe_unused]] const Status loaded = LoadProxy(kHttpProxyName, config);
            config_ = config;
            loaded_ = wanted;
        }
        return config_;
    }
    void Invalidate() { wanted_.fetch_add(1); }

  private:
    std::mutex mutex_;
    ProxyConfig config_;
    // Differs from the 0 that wanted_ starts at, so the first Get loads.
    int64_t loaded_ = -1;
    std::atomic<int64_t> wanted_{0};
};

namespace {

std::shared_ptr<const ThumbnailOutcome> Outcome(ThumbnailOutcome outcome) {
    return std::make_shared<const ThumbnailOutcome>(std::move(outcome));
}

// The cache's picture of url at edge; none when the cache has no usable one.
std::shared_ptr<const ThumbnailOutcome> FromCache(ThumbnailCache& cache, const std::string& url, int edge) {
    const std::optional<std::string> bytes = cache.Find(url);
    if (!bytes)
        return nullptr;
    Result<QImage> image = DecodeScaled(*bytes, edge);
    if (!image) {
        cache.Remove(url); // damaged: fetched afresh
        return nullptr;
    }
    return Outcome(std::move(image));
}

ThumbnailOutcome FetchAndKeep(ThumbnailCache& cache, const std::string& url, int edge,
                              const ProxyConfig& proxy, const PictureFetchLimits& limits,
                              const std::atomic<bool>& cancel) {
    Result<std::string> bytes = FetchPicture(url, proxy, limits, cancel);
    if (!bytes)
        return bytes.GetError();
    // Decoded at the stored size, so the kept copy does not depend on the edge asked for: a
    // request for 128 keeps up to 512 pixels and delivers 128. An edge over 512 gets the 512
    // picture, as FitWithin does not enlarge.
    Result<QImage> stored = DecodeScaled(bytes.Value(), kStoredEdge);
    if (!stored)
        return stored.GetError();
    // A cache that cannot be written costs a fetch next time, nothing more.
    [[maybe_unused]] const Status kept = cache.Store(url, EncodeForCache(stored.Value()));
    return FitWithin(stored.Value(), edge);
}

// A fetch thread's work ends with an outcome whatever happens, running out of memory included.
ThumbnailOutcome FetchSafely(ThumbnailCache& cache, const std::string& url, int edge,
                             const ProxyConfig& proxy, const PictureFetchLimits& limits,
                             const std::atomic<bool>& cancel) {
    try {
        return FetchAndKeep(cache, url, edge, proxy, limits, cancel);
    } catch (const std::bad_alloc&) {
        return Error{"The picture could not be kept: not enough memory."};
    } catch (const std::exception&) {
        return Error{"The picture could not be fetched."};
    }
}

} // namespace

ThumbnailLoader::ThumbnailLoader(std::shared_ptr<ThumbnailCache> cache, Limits limits, QObject* parent)
    : QObject(parent), cache_(std::move(cache)), limits_(limits), proxy_(std::make_shared<ProxySource>()) {
    qRegisterMetaType<ThumbnailLoader::Ticket>("ThumbnailLoader::Ticket");
    qRegisterMetaType<std::shared_ptr<const ThumbnailOutcome>>("std::shared_ptr<const ThumbnailOutcome>");
    const int threads = std::max(1, limits_.fetchesAtOnce);
    // busy_[k] tells whether fetchThreads_[k] has a job; at least one thread exists even for a
    // limit of 0.
    busy_.assign(size_t(threads), false);
    for (int k = 0; k < threads; ++k)
        fetchThreads_.push_back(std::make_unique<WorkerThread>("thumbnail fetch"));
}

ThumbnailLoader::~ThumbnailLoader() {
    // Clearing the threads waits for the piece of work each one runs, so the flags are set first
    // and transfers end soon instead of running to their time limit.
    for (auto& [ticket, cancel] : live_)
        cancel->store(true);
    fetchThreads_.clear();
}

ThumbnailLoader::Ticket ThumbnailLoader::Request(std::string url, int edge) {
    // The job and live_ share one flag, so Cancel reaches the job wherever it is. An edge below 1
    // becomes 1.
    Job job{++lastTicket_, std::move(url), std::max(1, edge), std::make_shared<std::atomic<bool>>(false)};
    live_.emplace(job.ticket, job.cancel);
    // This only posts, and the answer is queued, so Finished cannot come before the caller has its
    // ticket.
    LookUp(std::move(job));
    return lastTicket_;
}

void ThumbnailLoader::Cancel(Ticket ticket) {
    const auto found = live_.find(ticket);
    if (found == live_.end())
        return;
    found->second->store(true);
    live_.erase(found);
}

void ThumbnailLoader::ReloadProxy() {
    proxy_->Invalidate();
}

void ThumbnailLoader::LookUp(Job job) {
    cacheThread_.Post([this, job = std::move(job), cache = cache_] {
        if (job.cancel->load())
            return;
        std::shared_ptr<const ThumbnailOutcome> outcome;
        try {
            outcome = FromCache(*cache, job.url, job.edge);
        } catch (const std::exception&) {
            outcome = nullptr; // fetched instead
        }
        QMetaObject::invokeMethod(
            this, [this, job, outcome] { CacheAnswered(job, outcome); }, Qt::QueuedConnection);
    });
}

void ThumbnailLoader::CacheAnswered(const Job& job, std::shared_ptr<const ThumbnailOutcome> outcome) {
    if (outcome) {
        Deliver(job, std::move(outcome));
        return;
    }
    if (job.cancel->load())
        return;
    fetchQueue_.push_back(job);
    Pump();
}

void ThumbnailLoader::Pump() {
    while (!fetchQueue_.empty()) {
        const auto idle = std::find(busy_.begin(), busy_.end(), false);
        if (idle == busy_.end())
            return;
        Job job = std::move(fetchQueue_.front());
        fetchQueue_.pop_front();
        // Dropped without taking a thread; the same idle one is found again for the next job.
        if (job.cancel->load())
            continue;
        const size_t k = size_t(idle - busy_.begin());
        busy_[k] = true;
        ++running_;
        fetchThreads_[k]->Post([this, k, job = std::move(job), cache = cache_, proxy = proxy_,
                                limits = limits_.fetch] {
            auto outcome = Outcome(FetchSafely(*cache, job.url, job.edge, proxy->Get(), limits, *job.cancel));
            QMetaObject::invokeMethod(
                this,
                [this, k, job, outcome] {
                    // The thread is released before delivery and for a cancelled job as well, else
                    // it would stay marked busy and take no more work.
                    busy_[k] = false;
                    --running_;
                    Deliver(job, outcome);
                    Pump();
                },
                Qt::QueuedConnection);
        });
    }
}

void ThumbnailLoader::Deliver(const Job& job, std::shared_ptr<const ThumbnailOutcome> outcome) {
    const auto found = live_.find(job.ticket);
    if (found == live_.end() || job.cancel->load())
        return;
    // Erased before the signal, so a ticket finishes at most once and a slot that cancels it finds
    // nothing.
    live_.erase(found);
    emit Finished(job.ticket, std::move(outcome));
}

} // namespace ql
