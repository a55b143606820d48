/*
 * Lets a test wait for outcomes that another thread reports: add appends under the mutex and wakes
 * every waiter, wait_for blocks until n outcomes exist, and all returns a copy.
 */
#pragma once

// Collects the outcomes a feed thread reports, with bounded waits.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

template <typename Outcome> class outcome_log
{
public:
    void add(Outcome o)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        outcomes_.push_back(std::move(o));
        cv_.notify_all();
    }

    bool wait_for(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // False when the limit passes with fewer than n outcomes; the predicate also covers
        // spurious wakeups.
        return cv_.wait_for(lock, limit, [&] { return outcomes_.size() >= n; });
    }

    std::vector<Outcome> all() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return outcomes_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Outcome> outcomes_;
};
