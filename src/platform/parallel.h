// A thread pool with a parallel loop, for work that splits into a few coarse, independent pieces
// (the lanes of an Argon2 slice). The calling thread always takes part in its own loop, so a loop
// started from inside a pool task finishes even when every worker of that pool is busy.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace quorl::platform {

class TThreadPool {
public:
    // Starts `workerCount` worker threads (at least one).
    explicit TThreadPool(unsigned workerCount);
    // Runs the tasks still queued, then joins the workers.
    ~TThreadPool();
    TThreadPool(const TThreadPool&) = delete;
    TThreadPool& operator=(const TThreadPool&) = delete;

    // The process-wide pool, one worker per processor, started on first use and never stopped.
    static TThreadPool& Default();
    // The pool whose worker runs the calling thread, else the default pool.
    static TThreadPool& Current();

    unsigned WorkerCount() const { return static_cast<unsigned>(FWorkers.size()); }

    // Queues a task; the future carries its end or its error.
    std::future<void> Queue(std::function<void()> task);

    // Runs body(i) for every i in [first, last) on the calling thread and up to one worker per
    // further iteration, and returns when every started iteration has ended. The first error
    // raised by an iteration is raised here afterwards; iterations not yet started when it
    // happened are skipped.
    void ParallelFor(int64_t first, int64_t last, const std::function<void(int64_t)>& body);

private:
    void WorkerLoop();
    // Lets the workers finish the queued tasks and joins them.
    void Stop() noexcept;

    std::vector<std::thread> FWorkers;
    std::deque<std::function<void()>> FTasks;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FStopping = false;
};

// TThreadPool::Current().ParallelFor(first, last, body).
void ParallelFor(int64_t first, int64_t last, const std::function<void(int64_t)>& body);

}  // namespace quorl::platform
