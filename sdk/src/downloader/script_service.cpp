#include "downloader/script_service.hpp"

#include "downloader/http_downloader.hpp"

#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <streambuf>
#include <thread>
#include <utility>

namespace larkspire {
namespace downloader {

namespace {

typedef std::map<int, std::vector<std::pair<int, std::string>>> script_cache_map;

// Written once at start, read afterwards: no lock.
std::vector<script_service> script_services;

script_cache_map script_cache;
boost::mutex script_cache_mutex;

std::atomic<std::int64_t> wait_limit_ms{default_service_script_wait.count()};

const std::chrono::milliseconds poll_interval{100};

// Collects a body in memory and refuses every byte past its limit, so an endless reply fails
// the job instead of filling the memory of the process.
class bounded_buffer : public std::streambuf
{
public:
    explicit bounded_buffer(std::size_t limit) : limit_(limit) {}

    const std::string& text() const { return text_; }

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        if (n <= 0)
            return 0;
        if (static_cast<std::size_t>(n) > limit_ - text_.size())
            return 0;
        text_.append(s, static_cast<std::size_t>(n));
        return n;
    }

    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        if (text_.size() >= limit_)
            return traits_type::eof();
        text_.push_back(traits_type::to_char_type(c));
        return c;
    }

private:
    std::size_t limit_;
    std::string text_;
};

// The cached text for the pair, if any.
bool find_cached(int service_id, int kind, std::string& out)
{
    boost::lock_guard<boost::mutex> lock(script_cache_mutex);
    const auto list = script_cache.find(service_id);
    if (list == script_cache.end())
        return false;
    for (const auto& pair : list->second) {
        if (pair.first == kind) {
            out = pair.second;
            return true;
        }
    }
    return false;
}

} // namespace

void set_script_services(const std::vector<script_service>& services)
{
    script_services = services;
}

script_service find_script_service(int service_id, int kind)
{
    for (const auto& entry : script_services) {
        if (entry.service_id == service_id && entry.kind == kind)
            return entry;
    }
    return script_service();
}

std::string get_service_script(int service_id, int kind)
{
    // A lookup, a download, a second lookup, one more download and a last lookup: when the
    // second download succeeds its text is returned at once rather than on the next call.
    for (int downloads = 0;; ++downloads) {
        std::string text;
        if (find_cached(service_id, kind, text))
            return text;
        if (downloads == 2)
            return std::string();
        const script_service entry = find_script_service(service_id, kind);
        if (entry.service_id == 0)
            return std::string();
        download_service_script(entry.service_id, entry.kind, entry.url);
    }
}

void store_service_script(int service_id, int kind, const std::string& text)
{
    boost::lock_guard<boost::mutex> lock(script_cache_mutex);
    auto& list = script_cache[service_id];
    for (auto& pair : list) {
        if (pair.first == kind) {
            pair.second = text;
            return;
        }
    }
    list.emplace_back(kind, text);
}

void download_service_script(int service_id, int kind, const std::string& url)
{
    bounded_buffer buffer(max_service_script_size);
    std::ostream body(&buffer);
    // Set on the job's thread; failed always before finished.
    std::atomic<bool> finished{false};
    std::atomic<bool> failed{false};
    const auto on_state = [&finished, &failed](http_downloader::download_state_t state) {
        switch (static_cast<int>(state)) {
        case http_downloader::finished:
            finished = true;
            break;
        case http_downloader::started:
        case 5:
        case http_downloader::paused:
        case http_downloader::resumed:
            break;
        default:
            failed = true;
            finished = true;
            break;
        }
    };

    // The job must be gone before the flags and the buffer it writes to.
    auto job = std::make_unique<http_downloader>(url, std::string(), &body, on_state,
                                                 [](std::uint64_t) {});

    // A server that accepts and then says nothing must not hold the parse thread for ever.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_limit_ms.load());
    while (!finished) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(poll_interval, deadline - now));
    }
    const bool received = finished && !failed;
    job.reset(); // cancels a transfer still running and waits for its thread

    if (received)
        store_service_script(service_id, kind, buffer.text());
}

namespace detail {

void set_service_script_wait_for_testing(std::chrono::milliseconds limit)
{
    wait_limit_ms = limit.count();
}

void clear_script_cache_for_testing()
{
    boost::lock_guard<boost::mutex> lock(script_cache_mutex);
    script_cache.clear();
}

} // namespace detail

} // namespace downloader
} // namespace larkspire
