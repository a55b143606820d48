#include "downloader/http_downloader_multi.hpp"

#include "downloader/download_state_reporter.hpp"
#include "downloader/http_headers.hpp"
#include "downloader/io_service_provider.hpp"
#include "downloader/output_file.hpp"
#include "downloader/page_fetch.hpp"
#include "downloader/transfer_control.hpp"
#include "text.hpp"
#include "urdl/detail/http_parse.hpp"
#include "urdl/http.hpp"
#include "urdl/read_stream.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <array>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace larkspire {
namespace downloader {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

using namespace transfer_control;

// How often a paused transfer looks for a resume or cancel request.
constexpr std::chrono::milliseconds pause_poll_interval(10);
// Up to this much per read: on a fast link fewer, larger blocks mean fewer system calls,
// handlers and progress reports per byte. Reads leave one byte of the buffer unused.
constexpr std::size_t buffer_size = 256 * 1024;
constexpr std::size_t read_size = buffer_size - 1;
// Every range is a new connection: with the system's default receive buffer each one would
// start with a small window and spend much of a range of a few MB growing it.
constexpr std::size_t receive_buffer = 4 * 1024 * 1024;

// Set once the worker is gone; `cancel` waits on it instead of polling.
class worker_gone
{
public:
    void set()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            gone_ = true;
        }
        cv_.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this]() { return gone_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool gone_ = false;
};

// Signals when destroyed. The worker's first member, so it fires after every other member (the
// stream, the file) is gone.
class gone_notifier
{
public:
    explicit gone_notifier(std::shared_ptr<worker_gone> gone) : gone_(std::move(gone)) {}
    gone_notifier(const gone_notifier&) = delete;
    gone_notifier& operator=(const gone_notifier&) = delete;
    ~gone_notifier() { gone_->set(); }

private:
    std::shared_ptr<worker_gone> gone_;
};

// The first byte of a "Content-Range: bytes first-last/total" reply header (the name in any
// case) read as a 64-bit number, and the number of bytes the range spans.
bool range_reply_start(const header_list& headers, std::uint64_t& first, std::int64_t& length)
{
    for (const auto& h : headers) {
        if (h.first.size() != 13 || !urdl::detail::tolower_compare(h.first, "content-range"))
            continue;
        const std::string& v = h.second;
        std::size_t pos = v.find("bytes");
        if (pos == std::string::npos)
            return false;
        pos += 5;
        while (pos < v.size() && (v[pos] == ' ' || v[pos] == '\t'))
            ++pos;
        auto read_number = [&](std::uint64_t& out) {
            const std::size_t start = pos;
            out = 0;
            while (pos < v.size() && v[pos] >= '0' && v[pos] <= '9') {
                if (pos - start >= 18)
                    return false;
                out = out * 10 + static_cast<std::uint64_t>(v[pos] - '0');
                ++pos;
            }
            return pos > start;
        };
        std::uint64_t last = 0;
        if (!read_number(first) || pos >= v.size() || v[pos] != '-')
            return false;
        ++pos;
        if (!read_number(last) || last < first)
            return false;
        length = static_cast<std::int64_t>(last - first + 1);
        return true;
    }
    return false;
}

} // namespace

class downloader_instance_multi;

class http_downloader_multi final : public http_downloader_instance
{
public:
    http_downloader_multi(const std::string& url, const std::string& cookie,
                          const std::string& path, http_downloader::state_callback state,
                          progress_callback progress, std::uint32_t chunk);
    ~http_downloader_multi() override
    {
        cancel();
        // The range loop is gone: a file it never opened will not be opened.
        file_->abandon();
    }

    bool pause() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (request_ != request_cancel && run_state_ != run_paused)
            request_ = request_pause;
        return true;
    }

    bool resume() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (request_ != request_cancel && run_state_ != run_reading)
            request_ = request_resume;
        return true;
    }

    bool cancel() override;

private:
    friend class downloader_instance_multi;

    std::string url_;
    std::string cookie_;
    std::wstring path_;
    // Shared with the range loop.
    std::shared_ptr<output_file> file_;
    int run_state_ = run_opening;
    int request_ = request_none;
    std::mutex mutex_;
    std::uint32_t chunk_;
    std::shared_ptr<asio::io_context> io_;
    std::weak_ptr<downloader_instance_multi> worker_;
    std::shared_ptr<worker_gone> gone_ = std::make_shared<worker_gone>();
};

// The range loop on the shared I/O thread. Its pending handlers keep it alive; reports are made
// with no lock held.
class downloader_instance_multi : public std::enable_shared_from_this<downloader_instance_multi>
{
public:
    downloader_instance_multi(std::shared_ptr<asio::io_context> io, http_downloader_multi& owner,
                              http_downloader::state_callback state, progress_callback progress,
                              std::shared_ptr<worker_gone> gone, std::shared_ptr<output_file> file)
        : gone_(std::move(gone)), io_(std::move(io)), stream_(*io_), timer_(*io_), owner_(owner),
          reporter_(std::move(state), std::move(progress)), file_(std::move(file))
    {
        stream_.set_receive_buffer_size(receive_buffer);
    }

    downloader_instance_multi(const downloader_instance_multi&) = delete;
    downloader_instance_multi& operator=(const downloader_instance_multi&) = delete;

    void start_request(const urdl::url& u, const std::string& cookie, std::int64_t from,
                       std::int64_t to)
    {
        url_ = u;
        cookie_ = cookie;
        stream_.set_option(urdl::http::user_agent(default_user_agent));
        urdl::http::additional_headers::header_list headers;
        if (!cookie_.empty())
            headers.emplace_back("Cookie", cookie_);
        std::string range = "bytes=" + std::to_string(from) + "-";
        if (to > 0)
            range += std::to_string(to);
        headers.emplace_back("Range", range);
        stream_.set_option(urdl::http::additional_headers(headers));
        range_bytes_ = 0;
        range_length_ = -1;
        auto self = shared_from_this();
        stream_.async_open(url_, [self](const error_code& ec) { self->handle_open(ec); });
    }

    // Ends a pending open, read or pause poll at once (on the shared thread).
    void abort()
    {
        error_code ignored;
        stream_.close(ignored);
        timer_.cancel();
    }

private:
    bool cancel_requested()
    {
        std::lock_guard<std::mutex> lock(owner_.mutex_);
        return owner_.request_ == request_cancel;
    }

    void handle_open(const error_code& ec)
    {
        if (done_)
            return;
        try {
            if (cancel_requested())
                return finish(http_downloader::cancelled);
            if (last_)
                return finish(http_downloader::finished);

            header_list headers;
            parse_headers(stream_.headers(), headers);
            wide_content_range range;
            if (find_wide_content_range(headers, range) && range.has_total) {
                announced_total_ = std::max(announced_total_, range.total);
                if (range.has_span && range.total > 0 && range.last == range.total - 1)
                    last_ = true;
            }

            if (!ec) {
                // The whole resource from byte 0: taken as it comes, never appended twice.
                if (count_ != 0)
                    return finish(http_downloader::failed);
                whole_body_ = true;
                last_ = false;
            } else if (ec == urdl::http::make_status_error(206)) {
                // Anything but the requested start would leave a gap or a repeat in the file.
                std::uint64_t first = 0;
                if (!range_reply_start(headers, first, range_length_) || first != count_)
                    return finish(http_downloader::failed);
            } else if (ec == urdl::http::make_status_error(404) ||
                       ec == urdl::http::make_status_error(416)) {
                // Past the end of a file already begun; on the first range, no file at all.
                // Short of an announced total, an address that stopped serving midway (one
                // that expires does): the file is cut short.
                const bool whole = count_ != 0 && count_ >= announced_total_;
                return finish(whole ? http_downloader::finished : http_downloader::failed);
            } else {
                return finish(http_downloader::failed);
            }

            if (need_open_) {
                need_open_ = false;
                if (!file_->open())
                    return finish(http_downloader::failed);
            }
            {
                std::lock_guard<std::mutex> lock(owner_.mutex_);
                owner_.run_state_ = run_reading;
            }
            if (!reporter_.report(http_downloader::started))
                return finish(http_downloader::failed);
            read_next();
        } catch (...) {
            finish(http_downloader::failed);
        }
    }

    void read_next()
    {
        auto self = shared_from_this();
        stream_.async_read_some(
            asio::buffer(buffer_.data(), read_size),
            [self](const error_code& ec, std::size_t n) { self->handle_read(ec, n); });
    }

    void handle_read(const error_code& ec, std::size_t n)
    {
        if (done_)
            return;
        try {
            if (n > 0) {
                if (!file_->write(buffer_.data(), n))
                    return finish(http_downloader::failed);
                count_ += n;
                range_bytes_ += n;
                if (!reporter_.progress(count_))
                    return finish(http_downloader::failed);
            }
            if (cancel_requested())
                return finish(http_downloader::cancelled);
            if (ec)
                return end_of_range(ec);
            if (!carry_out_requests())
                return;
            read_next();
        } catch (...) {
            finish(http_downloader::failed);
        }
    }

    void end_of_range(const error_code& ec)
    {
        const bool end = ec == asio::error::eof;
        const bool cut = ec == urdl::http::make_error_code(urdl::http::incomplete_body);
        if (whole_body_)
            return finish(end ? http_downloader::finished : http_downloader::failed);
        // A range cut short is continued from the bytes that did arrive; one that brought
        // nothing would be asked for again without end.
        if (!(end || cut) || range_bytes_ == 0)
            return finish(http_downloader::failed);
        if (cut || (range_length_ >= 0 && range_bytes_ < static_cast<std::uint64_t>(range_length_)))
            last_ = false;
        error_code close_ec;
        stream_.close(close_ec);
        if (close_ec)
            return finish(http_downloader::failed);
        const std::int64_t from = static_cast<std::int64_t>(count_);
        start_request(url_, cookie_, from, from + owner_.chunk_);
    }

    // False when the transfer paused or ended here.
    bool carry_out_requests()
    {
        std::unique_lock<std::mutex> lock(owner_.mutex_);
        if (owner_.request_ == request_resume)
            owner_.request_ = request_none;
        if (owner_.request_ != request_pause)
            return true;
        owner_.run_state_ = run_paused;
        owner_.request_ = request_none;
        lock.unlock();
        if (!reporter_.report(http_downloader::paused)) {
            finish(http_downloader::failed);
            return false;
        }
        schedule_poll();
        return false;
    }

    // A paused transfer keeps its connection and looks for requests on a timer: a sleep here
    // would stall every other ranged transfer.
    void schedule_poll()
    {
        timer_.expires_after(pause_poll_interval);
        auto self = shared_from_this();
        timer_.async_wait([self](const error_code&) { self->poll(); });
    }

    void poll()
    {
        if (done_)
            return;
        try {
            std::unique_lock<std::mutex> lock(owner_.mutex_);
            if (owner_.request_ == request_cancel) {
                lock.unlock();
                return finish(http_downloader::cancelled);
            }
            if (owner_.request_ != request_resume) {
                lock.unlock();
                return schedule_poll();
            }
            owner_.run_state_ = run_reading;
            owner_.request_ = request_none;
            lock.unlock();
            if (!reporter_.report(http_downloader::resumed))
                return finish(http_downloader::failed);
            read_next();
        } catch (...) {
            finish(http_downloader::failed);
        }
    }

    void finish(http_downloader::download_state_t state)
    {
        done_ = true;
        abort();
        if (!file_->close(state == http_downloader::finished) && state == http_downloader::finished)
            state = http_downloader::failed;
        reporter_.report(state);
    }

    gone_notifier gone_;
    std::shared_ptr<asio::io_context> io_;
    urdl::read_stream stream_;
    asio::steady_timer timer_;
    http_downloader_multi& owner_;
    download_state_reporter reporter_;
    std::uint64_t count_ = 0;
    std::shared_ptr<output_file> file_;
    bool need_open_ = true;
    std::array<char, buffer_size> buffer_;
    urdl::url url_;
    std::string cookie_;
    bool last_ = false;
    // The largest total a Content-Range of this transfer announced; 0 while none did.
    std::uint64_t announced_total_ = 0;
    // This range: bytes received and bytes its Content-Range spans (-1: unknown).
    std::uint64_t range_bytes_ = 0;
    std::int64_t range_length_ = -1;
    // The first range was answered with the whole resource.
    bool whole_body_ = false;
    bool done_ = false;
};

http_downloader_multi::http_downloader_multi(const std::string& url, const std::string& cookie,
                                             const std::string& path,
                                             http_downloader::state_callback state,
                                             progress_callback progress, std::uint32_t chunk)
    : url_(url), cookie_(cookie), path_(utf8_to_wide(path)),
      file_(std::make_shared<output_file>(path_)), chunk_(chunk),
      io_(io_service_provider::instance().get_io_service())
{
    // Not make_shared: that would keep the worker's memory, its read buffer among it, for as
    // long as the weak pointer below, that is for as long as the finished row stays.
    std::shared_ptr<downloader_instance_multi> worker(new downloader_instance_multi(
        io_, *this, std::move(state), std::move(progress), gone_, file_));
    const urdl::url parsed = urdl::url::from_string(url_); // throws for a malformed address
    worker_ = worker;
    // The first request is made on the shared thread, which owns the worker's stream; the
    // posted handler holds the worker until its own handlers do.
    asio::post(*io_, [worker, parsed, cookie = cookie_, chunk]() {
        worker->start_request(parsed, cookie, 0, chunk);
    });
}

bool http_downloader_multi::cancel()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        request_ = request_cancel;
    }
    asio::post(*io_, [worker = worker_]() {
        if (auto w = worker.lock())
            w->abort();
    });
    // Waiting here on the shared thread would wait for ever.
    assert(!io_service_provider::instance().running_in_this_thread());
    gone_->wait();
    return true;
}

std::unique_ptr<http_downloader_instance>
create_http_downloader_multi(const std::string& url, const std::string& cookie,
                             const std::string& path, http_downloader::state_callback state,
                             progress_callback progress, std::uint32_t chunk)
{
    return std::make_unique<http_downloader_multi>(url, cookie, path, std::move(state),
                                                   std::move(progress), chunk);
}

} // namespace downloader
} // namespace larkspire
