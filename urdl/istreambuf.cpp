/*
 * Implements a blocking std::streambuf over read_stream. Each open or refill starts one
 * asynchronous operation and a steady_timer on the buffer's own io_context, then runs that context
 * on the calling thread until both have finished. The completion handler records the error, marks
 * the operation done and cancels the timer. A timer that fires first closes the stream, and the
 * result is reported as timed_out. All state sits in the heap-held body, shared by open, close and
 * underflow, and error() reports whatever the last of them stored.
 */
#include "urdl/istreambuf.hpp"

#include "urdl/read_stream.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/system_error.hpp>

#include <atomic>
#include <chrono>

namespace urdl {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {
constexpr std::size_t putback_max = 8;
// Each refill reads into the bytes after the first putback_max, so at most 504 bytes arrive per
// underflow. A 1200-byte body comes as 504, 504 and 192 bytes, then end of file.
constexpr std::size_t buffer_size = 512;

// Each body constructor reads these once, so changing them affects only buffers created
// afterwards.
std::atomic<std::uint32_t> initial_open_timeout{istreambuf::default_timeout};
std::atomic<std::uint32_t> initial_read_timeout{istreambuf::default_timeout};
} // namespace

namespace detail {
void set_initial_timeouts_for_testing(std::uint32_t open_ms, std::uint32_t read_ms)
{
    initial_open_timeout = open_ms;
    initial_read_timeout = read_ms;
}
} // namespace detail

struct istreambuf::body
{
    body()
        : stream(io), timer(io), open_timeout(initial_open_timeout.load()),
          read_timeout(initial_read_timeout.load())
    {
    }

    // Runs the io_context until the operation and the timer are both done. The timer closes the
    // stream when it fires first; `timed_out` records that it did.
    void run_with_timeout(std::uint32_t milliseconds)
    {
        timed_out = false;
        timer.expires_after(std::chrono::milliseconds(static_cast<std::int64_t>(milliseconds)));
        timer.async_wait([this](const error_code& ec) {
            if (ec == asio::error::operation_aborted)
                return;
            // The operation may have completed in this same round: only a pending one counts.
            if (!operation_done) {
                timed_out = true;
                error_code ignored;
                stream.close(ignored);
            }
        });
        // run() returns once no handler is left pending and leaves the context stopped, so
        // restart() is needed before the next run.
        io.restart();
        io.run();
    }

    char buffer[buffer_size];
    // Declared before stream and timer, which are built from it. Members are constructed in
    // declaration order and destroyed in reverse, so both are gone before the context.
    asio::io_context io;
    error_code error;
    read_stream stream;
    asio::steady_timer timer;
    std::uint32_t open_timeout;
    std::uint32_t read_timeout;
    bool timed_out = false;
    bool operation_done = false;
    std::size_t bytes = 0;
};

istreambuf::istreambuf() : body_(std::make_unique<body>())
{
    init_buffers();
}

istreambuf::~istreambuf()
{
    // Keeps an exception from the body's teardown from leaving the destructor.
    try {
        body_.reset();
    } catch (const std::exception&) {
    }
}

void istreambuf::init_buffers()
{
    // All three pointers are equal, so the get area is empty and the first read calls underflow.
    setg(body_->buffer, body_->buffer + putback_max, body_->buffer + putback_max);
}

istreambuf* istreambuf::open(const url& u)
{
    // A stream that is still open refuses a second open without touching error(); close() must
    // come first.
    if (is_open())
        return nullptr;
    init_buffers();
    body_->stream.close(body_->error);

    body_->operation_done = false;
    body_->stream.async_open(u, [this](const error_code& ec) {
        body_->error = ec;
        body_->operation_done = true;
        body_->timer.cancel();
    });
    body_->run_with_timeout(body_->open_timeout);

    if (body_->timed_out)
        body_->error = make_error_code(boost::system::errc::timed_out);
    return body_->error ? nullptr : this;
}

istreambuf* istreambuf::close()
{
    if (!is_open())
        return nullptr;
    body_->stream.close(body_->error);
    if (body_->error)
        return nullptr;
    init_buffers();
    return this;
}

bool istreambuf::is_open() const
{
    return body_->stream.is_open();
}

void istreambuf::set_options(const option_set& options)
{
    body_->stream.set_options(options);
}

option_set istreambuf::get_options() const
{
    return body_->stream.get_options();
}

std::string istreambuf::headers() const
{
    return body_->stream.headers();
}

std::string istreambuf::content_type() const
{
    return body_->stream.content_type();
}

std::uint32_t istreambuf::content_length() const
{
    return body_->stream.content_length();
}

std::uint32_t istreambuf::open_timeout() const
{
    return body_->open_timeout;
}

void istreambuf::set_open_timeout(std::uint32_t milliseconds)
{
    body_->open_timeout = milliseconds;
}

std::uint32_t istreambuf::read_timeout() const
{
    return body_->read_timeout;
}

void istreambuf::set_read_timeout(std::uint32_t milliseconds)
{
    body_->read_timeout = milliseconds;
}

const error_code& istreambuf::error() const
{
    return body_->error;
}

istreambuf::int_type istreambuf::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());

    body_->operation_done = false;
    body_->bytes = 0;
    body_->stream.async_read_some(
        asio::buffer(body_->buffer + putback_max, buffer_size - putback_max),
        [this](const error_code& ec, std::size_t n) {
            body_->error = ec;
            body_->bytes = n;
            body_->operation_done = true;
            body_->timer.cancel();
        });
    body_->run_with_timeout(body_->read_timeout);

    if (body_->timed_out)
        body_->error = make_error_code(boost::system::errc::timed_out);

    // An end of file that still delivered bytes counts as data. The next refill then gets end of
    // file with no bytes and returns eof.
    if (!body_->error || (body_->error == asio::error::eof && body_->bytes > 0)) {
        if (body_->bytes == 0) {
            // A zero-byte success carries no data; treat it as the end rather than spin.
            body_->error = error_code();
            return traits_type::eof();
        }
        body_->error = error_code();
        setg(body_->buffer, body_->buffer + putback_max,
             body_->buffer + putback_max + body_->bytes);
        return traits_type::to_int_type(*gptr());
    }
    if (body_->error == asio::error::eof) {
        body_->error = error_code();
        return traits_type::eof();
    }
    // error() keeps the cause, including timed_out, after std::istream turns this exception into
    // its bad state.
    throw boost::system::system_error(body_->error);
}

} // namespace urdl
