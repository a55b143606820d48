/*
 * Turns a chosen stream and an output path into a queued download job. create_impl checks both
 * handles, asks range_factor and range_chunk how to fetch the stream, and builds a
 * media_downloader_Impl. That object wraps one http_downloader: a ranged job, a whole-file job,
 * or, for a non-http address, a job that can only fail. media_downloader forwards pause, resume
 * and cancel to it, and queue_hold and shutdown act on the shared download queue.
 */
#include "downloader/media_downloader.hpp"

#include "downloader/http_downloader_queue.hpp"
#include "downloader/url_parser.hpp"
#include "text.hpp"

#include <urdl/url.hpp>

#include <cmath>
#include <stdexcept>

namespace larkspire {
namespace downloader {

namespace {

// The wide path overload; the locale overload below lets the template in the constructor take
// either path type.
std::string utf8_path(const std::wstring& path)
{
    return wide_to_utf8(path);
}

std::string utf8_path(const std::string& local)
{
    return local_to_utf8(local);
}

bool is_http(const std::string& address)
{
    boost::system::error_code ec;
    const urdl::url u = urdl::url::from_string(address, ec);
    // An address that does not parse is left to the job, which reports failed for it.
    return ec || u.protocol() == "http";
}

// Holds the user's callbacks and the job that calls back into them through lambdas capturing this.
class media_downloader_Impl : public media_downloader::Impl
{
public:
    template <typename Path>
    media_downloader_Impl(const media_url_handle& url, const Path& path,
                          media_downloader::state_callback state,
                          media_downloader::progress_callback progress, int factor,
                          std::uint32_t chunk)
        : state_(std::move(state)), progress_(std::move(progress))
    {
        // The cast is sound because every media_downloader state is defined as the equal
        // http_downloader value; an empty callback makes reports go nowhere.
        http_downloader::state_callback on_state = [this](http_downloader::download_state_t s) {
            if (state_)
                state_(static_cast<media_downloader::download_state_t>(s));
        };
        if (!is_http(url.url)) {
            // Stream addresses come from pages: nothing but http is fetched. The queue reports
            // failed for a job whose transfer cannot be made, after its lock is released. No
            // transfer opens the output file, which the job gives up when it goes.
            std::string reserved;
            // A path that cannot be converted is swallowed and leaves reserved empty, so the
            // failing job is still made and failed is still reported.
            try {
                reserved = utf8_path(path);
            } catch (...) {
            }
            job_.reset(new http_downloader(
                http_downloader_queue::instance(),
                [](http_downloader::state_callback) -> std::unique_ptr<http_downloader_instance> {
                    // Thrown when the queue tries to start the job, which is how this branch ends
                    // in failed instead of throwing from the constructor.
                    throw std::invalid_argument("not an http address");
                },
                on_state, reserved));
            return;
        }
        progress_callback on_progress = [this](std::uint64_t count) {
            if (progress_)
                progress_(count);
        };
        // A positive factor picks the ranged constructor. Chunk is passed as computed and can be 0
        // when range_chunk finds the rate too large.
        if (factor > 0)
            job_.reset(
                new http_downloader(url.url, url.cookie, path, on_state, on_progress, chunk));
        else
            job_.reset(new http_downloader(url.url, url.cookie, path, on_state, on_progress));
    }

    ~media_downloader_Impl() override
    {
        // The job first: a running one reports cancelled through the callbacks below.
        job_.reset();
    }

    // The job exists in both constructor branches, so these calls never meet a null job_.
    bool pause() override { return job_->pause(); }
    bool resume() override { return job_->resume(); }
    bool cancel() override { return job_->cancel(); }

private:
    media_downloader::state_callback state_;
    media_downloader::progress_callback progress_;
    // Declared after the callbacks, so member destruction order would also drop it before them;
    // the destructor resets it explicitly anyway.
    std::shared_ptr<http_downloader> job_;
};

template <typename Path>
std::unique_ptr<media_downloader::Impl>
create_impl(media_url_handle_ptr url, media_info_handle_ptr info, const Path& path,
            media_downloader::state_callback state, media_downloader::progress_callback progress)
{
    // Checked before any job exists, so the media_downloader constructor throws and nothing is
    // queued.
    if (!url || !info)
        throw std::invalid_argument("media_downloader needs a stream and its format");
    const int factor = range_factor(*url, *info);
    const std::uint32_t chunk =
        factor > 0 ? range_chunk(url->content_length, info->duration, factor) : 0;
    return std::unique_ptr<media_downloader::Impl>(new media_downloader_Impl(
        *url, path, std::move(state), std::move(progress), factor, chunk));
}

} // namespace

int range_factor(const media_url_handle& url, const media_info_handle& info)
{
    // Without a duration there is no rate to size ranges by, so the stream is fetched whole.
    if (info.duration <= 0)
        return 0;
    url_parser::SiteId site = url_parser::site_unknown;
    try {
        site = url_parser::detect_site(url.url);
    } catch (...) {
        // A stream address whose site cannot be told is fetched whole.
        return 0;
    }
    // Any other site, including an unknown one, gives 0.
    if (site == url_parser::site_youtube)
        return 35;
    if (site == url_parser::site_dailymotion)
        return 23;
    return 0;
}

std::uint32_t range_chunk(std::int64_t content_length, std::int64_t duration_ms, int factor)
{
    // Guards the division below against a zero duration.
    if (duration_ms <= 0 || factor <= 0)
        return 0;
    // Double precision, as the stream lengths and rates the sites give need no more.
    const double length = static_cast<double>(static_cast<std::uint64_t>(content_length));
    // For example, 10,000,000 bytes over 200,000 ms is 200 s, giving 50,000 bytes per second; with
    // factor 35 the chunk is 1,750,000 bytes, about 35 seconds of the stream.
    const double per_second = std::trunc(length / (static_cast<double>(duration_ms) / 1000.0));
    // A rate that does not fit a signed 64-bit number gives 0 (one range for the whole file).
    if (!(per_second >= 0) || per_second >= 9223372036854775808.0)
        return 0;
    const std::uint64_t rate = static_cast<std::uint64_t>(per_second);
    return static_cast<std::uint32_t>(rate * static_cast<std::uint64_t>(factor));
}

std::unique_ptr<media_downloader::Impl>
create_media_downloader_impl(media_url_handle_ptr url, media_info_handle_ptr info,
                             const std::wstring& path, media_downloader::state_callback state,
                             media_downloader::progress_callback progress)
{
    return create_impl(std::move(url), std::move(info), path, std::move(state),
                       std::move(progress));
}

std::unique_ptr<media_downloader::Impl>
create_media_downloader_impl(media_url_handle_ptr url, media_info_handle_ptr info,
                             const std::string& path, media_downloader::state_callback state,
                             media_downloader::progress_callback progress)
{
    return create_impl(std::move(url), std::move(info), path, std::move(state),
                       std::move(progress));
}

media_downloader::media_downloader(media_url_handle_ptr url, media_info_handle_ptr info,
                                   const std::wstring& path, state_callback state,
                                   progress_callback progress)
    : impl_(create_media_downloader_impl(std::move(url), std::move(info), path, std::move(state),
                                         std::move(progress)))
{
}

media_downloader::media_downloader(media_url_handle_ptr url, media_info_handle_ptr info,
                                   const std::string& path, state_callback state,
                                   progress_callback progress)
    : impl_(create_media_downloader_impl(std::move(url), std::move(info), path, std::move(state),
                                         std::move(progress)))
{
}

// Resetting here runs the job's teardown while this object's members are still intact.
media_downloader::~media_downloader()
{
    impl_.reset();
}

bool media_downloader::pause()
{
    return impl_->pause();
}
bool media_downloader::resume()
{
    return impl_->resume();
}
bool media_downloader::cancel()
{
    return impl_->cancel();
}

// Acts on the process-wide queue, not on this download.
void media_downloader::shutdown()
{
    shutdown_download_queue();
}

// Each hold taken here is paired with one release in the destructor.
media_downloader::queue_hold::queue_hold()
{
    http_downloader_queue::instance().hold();
}

media_downloader::queue_hold::~queue_hold()
{
    http_downloader_queue::instance().release();
}

} // namespace downloader
} // namespace larkspire
