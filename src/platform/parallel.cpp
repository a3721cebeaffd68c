#include "platform/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>

namespace quorl::platform {

namespace {

thread_local TThreadPool* tlsCurrentPool = nullptr;

// One parallel loop. Helper tasks hold it by shared_ptr, so a helper that only starts after the
// loop has returned finds no iteration left and touches nothing but this object.
struct TLoopState {
    const std::function<void(int64_t)>* body = nullptr;  // valid while an iteration can be claimed
    int64_t last = 0;
    int64_t count = 0;
    std::atomic<int64_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex lock;
    std::condition_variable allDone;
    int64_t finished = 0;  // under lock: iterations that ran or were skipped
    std::exception_ptr error;

    // Claims and runs iterations until none is left.
    void Work() {
        for (;;) {
            const int64_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= last) return;
            std::exception_ptr caught;
            if (!failed.load(std::memory_order_acquire)) {
                try {
                    (*body)(i);
                } catch (...) {
                    caught = std::current_exception();
                }
            }
            std::lock_guard<std::mutex> guard(lock);
            if (caught) {
                if (!error) error = caught;
                failed.store(true, std::memory_order_release);
            }
            if (++finished == count) allDone.notify_all();
        }
    }
};

}  // namespace

TThreadPool::TThreadPool(unsigned workerCount) {
    workerCount = std::max(1u, workerCount);
    FWorkers.reserve(workerCount);
    try {
        for (unsigned i = 0; i < workerCount; ++i) FWorkers.emplace_back([this] { WorkerLoop(); });
    } catch (...) {
        Stop();  // a thread the system refused: stop the ones already running
        throw;
    }
}

TThreadPool::~TThreadPool() {
    Stop();
}

void TThreadPool::Stop() noexcept {
    {
        std::lock_guard<std::mutex> guard(FLock);
        FStopping = true;
    }
    FWake.notify_all();
    for (auto& worker : FWorkers)
        if (worker.joinable()) worker.join();
}

TThreadPool& TThreadPool::Default() {
    // Never destroyed: workers may still wait on it while the process exits.
    static TThreadPool* pool = new TThreadPool(std::max(1u, std::thread::hardware_concurrency()));
    return *pool;
}

TThreadPool& TThreadPool::Current() {
    return tlsCurrentPool != nullptr ? *tlsCurrentPool : Default();
}

void TThreadPool::WorkerLoop() {
    tlsCurrentPool = this;
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> guard(FLock);
            FWake.wait(guard, [this] { return FStopping || !FTasks.empty(); });
            if (FTasks.empty()) return;  // stopping, and nothing left to run
            task = std::move(FTasks.front());
            FTasks.pop_front();
        }
        task();  // queued tasks carry their errors in their futures
    }
}

std::future<void> TThreadPool::Queue(std::function<void()> task) {
    auto packaged = std::make_shared<std::packaged_task<void()>>(std::move(task));
    std::future<void> result = packaged->get_future();
    {
        std::lock_guard<std::mutex> guard(FLock);
        FTasks.emplace_back([packaged] { (*packaged)(); });
    }
    FWake.notify_one();
    return result;
}

void TThreadPool::ParallelFor(int64_t first, int64_t last, const std::function<void(int64_t)>& body) {
    if (last <= first) return;
    auto state = std::make_shared<TLoopState>();
    state->body = &body;
    state->next.store(first, std::memory_order_relaxed);
    state->last = last;
    state->count = last - first;

    // The caller takes one iteration itself, so a single iteration never leaves this thread.
    const int64_t helpers = std::min<int64_t>(state->count - 1, static_cast<int64_t>(WorkerCount()));
    if (helpers > 0) {
        {
            std::lock_guard<std::mutex> guard(FLock);
            for (int64_t h = 0; h < helpers; ++h) FTasks.emplace_back([state] { state->Work(); });
        }
        if (helpers == 1)
            FWake.notify_one();
        else
            FWake.notify_all();
    }

    state->Work();
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> guard(state->lock);
        state->allDone.wait(guard, [&] { return state->finished == state->count; });
        error = state->error;
        state->body = nullptr;
    }
    if (error) std::rethrow_exception(error);
}

void ParallelFor(int64_t first, int64_t last, const std::function<void(int64_t)>& body) {
    TThreadPool::Current().ParallelFor(first, last, body);
}

}  // namespace quorl::platform
