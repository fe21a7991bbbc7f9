#pragma once
// Closing a removed file's last descriptors off the caller's thread: that
// close frees the file's blocks, which on a file system mounted with
// discard can take milliseconds, while the name is gone at once. Each
// library keeps one instance, `libraryClosingThreads()`.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

namespace karstx {

class ClosingThreads {
public:
    ClosingThreads() = default;
    ClosingThreads(const ClosingThreads &) = delete;
    ClosingThreads &operator=(const ClosingThreads &) = delete;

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
        if (job->count == 0 || retired_ || ::pthread_create(&thread, nullptr, &run, job) != 0) {
            run(job);
            delete job;
            return;
        }
        started_.push_back({thread, job});
    }

    // The library's code is going: what was started is waited for (none
    // in a forked child: its parent's threads are not its own, and its
    // copies of the descriptors close at its exit), and later closes are
    // made on the caller's thread.
    void retire()
    {
        std::lock_guard g(mutex_);
        reap(true);
        retired_ = true;
    }

    // A fork waits for the closes under way: a child must not inherit a
    // thread in the middle of its exit, whose locks (the allocator's among
    // them) would stay taken in the child for ever.
    void beforeFork()
    {
        mutex_.lock();
        reap(true);
    }
    void afterFork() { mutex_.unlock(); }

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
    bool retired_ = false;
};

namespace {

// Never destroyed: one of the program's statics may remove a file at exit
// after this library's statics are gone (a static made before the first
// use goes after it). Internal to each library that includes this.
ClosingThreads &libraryClosingThreads()
{
    alignas(ClosingThreads) static unsigned char storage[sizeof(ClosingThreads)];
    static ClosingThreads *threads = [] {
        auto *made = new (storage) ClosingThreads;
        ::pthread_atfork(
            [] { libraryClosingThreads().beforeFork(); }, [] { libraryClosingThreads().afterFork(); },
            [] { libraryClosingThreads().afterFork(); });
        return made;
    }();
    return *threads;
}

struct RetireClosingThreads {
    ~RetireClosingThreads() { libraryClosingThreads().retire(); }
} retireClosingThreads;

} // namespace

} // namespace karstx
