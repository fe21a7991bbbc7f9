#pragma once
// Closing a removed file's last descriptors off the caller's thread: that
// close frees the file's blocks, which on a file system mounted with
// discard can take milliseconds, while the name is gone at once. Each
// library keeps one instance (a static whose destructor waits for what it
// started, so that no thread outlives the library's code).
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace karstx {

class ClosingThreads {
public:
    ClosingThreads() = default;
    ClosingThreads(const ClosingThreads &) = delete;
    ClosingThreads &operator=(const ClosingThreads &) = delete;
    ~ClosingThreads() { waitAll(); }

    // Closes fds[0..count) (-1 skipped), by a thread when one can be had.
    void close(const int *fds, int count)
    {
        auto *job = new Job;
        for (int i = 0; i < count && job->count < kMax; ++i)
            if (fds[i] >= 0)
                job->fds[job->count++] = fds[i];
        std::lock_guard g(mutex_);
        reap(false);
        pthread_t thread{};
        if (job->count == 0 || ::pthread_create(&thread, nullptr, &run, job) != 0) {
            run(job);
            delete job;
            return;
        }
        started_.push_back({thread, job});
    }

    // Waits for every close started (none in a forked child: its parent's
    // threads are not its own, and its copies of the descriptors close at
    // its exit).
    void waitAll()
    {
        std::lock_guard g(mutex_);
        reap(true);
    }

private:
    static constexpr int kMax = 4;
    struct Job {
        int fds[kMax];
        int count = 0;
        std::atomic<bool> done{false};
    };
    struct Started {
        pthread_t thread;
        Job *job;
    };
    static void *run(void *arg)
    {
        auto *job = static_cast<Job *>(arg);
        for (int i = 0; i < job->count; ++i)
            ::close(job->fds[i]);
        job->done.store(true, std::memory_order_release);
        return nullptr;
    }
    // the threads done (all of them when waiting), without waiting for a
    // close still under way otherwise
    void reap(bool wait)
    {
        if (owner_ != ::getpid()) {
            started_.clear(); // the jobs are the parent's
            owner_ = ::getpid();
            return;
        }
        std::erase_if(started_, [wait](const Started &s) {
            if (!wait && !s.job->done.load(std::memory_order_acquire))
                return false;
            ::pthread_join(s.thread, nullptr);
            delete s.job;
            return true;
        });
    }
    std::mutex mutex_;
    std::vector<Started> started_;
    pid_t owner_ = ::getpid();
};

} // namespace karstx
