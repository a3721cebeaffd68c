// The background jobs of the program (the list refresh, the favicon fetch): each runs on its own
// short-lived thread and nothing waits for it while the program runs. Every job gets the registry's
// stop flag and looks at it between steps and while it downloads; shutdown stops all jobs and waits
// for them before the program-wide objects go, so no job ever uses a freed object.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace quorl {

using TStopFlag = std::atomic<bool>;

class TJobRegistry {
public:
    using TJob = std::function<void(const TStopFlag& AStop)>;

    TJobRegistry() = default;
    ~TJobRegistry();  // stops and waits
    TJobRegistry(const TJobRegistry&) = delete;
    TJobRegistry& operator=(const TJobRegistry&) = delete;

    // Runs AJob on a new thread and returns at once; false after StopAll (the job is not run). An
    // error escaping the job ends its thread silently.
    bool Start(TJob AJob);
    // Sets the stop flag and waits until every job has ended. No job starts afterwards.
    void StopAll();
    // Jobs still running (ended ones are not counted).
    int RunningCount() const;
    bool Stopped() const { return FStop.load(); }

private:
    struct TRunning {
        std::thread Thread;
        std::atomic<bool> Done{false};
    };
    void ReapEnded();  // caller holds FLock

    mutable std::mutex FLock;
    std::list<std::unique_ptr<TRunning>> FJobs;
    TStopFlag FStop{false};
};

// The program's registry; the main routine stops it before it frees the program-wide objects.
TJobRegistry& AppJobs();

}  // namespace quorl
