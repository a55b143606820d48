/*
 * Fetches feed bodies with urdl under time-outs and a size cap, and starts feed work on detached
 * threads. The time-outs and the thread starter are process-wide settings that the test seams can
 * replace. Each fetch reads the time-outs once when it starts, and each run_detached call copies
 * the starter under its mutex.
 */
#include "feed/feed_fetch.hpp"

#include "feed/guarded_xml.hpp"

#include <urdl/http.hpp>
#include <urdl/istream.hpp>
#include <urdl/url.hpp>

#include <boost/system/error_code.hpp>
#include <boost/thread/thread.hpp>

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace larkspire {
namespace feed {

namespace {

// Atomic, so a test can change them while feed threads read them, without a lock.
std::atomic<std::uint32_t> g_open_timeout{open_timeout_ms};
std::atomic<std::uint32_t> g_read_timeout{read_timeout_ms};

std::mutex g_starter_mutex;
std::function<void(std::function<void()>)> g_starter;

} // namespace

fetch_status fetch_body(const std::string& url, const std::string& user_agent, std::string& body)
{
    boost::system::error_code ec;
    const urdl::url target = urdl::url::from_string(url, ec);
    if (ec)
        return fetch_status::open_failed;

    urdl::istream is;
    is.set_open_timeout(g_open_timeout.load());
    is.set_read_timeout(g_read_timeout.load());
    is.set_option(urdl::http::user_agent(user_agent));
    is.open(target);
    if (!is)
        return fetch_status::open_failed;

    // One byte past the cap tells an oversized body from one that is exactly at it.
    std::string collected;
    char block[4096];
    for (;;) {
        std::streamsize got = 0;
        try {
            // Read errors from the stream buffer can surface as exceptions; they count as a failed
            // body, not an escape from the fetch.
            got = is.rdbuf()->sgetn(block, sizeof block);
        } catch (const std::exception&) {
            return fetch_status::body_failed;
        }
        collected.append(block, static_cast<std::size_t>(got));
        if (collected.size() > max_body_bytes)
            return fetch_status::body_failed;
        // A short read ends the body. At the 1 MiB cap, a body of exactly 1048576 bytes fills 256
        // blocks without exceeding the cap, then a read of 0 ends it with ok.
        if (got < static_cast<std::streamsize>(sizeof block))
            break;
    }
    // The buffer's error tells a clean end from a time-out or a cut connection.
    if (is.rdbuf()->error())
        return fetch_status::body_failed;
    // body changes only on success.
    body.swap(collected);
    return fetch_status::ok;
}

void run_detached(std::function<void()> work)
{
    std::function<void(std::function<void()>)> starter;
    {
        std::lock_guard<std::mutex> lock(g_starter_mutex);
        starter = g_starter;
    }
    // The starter is called outside the lock, so a slow starter never holds up the setter.
    if (starter) {
        starter(std::move(work));
        return;
    }
    boost::thread worker(std::move(work));
    worker.detach();
}

namespace detail {

void set_timeouts_for_testing(std::uint32_t open_ms, std::uint32_t read_ms)
{
    // Zero restores the product value for that time-out.
    g_open_timeout = open_ms ? open_ms : open_timeout_ms;
    g_read_timeout = read_ms ? read_ms : read_timeout_ms;
}

void set_thread_starter_for_testing(std::function<void(std::function<void()>)> starter)
{
    std::lock_guard<std::mutex> lock(g_starter_mutex);
    g_starter = std::move(starter);
}

} // namespace detail

} // namespace feed
} // namespace larkspire
