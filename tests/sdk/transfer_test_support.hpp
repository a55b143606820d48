/*
 * Shared helpers for the transfer tests: a recorder that collects state and progress callbacks
 * under one lock and checks them afterwards, a grammar for the order of states, a private output
 * folder, file helpers, a repeatable byte generator, a trace collector and a polling wait.
 * Transfers report from their own thread, so each wait_ function of the recorder blocks on a
 * condition variable until the wanted report has arrived or the limit expires. Tests call
 * expect_contract once an end has been reached, often after destroying the transfer. The checks it
 * makes come from flags that the callbacks set as each report arrives.
 */
#pragma once

// Shared pieces of the transfer tests: a recorder for the callbacks, the state grammar, a
// private output folder and the trace sink.

#include "downloader/download_trace.hpp"
#include "downloader/http_downloader.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace transfertest {

using larkspire::downloader::http_downloader;
using namespace std::chrono_literals;

// Long enough never to fire on a loaded machine; only reached when something is broken.
constexpr std::chrono::milliseconds patience(20000);

// The end states, as the tests show them: 3 after cancel or destruction, 4 on completion, 8 on
// failure.
inline bool is_terminal(int s)
{
    return s == 3 || s == 4 || s == 8;
}

// Whole file: 8 | 3 | 2 (6 7)* 6? (3|4|8). Ranged: the same with a 2 for every further range.
inline bool follows_grammar(const std::vector<int>& s, bool ranged)
{
    // A single state is an end reached without starting, either cancel (3) or failure (8). A lone
    // 4 is rejected.
    if (s.size() == 1)
        return s[0] == 3 || s[0] == 8;
    // Any longer history must start with 2 and end with an end state.
    if (s.empty() || s[0] != 2 || !is_terminal(s.back()))
        return false;
    const std::size_t end = s.size() - 1;
    // Walks the states between the first and the last. Each 6 needs a 7 right after it unless it
    // is the last before the end. Example: 2 6 7 6 3 has end 4; i=1 takes 6 7, i=3 takes the
    // closing 6, and the history is accepted. For 2 7 4, i=1 meets a 7 and it is rejected.
    for (std::size_t i = 1; i < end;) {
        // Extra 2s are accepted only in ranged mode and only outside a 6 7 pair: 2 6 2 7 4 fails
        // at i=1.
        if (ranged && s[i] == 2)
            i += 1;
        else if (s[i] == 6 && i + 1 < end && s[i + 1] == 7)
            i += 2;
        else if (s[i] == 6 && i + 1 == end)
            i += 1;
        else
            return false;
    }
    return true;
}

// Records what a transfer reports, from whichever thread it reports on.
class recorder
{
public:
    http_downloader::state_callback state()
    {
        return [this](http_downloader::download_state_t s) {
            std::lock_guard<std::mutex> lock(mutex_);
            // Any earlier end state marks a report after the end. The state is still appended, so
            // the text printed by expect_contract shows it.
            if (!states_.empty() && is_terminal(states_.back()))
                after_end_ = true;
            for (int seen : states_)
                if (is_terminal(seen))
                    after_end_ = true;
            states_.push_back(static_cast<int>(s));
            // Both callbacks record their thread, so expect_contract can check that every report
            // came from one thread.
            threads_.push_back(std::this_thread::get_id());
            cv_.notify_all();
        };
    }

    larkspire::downloader::progress_callback progress()
    {
        return [this](std::uint64_t n) {
            std::lock_guard<std::mutex> lock(mutex_);
            // Only a drop below the previous value counts. Equal values are allowed.
            if (!progress_.empty() && n < progress_.back())
                decreasing_ = true;
            progress_.push_back(n);
            threads_.push_back(std::this_thread::get_id());
            cv_.notify_all();
        };
    }

    // True once s appears anywhere in the history, even if later states followed. False once the
    // limit passes.
    bool wait_state(int s, std::chrono::milliseconds limit = patience)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, limit, [&]() {
            for (int seen : states_)
                if (seen == s)
                    return true;
            return false;
        });
    }

    // Waits until the n-th state (1-based) has been reported.
    bool wait_count(std::size_t n, std::chrono::milliseconds limit = patience)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, limit, [&]() { return states_.size() >= n; });
    }

    // Waits for any end state, not only for the last one.
    bool wait_end(std::chrono::milliseconds limit = patience)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, limit, [&]() {
            for (int seen : states_)
                if (is_terminal(seen))
                    return true;
            return false;
        });
    }

    // Compares the latest progress value, not the largest one seen.
    bool wait_progress(std::uint64_t n, std::chrono::milliseconds limit = patience)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, limit,
                            [&]() { return !progress_.empty() && progress_.back() >= n; });
    }

    // Returns a copy taken under the lock, so callbacks may continue while the caller inspects it.
    std::vector<int> states() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return states_;
    }
    std::uint64_t last_progress() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return progress_.empty() ? 0 : progress_.back();
    }
    std::size_t progress_calls() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return progress_.size();
    }
    std::vector<std::thread::id> threads() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }

    // The contract every transfer keeps: the state grammar of its variant, exactly one end and
    // nothing after it, progress never decreasing, every report from one thread that is not
    // the test's.
    void expect_contract(bool ranged) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string text;
        for (int s : states_)
            text += std::to_string(s);
        EXPECT_TRUE(follows_grammar(states_, ranged)) << "states: " << text;
        EXPECT_FALSE(after_end_) << "a report after the end: " << text;
        EXPECT_FALSE(decreasing_) << "progress went down";
        // With no reports there is nothing to check. Otherwise each report must share the first
        // report's thread, and none may come from the thread calling this.
        for (const auto& id : threads_) {
            EXPECT_EQ(id, threads_.front());
            EXPECT_NE(id, std::this_thread::get_id());
        }
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<int> states_;
    std::vector<std::uint64_t> progress_;
    std::vector<std::thread::id> threads_;
    bool after_end_ = false;
    bool decreasing_ = false;
};

// A fresh folder for output files, removed afterwards.
class temp_dir
{
public:
    temp_dir()
    {
        // Uses TMPDIR if it is set, else /tmp. mkdtemp replaces the six X characters in place,
        // which is why a writable copy ending in NUL is made.
        std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
        pattern += "/transfer_test_XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = buf.data();
    }
    ~temp_dir()
    {
        // Removes the folder through the shell with the path in single quotes. The result is
        // ignored, so a failed removal never fails a test.
        const std::string cmd = "rm -rf '" + path_ + "'";
        const int ignored = std::system(cmd.c_str());
        (void)ignored;
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline bool file_exists(const std::string& path)
{
    // F_OK tests only that the path exists, not that it can be read.
    return ::access(path.c_str(), F_OK) == 0;
}

// A file that cannot be opened reads as an empty string, with no error.
inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Each byte is bits 16 to 23 of a linear congruential state, so equal n and seed always give equal
// bytes.
inline std::string random_body(std::size_t n, unsigned seed = 7)
{
    std::string s(n, '\0');
    unsigned x = seed;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return s;
}

// Collects trace lines instead of writing them to standard error.
class trace_capture
{
public:
    trace_capture()
    {
        // The sink captures this, so it must be replaced before the object goes away, which the
        // destructor does by setting a null sink.
        larkspire::downloader::set_download_trace_sink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~trace_capture() { larkspire::downloader::set_download_trace_sink(nullptr); }
    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Polls a condition (for facts no callback announces, such as a server's request count).
template <typename F> bool eventually(F f, std::chrono::milliseconds limit = patience)
{
    // f is checked before the deadline, so a condition that is already true returns at once. The
    // loop sleeps 1 ms between polls.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!f()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

} // namespace transfertest
