#include "shell/qz_jobs.h"

namespace quorl {

TJobRegistry::~TJobRegistry() {
    StopAll();
}

void TJobRegistry::ReapEnded() {
    for (auto it = FJobs.begin(); it != FJobs.end();) {
        if ((*it)->Done.load()) {
            (*it)->Thread.join();
            it = FJobs.erase(it);
        } else {
            ++it;
        }
    }
}

bool TJobRegistry::Start(TJob AJob) {
    std::lock_guard lock(FLock);
    if (FStop.load()) return false;
    ReapEnded();
    auto running = std::make_unique<TRunning>();
    TRunning* r = running.get();
    r->Thread = std::thread([this, r, job = std::move(AJob)]() mutable {
        try {
            job(FStop);
        } catch (...) {
            // A job reports nothing; what it could not do is tried again by the next run.
        }
        job = nullptr;  // free what the job holds before it counts as ended
        r->Done.store(true);
    });
    FJobs.push_back(std::move(running));
    return true;
}

void TJobRegistry::StopAll() {
    std::list<std::unique_ptr<TRunning>> jobs;
    {
        std::lock_guard lock(FLock);
        FStop.store(true);
        jobs.swap(FJobs);
    }
    for (auto& job : jobs) {
        if (job->Thread.joinable()) job->Thread.join();
    }
}

int TJobRegistry::RunningCount() const {
    std::lock_guard lock(FLock);
    int n = 0;
    for (const auto& job : FJobs) n += job->Done.load() ? 0 : 1;
    return n;
}

TJobRegistry& AppJobs() {
    static TJobRegistry registry;
    return registry;
}

}  // namespace quorl
