#pragma once

#include "base.hpp"
#include "downloader/http_downloader_instance.hpp"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

namespace larkspire {
namespace downloader {

class http_downloader_queue;

// One download job. File jobs wait in the process-wide queue (at most three run at once); a job
// into a caller's stream starts at once and is never queued. Both callbacks run on the
// transfer's thread; a receiver must not pause, resume, cancel or destroy the job from inside
// them.
class http_downloader : private interface_base
{
public:
    // 1 and 5 are never produced. Every job reports exactly one of 3, 4 or 8, and nothing after.
    enum download_state_t
    {
        started = 2,
        cancelled = 3,
        finished = 4,
        paused = 6,
        resumed = 7,
        failed = 8,
    };

    using state_callback = std::function<void(download_state_t)>;
    // Constructs and starts a transfer that reports through the given callback.
    using instance_factory =
        std::function<std::unique_ptr<http_downloader_instance>(state_callback)>;

    // Whole file into `path` (narrow paths are in the user's locale), queued.
    http_downloader(const std::string& url, const std::string& cookie, const std::string& path,
                    state_callback state, progress_callback progress);
    http_downloader(const std::string& url, const std::string& cookie, const std::wstring& path,
                    state_callback state, progress_callback progress);
    // Ranged transfer in ranges of `chunk` + 1 bytes (0: one open-ended range), queued.
    http_downloader(const std::string& url, const std::string& cookie, const std::string& path,
                    state_callback state, progress_callback progress, std::uint32_t chunk);
    http_downloader(const std::string& url, const std::string& cookie, const std::wstring& path,
                    state_callback state, progress_callback progress, std::uint32_t chunk);
    // Whole body into `stream`, which the caller keeps alive until the job is destroyed. Starts
    // at once; throws when the address cannot be parsed.
    http_downloader(const std::string& url, const std::string& cookie, std::ostream* stream,
                    state_callback state, progress_callback progress);
    // A job of any transfer made by `create`, queued on `queue` (which must outlive the job).
    // `utf8_path` names a file reserved for it, given up with the job when no transfer of it
    // opened the file.
    http_downloader(http_downloader_queue& queue, instance_factory create, state_callback state,
                    const std::string& utf8_path = std::string());

    // A waiting job leaves the queue without a report; a running one is cancelled and waited for.
    ~http_downloader();

    http_downloader(const http_downloader&) = delete;
    http_downloader& operator=(const http_downloader&) = delete;

    // The running transfer's request; true without effect while the job waits.
    bool pause();
    bool resume();
    // A waiting job stays in the queue.
    bool cancel();

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace downloader
} // namespace larkspire
