#pragma once

#include "downloader/http_downloader.hpp"
#include "downloader/media_info_handle.hpp"
#include "downloader/media_url_handle.hpp"

#include <boost/function.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace larkspire {
namespace downloader {

// Downloads one chosen stream of a parsed page into a file through the download queue:
// YouTube and Dailymotion streams of known duration in ranges of a fixed number of seconds of
// video, every other stream whole. States and byte counts reach the callbacks on the transfer's
// thread; a receiver must not pause, resume, cancel or destroy the download from inside them.
class media_downloader
{
public:
    // The values of http_downloader::download_state_t, passed on unchanged.
    enum download_state_t
    {
        started = http_downloader::started,
        cancelled = http_downloader::cancelled,
        finished = http_downloader::finished,
        paused = http_downloader::paused,
        resumed = http_downloader::resumed,
        failed = http_downloader::failed,
    };
    typedef boost::function<void(download_state_t)> state_callback;
    typedef boost::function<void(std::uint64_t)> progress_callback;

    class Impl
    {
    public:
        virtual bool pause() = 0;
        virtual bool resume() = 0;
        virtual bool cancel() = 0;
        virtual ~Impl() = default;
    };

    // Queued (or already running) when the constructor returns. Only "http" streams are
    // fetched: any other address ends in failed (8) through the state callback.
    media_downloader(media_url_handle_ptr url, media_info_handle_ptr info, const std::wstring& path,
                     state_callback state, progress_callback progress);
    // The path in the user's locale.
    media_downloader(media_url_handle_ptr url, media_info_handle_ptr info, const std::string& path,
                     state_callback state, progress_callback progress);
    // A waiting download leaves the queue without a report; a running one is cancelled (its
    // cancelled report still arrives) and waited for.
    ~media_downloader();

    media_downloader(const media_downloader&) = delete;
    media_downloader& operator=(const media_downloader&) = delete;

    bool pause();
    bool resume();
    bool cancel();

    // No waiting download starts any more; running ones go on.
    static void shutdown();

    // While one lives, no waiting download starts; running ones go on. For ending several
    // downloads at once: the end of one must not start another of them. The last one to go
    // starts what the free places allow.
    class queue_hold
    {
    public:
        queue_hold();
        ~queue_hold();
        queue_hold(const queue_hold&) = delete;
        queue_hold& operator=(const queue_hold&) = delete;
    };

private:
    std::unique_ptr<Impl> impl_;
};

// How a stream is fetched: 0 for one whole-file transfer, else the ranged transfer's factor
// (35 for YouTube, 23 for Dailymotion streams of known duration). Never throws: an address whose
// site cannot be told is fetched whole.
int range_factor(const media_url_handle& url, const media_info_handle& info);

// The range size for a ranged transfer: bytes per second (the length read as unsigned, so an
// unknown length is 2^64 - 1, over the duration in seconds, truncated; 0 when it does not fit a
// signed 64-bit number) times `factor`, cut to 32 bits.
std::uint32_t range_chunk(std::int64_t content_length, std::int64_t duration_ms, int factor);

std::unique_ptr<media_downloader::Impl>
create_media_downloader_impl(media_url_handle_ptr url, media_info_handle_ptr info,
                             const std::wstring& path, media_downloader::state_callback state,
                             media_downloader::progress_callback progress);
std::unique_ptr<media_downloader::Impl>
create_media_downloader_impl(media_url_handle_ptr url, media_info_handle_ptr info,
                             const std::string& path, media_downloader::state_callback state,
                             media_downloader::progress_callback progress);

} // namespace downloader
} // namespace larkspire
