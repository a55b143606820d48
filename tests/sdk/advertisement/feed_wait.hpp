#pragma once

// Collects the outcomes a feed thread reports, with bounded waits.

#include <cctype>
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

// A GoogleTest case name made of the letters and digits of text.
inline std::string case_name(const std::string& text)
{
    std::string name;
    for (char c : text)
        name += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return name.empty() ? "empty" : name;
}

// Names table cases after their `name` member.
struct named_case
{
    template <typename Info> std::string operator()(const Info& info) const
    {
        return case_name(info.param.name);
    }
};
