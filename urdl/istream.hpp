/*
 * Wraps an istreambuf in a std::istream so that a URL body can be read with ordinary stream
 * extraction. Every open, close, option, header and time-out call forwards to that one buffer. The
 * buffer lives in the private base_from_member base, which is listed before std::istream, so it is
 * constructed before std::istream receives its address.
 */
#pragma once

#include "urdl/istreambuf.hpp"

#include <boost/utility/base_from_member.hpp>

#include <istream>

namespace urdl {

// A standard input stream that opens a URL and reads its body synchronously. A read that fails
// (time-out, short body, connection error) sets the bad flag; error() tells the cause.
class istream : private boost::base_from_member<istreambuf>, public std::istream
{
public:
    istream() : std::istream(&this->member) {}
    explicit istream(const url& u) : std::istream(&this->member) { open(u); }

    // Builds a one-option set and merges it into the buffer's options, so only the option of this
    // type is replaced and the other options already set stay.
    template <typename Option> void set_option(const Option& o)
    {
        option_set options;
        options.set_option(o);
        rdbuf()->set_options(options);
    }
    void set_options(const option_set& options) { rdbuf()->set_options(options); }
    option_set get_options() const { return rdbuf()->get_options(); }

    void open(const url& u)
    {
        // clear() drops the fail and eof flags left by an earlier body, so a reopened stream can
        // be read again.
        if (rdbuf()->open(u))
            clear();
        else
            setstate(std::ios_base::failbit);
    }
    void close()
    {
        if (!rdbuf()->close())
            setstate(std::ios_base::failbit);
    }
    bool is_open() const { return rdbuf()->is_open(); }

    istreambuf* rdbuf() const { return const_cast<istreambuf*>(&this->member); }

    const boost::system::error_code& error() const { return rdbuf()->error(); }
    std::string headers() const { return rdbuf()->headers(); }
    std::string content_type() const { return rdbuf()->content_type(); }
    std::uint32_t content_length() const { return rdbuf()->content_length(); }

    std::uint32_t open_timeout() const { return rdbuf()->open_timeout(); }
    void set_open_timeout(std::uint32_t ms) { rdbuf()->set_open_timeout(ms); }
    std::uint32_t read_timeout() const { return rdbuf()->read_timeout(); }
    void set_read_timeout(std::uint32_t ms) { rdbuf()->set_read_timeout(ms); }
};

} // namespace urdl
