#include "urdl/detail/http_read_stream.hpp"

#include "urdl/http.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <cstring>

namespace urdl {
namespace detail {

namespace asio = boost::asio;
using boost::system::error_code;

struct http_read_stream::open_op
{
    url target;
    open_handler handler;
    bool head_request = false;
    endpoints_type endpoints;
    endpoints_type::const_iterator next_endpoint;
    error_code last_error;
    int interim_replies = 0;
    // The endpoints were remembered from an earlier open rather than looked up for this one.
    bool remembered = false;
    // Looked up for this open: remembered once a connection to one of them succeeds.
    bool looked_up = false;
    // The family of the open socket while no connect has been tried on it (0: none).
    int unused_family = 0;
    // The stream's close count when this open began: a close from outside ends it.
    std::uint64_t generation = 0;
};

http_read_stream::http_read_stream(asio::io_context& io, const option_set& options)
    : io_(io), options_(options), resolver_(io), socket_(io)
{
}

http_read_stream::~http_read_stream() = default;

bool http_read_stream::is_open() const
{
    return socket_.is_open();
}

void http_read_stream::reset_reply()
{
    reply_.clear();
    reply_scanned_ = 0;
    head_bytes_ = 0;
    headers_.clear();
    fields_ = header_fields();
    status_ = 0;
    body_remaining_ = -1;
}

error_code http_read_stream::close(error_code& ec)
{
    ++generation_;
    resolver_.cancel();
    ec = error_code();
    if (socket_.is_open())
        socket_.close(ec);
    // Always drop what was buffered: stale bytes must never be read as the next reply.
    request_.clear();
    reset_reply();
    return ec;
}

void http_read_stream::complete(std::shared_ptr<open_op> op, const error_code& ec)
{
    open_handler handler = std::move(op->handler);
    handler(ec);
}

void http_read_stream::async_open(const url& u, open_handler handler)
{
    auto op = std::make_shared<open_op>();
    op->target = u;
    op->handler = std::move(handler);
    op->generation = generation_;

    if (socket_.is_open()) {
        asio::post(io_, [op]() { op->handler(asio::error::already_open); });
        return;
    }

    reset_reply();
    const error_code ec = build_http_request(u, options_, request_);
    if (ec) {
        asio::post(io_, [op, ec]() { op->handler(ec); });
        return;
    }
    op->head_request = options_.get_option<http::request_method>().value() == "HEAD";
    start_connect(op);
}

void http_read_stream::remember(const std::string& host, const std::string& port,
                                const endpoints_type& endpoints)
{
    forget(host, port);
    if (remembered_.size() >= max_remembered_hosts)
        remembered_.pop_back();
    remembered_.insert(remembered_.begin(), remembered_host{host, port, endpoints});
}

void http_read_stream::forget(const std::string& host, const std::string& port)
{
    for (auto it = remembered_.begin(); it != remembered_.end(); ++it) {
        if (it->host == host && it->port == port) {
            remembered_.erase(it);
            return;
        }
    }
}

bool http_read_stream::open_socket(const asio::ip::tcp& protocol, error_code& ec)
{
    socket_.open(protocol, ec);
    if (ec || receive_buffer_ == 0 || receive_buffer_refused_)
        return !ec;
    // A size the system caps would only stop the buffer from growing on its own: then the
    // socket is opened afresh with the default, and this stream no longer asks.
    const asio::socket_base::receive_buffer_size wanted(static_cast<int>(receive_buffer_));
    asio::socket_base::receive_buffer_size granted;
    error_code option_ec;
    socket_.set_option(wanted, option_ec);
    if (!option_ec)
        socket_.get_option(granted, option_ec);
    if (!option_ec && granted.value() >= wanted.value())
        return true;
    receive_buffer_refused_ = true;
    socket_.close(ec);
    socket_.open(protocol, ec);
    return !ec;
}

void http_read_stream::start_connect(std::shared_ptr<open_op> op)
{
    // A numeric host needs no lookup, and a name this stream looked up before is not looked up
    // again: each lookup is a round trip through the resolver's own thread, once per range of a
    // ranged transfer otherwise.
    const std::string& host = op->target.host();
    const std::string port = std::to_string(op->target.port());
    error_code ec;
    const asio::ip::address address = asio::ip::make_address(host, ec);
    if (!ec) {
        op->endpoints =
            endpoints_type::create(asio::ip::tcp::endpoint(address, op->target.port()), host, port);
    } else {
        for (const auto& r : remembered_) {
            if (r.host == host && r.port == port) {
                op->endpoints = r.endpoints;
                op->remembered = true;
                break;
            }
        }
    }
    if (op->endpoints.empty()) {
        look_up(op);
        return;
    }
    op->next_endpoint = op->endpoints.begin();
    op->last_error = asio::error::host_not_found;
    // The socket is open before the first connect is started, so that a close from outside
    // in between is seen; the handler is never called from inside async_open.
    const asio::ip::tcp protocol = op->next_endpoint->endpoint().protocol();
    if (!open_socket(protocol, ec)) {
        asio::post(io_, [this, op, ec]() { complete(op, ec); });
        return;
    }
    op->unused_family = protocol.family();
    asio::post(io_, [this, op]() { connect_next(op); });
}

void http_read_stream::look_up(std::shared_ptr<open_op> op)
{
    op->remembered = false;
    op->unused_family = 0;
    // The socket is opened before resolving so that a close from outside (a time-out) is seen.
    error_code ec;
    if (socket_.is_open())
        socket_.close(ec);
    if (!open_socket(asio::ip::tcp::v4(), ec)) {
        asio::post(io_, [this, op, ec]() { complete(op, ec); });
        return;
    }
    op->unused_family = asio::ip::tcp::v4().family();
    const std::string port = std::to_string(op->target.port());
    resolver_.async_resolve(op->target.host(), port,
                            [this, op](const error_code& ec, endpoints_type results) {
                                if (ec) {
                                    complete(op, ec);
                                    return;
                                }
                                op->endpoints = results;
                                op->next_endpoint = op->endpoints.begin();
                                op->last_error = asio::error::host_not_found;
                                op->looked_up = true;
                                connect_next(op);
                            });
}

void http_read_stream::connect_next(std::shared_ptr<open_op> op)
{
    if (op->next_endpoint == op->endpoints.end()) {
        // Remembered addresses that no longer answer: the name is looked up again, and that
        // lookup decides the outcome, as it would have without remembering.
        if (op->remembered && socket_.is_open() && op->generation == generation_) {
            forget(op->target.host(), std::to_string(op->target.port()));
            look_up(op);
            return;
        }
        complete(op, op->last_error);
        return;
    }
    if (!socket_.is_open() || op->generation != generation_) {
        complete(op, asio::error::operation_aborted);
        return;
    }
    const asio::ip::tcp::endpoint endpoint = *op->next_endpoint++;
    error_code ec;
    if (op->unused_family != endpoint.protocol().family()) {
        socket_.close(ec);
        if (!open_socket(endpoint.protocol(), ec)) {
            op->last_error = ec;
            connect_next(op);
            return;
        }
    }
    op->unused_family = 0;
    socket_.async_connect(endpoint, [this, op](const error_code& ec) {
        if (ec) {
            op->last_error = ec;
            if (!socket_.is_open()) {
                complete(op, asio::error::operation_aborted);
                return;
            }
            connect_next(op);
            return;
        }
        if (!socket_.is_open()) {
            complete(op, asio::error::operation_aborted);
            return;
        }
        if (op->looked_up)
            remember(op->target.host(), std::to_string(op->target.port()), op->endpoints);
        error_code option_ec;
        socket_.set_option(asio::ip::tcp::no_delay(true), option_ec);
        if (option_ec) {
            complete(op, option_ec);
            return;
        }
        write_request(op);
    });
}

void http_read_stream::write_request(std::shared_ptr<open_op> op)
{
    asio::async_write(socket_, asio::buffer(request_),
                      [this, op](const error_code& ec, std::size_t) {
                          if (ec) {
                              complete(op, ec);
                              return;
                          }
                          read_status(op);
                      });
}

void http_read_stream::read_more(std::shared_ptr<open_op> op, int overflow_error,
                                 std::function<void(std::shared_ptr<open_op>)> next)
{
    const std::size_t room = max_head_size - std::min(max_head_size, head_bytes_ + reply_.size());
    if (room == 0) {
        complete(op, http::make_status_error(overflow_error));
        return;
    }
    const std::size_t old_size = reply_.size();
    reply_.resize(old_size + std::min<std::size_t>(room, 4096));
    socket_.async_read_some(
        asio::buffer(&reply_[old_size], reply_.size() - old_size),
        [this, op, old_size, next = std::move(next)](const error_code& ec, std::size_t n) {
            reply_.resize(old_size + n);
            if (ec) {
                complete(op, ec == asio::error::shut_down ? error_code(asio::error::eof) : ec);
                return;
            }
            next(op);
        });
}

void http_read_stream::read_status(std::shared_ptr<open_op> op)
{
    const std::size_t crlf = reply_.find("\r\n");
    if (crlf == std::string::npos) {
        read_more(op, http::malformed_status_line,
                  [this](std::shared_ptr<open_op> op) { read_status(op); });
        return;
    }
    status_line line;
    std::size_t consumed = 0;
    if (parse_http_status_line(reply_, line, consumed) != parse_result::ok) {
        complete(op, http::malformed_status_line);
        return;
    }
    status_ = line.status;
    head_bytes_ += consumed;
    reply_.erase(0, consumed);
    reply_scanned_ = 0;
    read_headers(op);
}

void http_read_stream::read_headers(std::shared_ptr<open_op> op)
{
    // An empty header block is just the CRLF after the status line.
    std::size_t end = std::string::npos;
    if (reply_.size() >= 2 && reply_[0] == '\r' && reply_[1] == '\n') {
        end = 2;
    } else if (!reply_.empty() && (reply_.size() >= 2 || reply_[0] != '\r')) {
        const std::size_t from = reply_scanned_ > 3 ? reply_scanned_ - 3 : 0;
        const std::size_t at = reply_.find("\r\n\r\n", from);
        if (at != std::string::npos)
            end = at + 4;
        else
            reply_scanned_ = reply_.size();
    }
    if (end == std::string::npos) {
        read_more(op, http::malformed_response_headers,
                  [this](std::shared_ptr<open_op> op) { read_headers(op); });
        return;
    }
    headers_.assign(reply_, 0, end);
    head_bytes_ += end;
    reply_.erase(0, end);
    reply_scanned_ = 0;
    if (!parse_http_headers(headers_, fields_)) {
        complete(op, http::malformed_response_headers);
        return;
    }
    finish_head(op);
}

void http_read_stream::finish_head(std::shared_ptr<open_op> op)
{
    // Interim replies ("100 Continue" and the like) are skipped, a few at most.
    if (status_ >= 100 && status_ < 200 && status_ != 101) {
        if (++op->interim_replies > max_interim_replies) {
            complete(op, http::malformed_response_headers);
            return;
        }
        headers_.clear();
        fields_ = header_fields();
        status_ = 0;
        read_status(op);
        return;
    }

    if (op->head_request || (status_ >= 100 && status_ < 200) || status_ == 204 || status_ == 304)
        body_remaining_ = 0;
    else
        body_remaining_ = fields_.body_length;

    if (status_ == 200)
        complete(op, error_code());
    else
        complete(op, http::make_status_error(status_));
}

void http_read_stream::async_read_some(asio::mutable_buffer buffer, read_handler handler)
{
    if (body_remaining_ == 0 && socket_.is_open()) {
        asio::post(io_, [handler = std::move(handler)]() { handler(asio::error::eof, 0); });
        return;
    }
    std::size_t want = buffer.size();
    if (body_remaining_ > 0)
        want = static_cast<std::size_t>(
            std::min<std::uint64_t>(want, static_cast<std::uint64_t>(body_remaining_)));

    if (!reply_.empty() && want > 0) {
        const std::size_t n = std::min(want, reply_.size());
        std::memcpy(buffer.data(), reply_.data(), n);
        reply_.erase(0, n);
        if (body_remaining_ > 0)
            body_remaining_ -= static_cast<std::int64_t>(n);
        asio::post(io_, [handler = std::move(handler), n]() { handler(error_code(), n); });
        return;
    }

    socket_.async_read_some(
        asio::buffer(buffer.data(), want),
        [this, handler = std::move(handler)](const error_code& ec, std::size_t n) {
            if (body_remaining_ > 0)
                body_remaining_ -= static_cast<std::int64_t>(
                    std::min<std::uint64_t>(n, static_cast<std::uint64_t>(body_remaining_)));
            if (ec == asio::error::eof || ec == asio::error::shut_down) {
                // A body shorter than announced is an error, never a clean end.
                if (body_remaining_ > 0)
                    handler(http::incomplete_body, n);
                else
                    handler(asio::error::eof, n);
                return;
            }
            handler(ec, n);
        });
}

} // namespace detail
} // namespace urdl
