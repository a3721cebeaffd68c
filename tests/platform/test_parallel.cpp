/*
 * Runs index ranges and queued tasks on small thread pools and checks the promises callers build
 * on. A parallel loop returns only after its iterations ended, uses the calling thread too, and
 * can be nested in a pool task without waiting for a free worker. Errors come back through the
 * loop call or through the queued task's future.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/parallel.h"

namespace quorl::platform {
namespace {

TEST(ParallelFor, RunsEveryIterationOnceAndReturnsAfterAll) {
    TThreadPool pool(4);
    for (int64_t count : {0, 1, 2, 3, 4, 5, 17, 100}) {
        // The range starts at 2, so slots 0 and 1 must stay at 0. With count 3 there are 5 slots,
        // and iterations 2, 3 and 4 each hit their own once.
        std::vector<std::atomic<int>> hits(static_cast<std::size_t>(count) + 2);
        pool.ParallelFor(2, 2 + count, [&](int64_t i) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            hits.at(static_cast<std::size_t>(i)).fetch_add(1);
        });
        for (int64_t i = 0; i < count + 2; ++i)
            EXPECT_EQ(hits[static_cast<std::size_t>(i)].load(), i >= 2 ? 1 : 0)
                << "count " << count << " i " << i;
    }
    pool.ParallelFor(5, 3, [](int64_t) { FAIL() << "an empty range runs nothing"; });
}

TEST(ParallelFor, TheCallerTakesPartAndOneIterationStaysOnIt) {
    TThreadPool pool(3);
    const auto caller = std::this_thread::get_id();
    std::thread::id ranOn;
    pool.ParallelFor(0, 1, [&](int64_t) { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, caller);

    // With the only worker blocked, the caller runs every iteration itself.
    TThreadPool single(1);
    std::atomic<bool> releaseSingle{false};
    auto blockSingle = single.Queue([&] {
        while (!releaseSingle) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    std::set<std::thread::id> threads;
    std::mutex lock;
    single.ParallelFor(0, 8, [&](int64_t) {
        std::lock_guard<std::mutex> guard(lock);
        threads.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(threads, std::set<std::thread::id>{caller});
    // The blocking task ends only when this flag is set, so it has to come before the wait on its
    // future.
    releaseSingle = true;
    blockSingle.get();
}

TEST(ParallelFor, NestedInsideAPoolTaskDoesNotDeadlock) {
    TThreadPool pool(1);  // the task occupies the only worker
    std::atomic<int> sum{0};
    pool.Queue([&] {
            EXPECT_EQ(&TThreadPool::Current(), &pool);
            // The free function names no pool. The values i * 3 + j run from 0 to 29, each once,
            // which gives 435.
            ParallelFor(0, 10, [&](int64_t i) {
                ParallelFor(0, 3, [&](int64_t j) { sum += static_cast<int>(i * 3 + j); });
            });
        })
        .get();
    EXPECT_EQ(sum.load(), 29 * 30 / 2);
    EXPECT_EQ(&TThreadPool::Current(), &TThreadPool::Default());  // not a pool thread here
}

TEST(ParallelFor, AnErrorReachesTheCallerAfterTheStartedIterationsEnded) {
    TThreadPool pool(4);
    std::atomic<int> running{0}, finished{0};
    try {
        pool.ParallelFor(0, 4, [&](int64_t i) {
            ++running;
            // The throw comes before the increment of finished, so exactly one started iteration
            // is missing from that count.
            if (i == 2) throw std::runtime_error("lane 2 failed");
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            ++finished;
        });
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "lane 2 failed");
        // Every iteration that started had ended when the error arrived.
        EXPECT_EQ(finished.load(), running.load() - 1);
    }
    // The pool still works afterwards.
    std::atomic<int> count{0};
    pool.ParallelFor(0, 6, [&](int64_t) { ++count; });
    EXPECT_EQ(count.load(), 6);
}

TEST(ThreadPool, QueuedTasksCarryTheirErrorsAndRunBeforeShutdown) {
    std::atomic<int> ran{0};
    {
        TThreadPool pool(2);
        auto failing = pool.Queue([] { throw std::logic_error("task error"); });
        EXPECT_THROW(failing.get(), std::logic_error);
        // The futures are dropped, so nothing waits here. The pool's destructor at the end of the
        // block has to run what is still queued.
        for (int i = 0; i < 20; ++i) pool.Queue([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 20);
}

}  // namespace
}  // namespace quorl::platform
