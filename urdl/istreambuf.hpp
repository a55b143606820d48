#pragma once

#include "urdl/option_set.hpp"
#include "urdl/url.hpp"

#include <boost/system/error_code.hpp>

#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>

namespace urdl {

// A blocking stream buffer over read_stream with an open and a read time-out. Each instance owns
// a private io_context that runs on the calling thread only during an open or a refill.
class istreambuf : public std::streambuf
{
public:
    istreambuf();
    ~istreambuf() override;

    istreambuf(const istreambuf&) = delete;
    istreambuf& operator=(const istreambuf&) = delete;

    // This buffer on success, else null; error() tells why. A reply other than 200 fails the
    // open with its HTTP code while the connection stays open.
    istreambuf* open(const url& u);
    istreambuf* close();
    bool is_open() const;

    void set_options(const option_set& options);
    option_set get_options() const;

    std::string headers() const;
    std::string content_type() const;
    std::uint32_t content_length() const;

    std::uint32_t open_timeout() const;
    void set_open_timeout(std::uint32_t milliseconds);
    std::uint32_t read_timeout() const;
    void set_read_timeout(std::uint32_t milliseconds);

    // The result of the last open, close or refill.
    virtual const boost::system::error_code& error() const;

    static constexpr std::uint32_t default_timeout = 300000;

protected:
    int_type underflow() override;

private:
    void init_buffers();
    struct body;
    std::unique_ptr<body> body_;
};

namespace detail {
// Test seam: the time-outs new stream buffers start with. Only tests call this; the product
// default is istreambuf::default_timeout.
void set_initial_timeouts_for_testing(std::uint32_t open_ms, std::uint32_t read_ms);
} // namespace detail

} // namespace urdl
