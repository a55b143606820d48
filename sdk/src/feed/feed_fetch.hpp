#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace larkspire {
namespace feed {

// Time-outs of a feed fetch, milliseconds; a silent server must not keep a feed thread for the
// five minutes the URL reader allows by default.
constexpr std::uint32_t open_timeout_ms = 30000;
constexpr std::uint32_t read_timeout_ms = 30000;

enum class fetch_status
{
    ok,
    open_failed, // bad address, unreachable host, HTTP error status, time-out while opening
    body_failed, // the body was cut short, timed out, or grew beyond max_body_bytes
};

// A plain GET of url whose only request option is the user agent; the whole body, at most
// max_body_bytes of it, lands in body (only on ok).
fetch_status fetch_body(const std::string& url, const std::string& user_agent, std::string& body);

// Runs work on a detached thread of its own. Throws what the thread library throws when no
// thread can be started.
void run_detached(std::function<void()> work);

namespace detail {
// Test seams: the time-outs of the fetches that start afterwards (0, 0 restores the product
// values), and the way feed threads are started (an empty function restores the real one).
void set_timeouts_for_testing(std::uint32_t open_ms, std::uint32_t read_ms);
void set_thread_starter_for_testing(std::function<void(std::function<void()>)> starter);
} // namespace detail

} // namespace feed
} // namespace larkspire
