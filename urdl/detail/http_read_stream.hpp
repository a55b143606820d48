#pragma once

#include "urdl/detail/http_parse.hpp"
#include "urdl/option_set.hpp"
#include "urdl/url.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace urdl {
namespace detail {

// One HTTP/1.0 request over one TCP connection: connect, write the request, read the status line
// and the header block, then hand out the body. Not thread-safe; every handler runs on the
// io_context's thread(s) and is never called from inside the call that started the operation.
//
// The body ends at the announced Content-Length (a HEAD request and 1xx/204/304 replies have
// none); without a length it ends when the server closes. A connection that closes before the
// announced length arrived reports http::incomplete_body rather than a clean end.
class http_read_stream
{
public:
    using open_handler = std::function<void(const boost::system::error_code&)>;
    using read_handler = std::function<void(const boost::system::error_code&, std::size_t)>;

    http_read_stream(boost::asio::io_context& io, const option_set& options);
    ~http_read_stream();

    http_read_stream(const http_read_stream&) = delete;
    http_read_stream& operator=(const http_read_stream&) = delete;

    // Success means a 200 reply whose head parsed. Any other status arrives as (status, HTTP)
    // with the connection left open and the body readable.
    void async_open(const url& u, open_handler handler);
    void async_read_some(boost::asio::mutable_buffer buffer, read_handler handler);
    boost::system::error_code close(boost::system::error_code& ec);
    bool is_open() const;

    const std::string& headers() const { return headers_; }
    const std::string& content_type() const { return fields_.content_type; }
    std::uint32_t content_length() const { return fields_.content_length; }
    const std::string& location() const { return fields_.location; }
    // The status of the last reply, 0 before one was read.
    int status() const { return status_; }
    // Body bytes still to come, or -1 when the body runs until the server closes.
    std::int64_t body_remaining() const { return body_remaining_; }

    // The largest reply head (status lines and header blocks, interim replies included).
    static constexpr std::size_t max_head_size = 1024 * 1024;
    // Interim 1xx replies skipped before the reply is refused.
    static constexpr int max_interim_replies = 8;

    // Asks every later connection for a receive buffer of this many bytes (0: the system's
    // default, which starts small and grows with the transfer). A fresh connection then takes
    // its data at full speed from the start, which counts when a transfer is made of many short
    // connections. Left at the default when the system would grant less than this.
    void set_receive_buffer_size(std::size_t bytes) { receive_buffer_ = bytes; }

    // Host names looked up by this stream and remembered for its later opens.
    static constexpr std::size_t max_remembered_hosts = 4;

private:
    struct open_op;
    using endpoints_type = boost::asio::ip::tcp::resolver::results_type;
    struct remembered_host
    {
        std::string host;
        std::string port;
        endpoints_type endpoints;
    };

    void start_connect(std::shared_ptr<open_op> op);
    void look_up(std::shared_ptr<open_op> op);
    void connect_next(std::shared_ptr<open_op> op);
    bool open_socket(const boost::asio::ip::tcp& protocol, boost::system::error_code& ec);
    void remember(const std::string& host, const std::string& port,
                  const endpoints_type& endpoints);
    void forget(const std::string& host, const std::string& port);
    void write_request(std::shared_ptr<open_op> op);
    void read_status(std::shared_ptr<open_op> op);
    void read_headers(std::shared_ptr<open_op> op);
    void finish_head(std::shared_ptr<open_op> op);
    // One more socket read into the reply buffer, bounded by max_head_size.
    void read_more(std::shared_ptr<open_op> op, int overflow_error,
                   std::function<void(std::shared_ptr<open_op>)> next);
    void complete(std::shared_ptr<open_op> op, const boost::system::error_code& ec);
    void reset_reply();

    boost::asio::io_context& io_;
    const option_set& options_;
    boost::asio::ip::tcp::resolver resolver_;
    boost::asio::ip::tcp::socket socket_;
    std::string request_;
    std::string reply_;             // received bytes not yet consumed
    std::size_t reply_scanned_ = 0; // how far the header search got without a match
    std::size_t head_bytes_ = 0;
    std::string headers_;
    header_fields fields_;
    int status_ = 0;
    std::int64_t body_remaining_ = -1;
    std::size_t receive_buffer_ = 0;
    bool receive_buffer_refused_ = false;
    std::uint64_t generation_ = 0;
    // Latest first. They outlive close(): a ranged transfer closes between its requests.
    std::vector<remembered_host> remembered_;
};

} // namespace detail
} // namespace urdl
