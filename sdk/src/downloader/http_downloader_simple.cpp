#include "downloader/http_downloader_simple.hpp"

#include "downloader/download_state_reporter.hpp"
#include "downloader/output_file.hpp"
#include "downloader/page_fetch.hpp"
#include "downloader/transfer_control.hpp"
#include "text.hpp"
#include "urdl/http.hpp"
#include "urdl/read_stream.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <array>
#include <cassert>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <thread>

namespace larkspire {
namespace downloader {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

using namespace transfer_control;

// One read takes whatever the socket holds, up to this much: on a fast link fewer, larger
// blocks mean fewer system calls, handlers and progress reports per byte; on a slow one a read
// returns what arrived, as before.
constexpr std::size_t read_block = 1024 * 1024;
// A fixed receive buffer a few reads deep: the socket then holds a whole block whenever the
// server keeps up, where the system's own sizing kept most reads well short of one.
constexpr std::size_t receive_buffer = 4 * 1024 * 1024;

// The output of the file variant: opened only once the reply is known to be good. The transfer
// and its read loop share it; the transfer gives up a reservation that was never opened.
class file_sink
{
public:
    explicit file_sink(std::wstring path) : file_(std::make_shared<output_file>(std::move(path))) {}

    bool open() { return file_->open(); }
    bool write(const char* data, std::size_t n) { return file_->write(data, n); }
    bool close(bool complete) { return file_->close(complete); }
    void abandon() noexcept { file_->abandon(); }

private:
    std::shared_ptr<output_file> file_;
};

// The output of the stream variant: the caller's stream.
class stream_sink
{
public:
    explicit stream_sink(std::ostream* stream) : stream_(stream) {}
    bool open() { return stream_ != nullptr; }
    bool write(const char* data, std::size_t n)
    {
        stream_->write(data, static_cast<std::streamsize>(n));
        return stream_->good();
    }
    bool close(bool)
    {
        if (!stream_)
            return true;
        stream_->flush();
        return stream_->good();
    }
    void abandon() noexcept {}

private:
    std::ostream* stream_;
};

template <typename Sink> class whole_body_worker;

// A transfer's thread handle, shared by the thread and the transfer's object. An ended thread
// that nobody joins keeps its stack mapped for as long as its row stays, so it detaches itself
// once done, unless the object is already waiting for it; after that it touches only this.
struct thread_slot
{
    void let_go()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!joining)
            handle.detach();
    }

    std::mutex mutex;
    std::thread handle;
    bool joining = false;
};

// The running transfer: its io_context, its thread and the requests of the job's caller.
template <typename Sink> class whole_body_transfer : public http_downloader_instance
{
public:
    whole_body_transfer(const std::string& url, const std::string& cookie, Sink sink,
                        http_downloader::state_callback state, progress_callback progress)
        : url_(url), cookie_(cookie), sink_(sink)
    {
        const urdl::url parsed = urdl::url::from_string(url_); // throws for a malformed address
        // Not make_shared: that would keep the worker's memory, its read buffer among it, for
        // as long as the weak pointer below, that is for as long as the finished row stays.
        std::shared_ptr<whole_body_worker<Sink>> worker(new whole_body_worker<Sink>(
            *this, *io_, std::move(sink), std::move(state), std::move(progress)));
        worker_ = worker;
        worker->start(parsed, cookie_);
        // From here only its handlers hold the worker: the thread tears the io_context down
        // once they are done, and the worker must be gone by then.
        worker.reset();
        // Started after the open was queued: with no work the thread would end at once. The
        // lock keeps a thread that ends at once from letting go of itself before it is stored.
        std::lock_guard<std::mutex> lock(thread_->mutex);
        thread_->handle = std::thread([this, slot = thread_]() {
            run();
            slot->let_go();
        });
    }

    ~whole_body_transfer() override
    {
        cancel();
        {
            std::unique_lock<std::mutex> lock(thread_->mutex);
            if (thread_->handle.joinable()) { // not yet ended and detached
                // Destroying a transfer from its own callback would join the thread with itself.
                assert(thread_->handle.get_id() != std::this_thread::get_id());
                thread_->joining = true;
                lock.unlock();
                thread_->handle.join();
            }
        }
        // The read loop is gone: a file it never opened will not be opened.
        sink_.abandon();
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
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (request_ != request_cancel && run_state_ != run_reading)
                request_ = request_resume;
        }
        wake_.notify_all();
        return true;
    }

    // Sticky: a later pause or resume does not replace it. The stream is closed on the
    // transfer's own thread, so a read from a silent server ends at once.
    bool cancel() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            request_ = request_cancel;
        }
        wake_.notify_all();
        std::lock_guard<std::mutex> lock(io_mutex_);
        if (io_) {
            asio::post(*io_, [worker = worker_]() {
                if (auto w = worker.lock())
                    w->abort();
            });
        }
        return true;
    }

private:
    friend class whole_body_worker<Sink>;

    void run()
    {
        for (;;) {
            try {
                io_->run();
                break;
            } catch (...) {
                // Handlers end their transfer on an exception themselves; keep serving.
            }
        }
        // The last handler has run and the worker is gone. The io_context goes now, on this
        // thread, and with it the helper thread of its host lookups: an ended transfer holds no
        // thread however long its row stays.
        std::unique_ptr<asio::io_context> ended;
        {
            std::lock_guard<std::mutex> lock(io_mutex_);
            ended = std::move(io_);
        }
        ended.reset();
    }

    // Until the transfer's thread has ended; guarded by io_mutex_ against a late cancel.
    std::unique_ptr<asio::io_context> io_ = std::make_unique<asio::io_context>();
    std::mutex io_mutex_;
    std::string url_;
    std::string cookie_;
    // Shared with the read loop.
    Sink sink_;
    std::weak_ptr<whole_body_worker<Sink>> worker_;
    std::shared_ptr<thread_slot> thread_ = std::make_shared<thread_slot>();
    int run_state_ = run_opening;
    int request_ = request_none;
    std::mutex mutex_;
    std::condition_variable wake_;
};

// The read loop. Its pending handlers keep it alive; everything here runs on the transfer's
// thread, and every report is made with no lock held.
template <typename Sink>
class whole_body_worker : public std::enable_shared_from_this<whole_body_worker<Sink>>
{
public:
    whole_body_worker(whole_body_transfer<Sink>& owner, asio::io_context& io, Sink sink,
                      http_downloader::state_callback state, progress_callback progress)
        : owner_(owner), stream_(io), sink_(std::move(sink)),
          reporter_(std::move(state), std::move(progress))
    {
    }

    void start(const urdl::url& u, const std::string& cookie)
    {
        stream_.set_option(urdl::http::user_agent(default_user_agent));
        stream_.set_receive_buffer_size(receive_buffer);
        if (!cookie.empty())
            stream_.set_option(urdl::http::additional_headers{{"Cookie", cookie}});
        auto self = this->shared_from_this();
        stream_.async_open(u, [self](const error_code& ec) { self->handle_open(ec); });
    }

    // Ends a pending connect or read with operation_aborted.
    void abort()
    {
        error_code ignored;
        stream_.close(ignored);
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
            if (ec || !sink_.open())
                return finish(http_downloader::failed);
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
        auto self = this->shared_from_this();
        stream_.async_read_some(asio::buffer(buffer_), [self](const error_code& ec, std::size_t n) {
            self->handle_read(ec, n);
        });
    }

    void handle_read(const error_code& ec, std::size_t n)
    {
        if (done_)
            return;
        try {
            // Bytes that came with an error are written first.
            if (n > 0) {
                if (!sink_.write(buffer_.data(), n))
                    return finish(http_downloader::failed);
                count_ += n;
                if (!reporter_.progress(count_))
                    return finish(http_downloader::failed);
            }
            if (ec) {
                if (cancel_requested())
                    return finish(http_downloader::cancelled);
                // A body shorter than its Content-Length arrives as an error, not as the end.
                return finish(ec == asio::error::eof ? http_downloader::finished
                                                     : http_downloader::failed);
            }
            if (!carry_out_requests())
                return;
            read_next();
        } catch (...) {
            finish(http_downloader::failed);
        }
    }

    // False when the transfer ended here.
    bool carry_out_requests()
    {
        std::unique_lock<std::mutex> lock(owner_.mutex_);
        for (;;) {
            switch (owner_.request_) {
            case request_cancel:
                lock.unlock();
                finish(http_downloader::cancelled);
                return false;
            case request_pause:
                owner_.run_state_ = run_paused;
                owner_.request_ = request_none;
                lock.unlock();
                if (!reporter_.report(http_downloader::paused)) {
                    finish(http_downloader::failed);
                    return false;
                }
                lock.lock();
                // The connection stays open and idle; resume and cancel wake this at once.
                owner_.wake_.wait(lock, [this]() {
                    return owner_.request_ == request_resume || owner_.request_ == request_cancel;
                });
                break;
            case request_resume:
                owner_.request_ = request_none;
                if (owner_.run_state_ == run_paused) {
                    owner_.run_state_ = run_reading;
                    lock.unlock();
                    if (!reporter_.report(http_downloader::resumed)) {
                        finish(http_downloader::failed);
                        return false;
                    }
                    lock.lock();
                }
                break;
            default:
                return true;
            }
        }
    }

    void finish(http_downloader::download_state_t state)
    {
        done_ = true;
        abort();
        if (!sink_.close(state == http_downloader::finished) && state == http_downloader::finished)
            state = http_downloader::failed;
        reporter_.report(state);
    }

    whole_body_transfer<Sink>& owner_;
    urdl::read_stream stream_;
    Sink sink_;
    download_state_reporter reporter_;
    std::uint64_t count_ = 0;
    bool done_ = false;
    std::array<char, read_block> buffer_;
};

} // namespace

// The two variants by their own names.
class http_downloader_simple final : public whole_body_transfer<file_sink>
{
public:
    http_downloader_simple(const std::string& url, const std::string& cookie,
                           const std::string& path, http_downloader::state_callback state,
                           progress_callback progress)
        : whole_body_transfer<file_sink>(url, cookie, file_sink(utf8_to_wide(path)),
                                         std::move(state), std::move(progress))
    {
    }
};

class http_downloader_simple2 final : public whole_body_transfer<stream_sink>
{
public:
    http_downloader_simple2(const std::string& url, const std::string& cookie, std::ostream* stream,
                            http_downloader::state_callback state, progress_callback progress)
        : whole_body_transfer<stream_sink>(url, cookie, stream_sink(stream), std::move(state),
                                           std::move(progress))
    {
    }
};

std::unique_ptr<http_downloader_instance>
create_http_downloader_simple(const std::string& url, const std::string& cookie,
                              const std::string& path, http_downloader::state_callback state,
                              progress_callback progress)
{
    return std::make_unique<http_downloader_simple>(url, cookie, path, std::move(state),
                                                    std::move(progress));
}

std::unique_ptr<http_downloader_instance>
create_http_downloader_simple2(const std::string& url, const std::string& cookie,
                               std::ostream* stream, http_downloader::state_callback state,
                               progress_callback progress)
{
    return std::make_unique<http_downloader_simple2>(url, cookie, stream, std::move(state),
                                                     std::move(progress));
}

} // namespace downloader
} // namespace larkspire
