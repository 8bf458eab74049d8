#include "services/proxy/keyring_client.h"

#include "services/threads/worker_thread.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace ql::keyring {
namespace {

constexpr const char* kService = "Quiverleaf";
// How long the program's end waits for the keyring thread to leave its event loop.
constexpr std::chrono::milliseconds kStopWait{1000};

using DirectReply = std::function<void(const Reply&)>;

Reply Unavailable(std::string reason) {
    return Error{std::move(reason)};
}

QKeychain::Job* MakeJob(const Request& request) {
    const QString service = QString::fromLatin1(kService);
    QKeychain::Job* job = nullptr;
    switch (request.operation) {
    case Operation::Read:
        job = new QKeychain::ReadPasswordJob(service);
        break;
    case Operation::Write: {
        auto* write = new QKeychain::WritePasswordJob(service);
        write->setTextData(QString::fromStdString(request.secret));
        job = write;
        break;
    }
    case Operation::Remove:
        job = new QKeychain::DeletePasswordJob(service);
        break;
    }
    job->setKey(QString::fromStdString(request.key));
    // A secret never goes into a plain-text file instead.
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    return job;
}

Reply TimedOut(std::chrono::milliseconds timeout) {
    return Unavailable("no answer within " + std::to_string(timeout.count() / 1000) + " seconds");
}

Reply ReplyOf(Operation operation, QKeychain::Job& job) {
    switch (job.error()) {
    case QKeychain::NoError:
        if (operation == Operation::Read)
            return std::optional<std::string>(
                static_cast<QKeychain::ReadPasswordJob&>(job).textData().toStdString());
        return std::optional<std::string>();
    case QKeychain::EntryNotFound:
        return std::optional<std::string>(); // none stored
    default:
        // The keyring library's own words may name its backend's internals: ours are told.
        return Unavailable("the keyring refused");
    }
}

struct TestHook {
    std::mutex mutex;
    Backend backend;
};

TestHook& Hook() {
    static TestHook hook;
    return hook;
}

Backend TestBackend() {
    TestHook& hook = Hook();
    std::lock_guard<std::mutex> lock(hook.mutex);
    return hook.backend;
}

// Lives on the keyring thread and starts the jobs there; the library runs them one at a time.
class KeyringWorker final : public QObject {
    Q_OBJECT

  public:
    void Start(quint64 id, const Request& request, const DirectReply& direct) {
        const Answer answer = [this, id, direct](const Reply& reply) {
            if (direct)
                direct(reply);
            emit Replied(id, reply);
        };
        if (const Backend backend = TestBackend()) {
            backend(request, answer);
            return;
        }
        QKeychain::Job* job = MakeJob(request);
        const Operation operation = request.operation;
        connect(job, &QKeychain::Job::finished, this,
                [operation, answer](QKeychain::Job* done) { answer(ReplyOf(operation, *done)); });
        job->start();
    }

  signals:
    // Every job's reply; asynchronous callers pick theirs by id.
    void Replied(quint64 id, const ql::keyring::Reply& reply);
};

// The keyring thread, started on first use while an application object exists, and stopped
// as the application object goes.
struct KeyringThread {
    std::mutex mutex;
    WorkerThread* thread = nullptr;
    KeyringWorker* worker = nullptr; // lives on thread
};

KeyringThread& Keyring() {
    static KeyringThread keyring;
    return keyring;
}

void StopKeyringThread() {
    KeyringThread& keyring = Keyring();
    std::lock_guard<std::mutex> lock(keyring.mutex);
    if (!keyring.thread)
        return;
    // A thread stuck in a call to the session bus is left to end with the process.
    if (keyring.thread->Stop(kStopWait))
        delete keyring.thread;
    keyring.thread = nullptr;
    keyring.worker = nullptr; // deleted by the thread as it finished
}

// Runs use(thread, worker) under the thread's lock, starting the thread when needed; false (without
// calling use) when there is no application object to run it.
template <typename Use> bool WithWorker(Use use) {
    KeyringThread& keyring = Keyring();
    std::lock_guard<std::mutex> lock(keyring.mutex);
    if (!keyring.worker) {
        if (!QCoreApplication::instance())
            return false;
        keyring.thread = new WorkerThread("keyring");
        keyring.worker = new KeyringWorker;
        keyring.thread->Adopt(keyring.worker);
        qAddPostRoutine(StopKeyringThread);
    }
    use(*keyring.thread, keyring.worker);
    return true;
}

quint64 NextId() {
    static std::atomic<quint64> last{0};
    return ++last;
}

bool Post(const Request& request, DirectReply direct, quint64 id = NextId()) {
    return WithWorker([&](WorkerThread& thread, KeyringWorker* worker) {
        thread.Post(
            [worker, id, request, direct = std::move(direct)] { worker->Start(id, request, direct); });
    });
}

const char* kNoApplication = "the program is not running an application object";

} // namespace

Reply RunAndWait(const Request& request, std::chrono::milliseconds timeout) {
    struct Waiter {
        std::mutex mutex;
        std::condition_variable answered;
        std::optional<Reply> reply;
    };
    auto waiter = std::make_shared<Waiter>();
    const bool posted = Post(request, [waiter](const Reply& reply) {
        {
            std::lock_guard<std::mutex> lock(waiter->mutex);
            waiter->reply = reply;
        }
        waiter->answered.notify_all();
    });
    if (!posted)
        return Unavailable(kNoApplication);
    std::unique_lock<std::mutex> lock(waiter->mutex);
    if (!waiter->answered.wait_for(lock, timeout, [&] { return waiter->reply.has_value(); }))
        return TimedOut(timeout);
    return *waiter->reply;
}

void RunAsync(const Request& request, QObject* context, std::function<void(const Reply&)> done,
              std::chrono::milliseconds timeout) {
    // Touched on context's thread only: whichever comes first, the reply or the time-out, wins.
    struct Pending {
        bool answered = false;
        QMetaObject::Connection connection;
        std::function<void(const Reply&)> done;
    };
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    auto finish = [pending](const Reply& reply) {
        if (pending->answered)
            return;
        pending->answered = true;
        QObject::disconnect(pending->connection);
        pending->done(reply);
    };

    const quint64 id = NextId();
    const bool started = WithWorker([&](WorkerThread&, KeyringWorker* worker) {
        pending->connection = QObject::connect(
            worker, &KeyringWorker::Replied, context,
            [id, finish](quint64 replyId, const Reply& reply) {
                if (replyId == id)
                    finish(reply);
            },
            Qt::QueuedConnection);
    });
    if (!started || !Post(request, nullptr, id)) {
        QTimer::singleShot(0, context, [finish] { finish(Unavailable(kNoApplication)); });
        return;
    }
    QTimer::singleShot(timeout, context, [finish, timeout] { finish(TimedOut(timeout)); });
}

void RunDetached(const Request& request) {
    Post(request, nullptr);
}

void SetBackendForTesting(Backend backend) {
    TestHook& hook = Hook();
    std::lock_guard<std::mutex> lock(hook.mutex);
    hook.backend = std::move(backend);
}

} // namespace ql::keyring

#include "keyring_client.moc"
