#pragma once

#include "urdl/detail/http_read_stream.hpp"
#include "urdl/option_set.hpp"
#include "urdl/url.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

namespace urdl {

// Reads the bytes behind a "file" or "http" address on a caller's io_context, following HTTP
// redirects (301 and 302, to http addresses only, at most max_redirects of them).
class read_stream
{
public:
    using open_handler = std::function<void(const boost::system::error_code&)>;
    using read_handler = std::function<void(const boost::system::error_code&, std::size_t)>;

    static constexpr int max_redirects = 10;

    explicit read_stream(boost::asio::io_context& io);

    read_stream(const read_stream&) = delete;
    read_stream& operator=(const read_stream&) = delete;

    template <typename Option> void set_option(const Option& o) { options_.set_option(o); }
    void set_options(const option_set& options) { options_.set_options(options); }
    option_set get_options() const { return options_; }

    // The receive buffer every later HTTP connection asks for (0: the system's default); see
    // detail::http_read_stream::set_receive_buffer_size.
    void set_receive_buffer_size(std::size_t bytes) { http_.set_receive_buffer_size(bytes); }

    // The handler is called exactly once, always through the io_context.
    void async_open(const url& u, open_handler handler);
    void async_read_some(boost::asio::mutable_buffer buffer, read_handler handler);
    boost::system::error_code close(boost::system::error_code& ec);
    bool is_open() const;

    std::string headers() const;
    std::string content_type() const;
    // The reply's Content-Length, or all bits set unless the protocol is http.
    std::uint32_t content_length() const;
    // The http reply's status (0 unless http).
    int status() const;

    // Resolves a "Location" value against the address it was received for: absolute addresses
    // are taken as they are, others (path-absolute, relative, "//host", "?query") are resolved.
    // Fails with invalid_argument when the result is not a URL.
    static url resolve_location(const url& base, const std::string& location,
                                boost::system::error_code& ec);

private:
    enum protocol_t
    {
        protocol_none = 0,
        protocol_file = 1,
        protocol_http = 2
    };

    void open_http(const url& u, int redirects, std::shared_ptr<open_handler> handler);

    boost::asio::io_context& io_;
    option_set options_;
    std::ifstream file_;
    detail::http_read_stream http_;
    protocol_t protocol_ = protocol_none;
};

} // namespace urdl
