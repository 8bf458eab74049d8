/*
 * Requests come in through a handler installed on construction and are either applied to a map of
 * entries, queued, or dropped, depending on the answering mode at that moment. The handler and the
 * test share one mutex-guarded state, since requests may come from a different thread than the
 * test's. Answers are called with the mutex released, so an answer may itself use the fake.
 * Construct it before the code under test makes its first request, as earlier ones bypass it.
 */
#pragma once

// A keyring in the test's memory, standing in for the desktop's through the keyring client's
// test hook. It answers at once, holds its answers back until the test releases them (a slow
// keyring), or never answers (a keyring that hangs).

#include "services/proxy/keyring_client.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ql::test {

class FakeKeyring {
  public:
    enum class Answering { AtOnce, WhenReleased, Never };

    FakeKeyring() {
        // The handler holds its own reference to the state, not to this object, so a copy of it
        // still running after the destructor finds the state alive.
        keyring::SetBackendForTesting(
            [state = state_](const keyring::Request& request, keyring::Answer answer) {
                state->Handle(request, std::move(answer));
            });
    }
    ~FakeKeyring() { keyring::SetBackendForTesting({}); }
    FakeKeyring(const FakeKeyring&) = delete;
    FakeKeyring& operator=(const FakeKeyring&) = delete;

    // Affects later requests only: those already held stay queued until Release, even after a
    // switch to AtOnce.
    void SetAnswering(Answering answering) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->answering = answering;
    }

    // Carries out the requests held back so far, in order, and answers them on this thread.
    void Release() {
        std::vector<std::pair<keyring::Reply, keyring::Answer>> answers;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            // Applied now, not on arrival: if a Read is held, Put then stores "b", and Release
            // follows, the Read answers "b".
            for (auto& [request, answer] : state_->held)
                answers.emplace_back(state_->Apply(request), std::move(answer));
            state_->held.clear();
        }
        for (auto& [reply, answer] : answers)
            answer(reply);
    }

    std::size_t Held() const {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->held.size();
    }

    std::optional<std::string> Entry(const std::string& key) const {
        std::lock_guard<std::mutex> lock(state_->mutex);
        const auto found = state_->entries.find(key);
        return found == state_->entries.end() ? std::nullopt : std::optional<std::string>(found->second);
    }

    void Put(const std::string& key, const std::string& secret) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->entries[key] = secret;
    }

  private:
    struct State {
        mutable std::mutex mutex;
        Answering answering = Answering::AtOnce;
        std::map<std::string, std::string> entries;
        std::vector<std::pair<keyring::Request, keyring::Answer>> held;

        void Handle(const keyring::Request& request, keyring::Answer answer) {
            std::unique_lock<std::mutex> lock(mutex);
            // The answer is dropped uncalled and the request is not counted by Held, so a test
            // cannot wait on Held in this mode.
            if (answering == Answering::Never)
                return;
            if (answering == Answering::WhenReleased) {
                held.emplace_back(request, std::move(answer));
                return;
            }
            const keyring::Reply reply = Apply(request);
            lock.unlock();
            answer(reply);
        }

        // Under the lock.
        keyring::Reply Apply(const keyring::Request& request) {
            switch (request.operation) {
            case keyring::Operation::Read: {
                const auto found = entries.find(request.key);
                // An absent entry gives an empty optional, distinct from a stored empty string.
                if (found == entries.end())
                    return std::optional<std::string>(); // no such entry
                return std::optional<std::string>(found->second);
            }
            case keyring::Operation::Write:
                entries[request.key] = request.secret;
                break;
            case keyring::Operation::Remove:
                entries.erase(request.key);
                break;
            }
            return std::optional<std::string>();
        }
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace ql::test
