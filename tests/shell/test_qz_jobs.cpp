// The job registry: jobs run on their own threads, see the stop flag, free what they hold when they
// end, and StopAll waits for every one of them.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "shell/qz_jobs.h"

namespace quorl {
namespace {

using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()>& ACondition) {
    for (int i = 0; i < 500 && !ACondition(); ++i) std::this_thread::sleep_for(10ms);
    return ACondition();
}

TEST(JobRegistry, StopAllSetsTheFlagAndWaitsForEveryJob) {
    TJobRegistry jobs;
    auto held = std::make_shared<int>(1);
    std::atomic<int> ended{0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(jobs.Start([held, &ended](const TStopFlag& stop) {
            while (!stop.load()) std::this_thread::sleep_for(1ms);
            ++ended;
        }));
    }
    EXPECT_TRUE(WaitFor([&] { return jobs.RunningCount() == 3; }));
    EXPECT_EQ(held.use_count(), 4);
    jobs.StopAll();
    EXPECT_EQ(ended.load(), 3);
    EXPECT_EQ(held.use_count(), 1);  // nothing a job held outlives StopAll
    EXPECT_EQ(jobs.RunningCount(), 0);

    bool ran = false;
    EXPECT_FALSE(jobs.Start([&ran](const TStopFlag&) { ran = true; }));
    jobs.StopAll();
    EXPECT_FALSE(ran);
}

TEST(JobRegistry, EndedJobsFreeWhatTheyHoldAndErrorsStayInside) {
    TJobRegistry jobs;
    auto held = std::make_shared<int>(1);
    jobs.Start([held](const TStopFlag&) { throw std::runtime_error("no network"); });
    jobs.Start([held](const TStopFlag&) {});
    EXPECT_TRUE(WaitFor([&] { return held.use_count() == 1 && jobs.RunningCount() == 0; }));
    // Ended threads are joined by the next start, so a long run does not pile them up.
    std::atomic<bool> third{false};
    jobs.Start([&third](const TStopFlag&) { third = true; });
    EXPECT_TRUE(WaitFor([&] { return third.load(); }));
    EXPECT_FALSE(jobs.Stopped());
}

TEST(JobRegistry, OverlappingRunsAreAllowed) {
    TJobRegistry jobs;
    std::atomic<int> inside{0}, most{0};
    for (int i = 0; i < 2; ++i) {
        jobs.Start([&](const TStopFlag& stop) {
            const int now = ++inside;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            while (!stop.load() && most.load() < 2) std::this_thread::sleep_for(1ms);
            --inside;
        });
    }
    EXPECT_TRUE(WaitFor([&] { return most.load() == 2; }));
    jobs.StopAll();
}

}  // namespace
}  // namespace quorl
