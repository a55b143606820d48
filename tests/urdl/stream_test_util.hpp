/*
 * Each helper starts one asynchronous operation on a read_stream, runs the io_context for at most
 * ten seconds, and reports timed_out if the handler never ran. open_sync returns the open's error
 * code. read_all issues reads into a fixed block, appends each read's bytes, and stops at the
 * first read that ends with an error.
 */
#pragma once

// Drives an asynchronous read_stream to completion on the test thread.

#include "urdl/read_stream.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/system/error_code.hpp>

#include <chrono>
#include <string>

namespace urdl_test {

struct read_result
{
    boost::system::error_code error; // the error that ended the body (eof when clean)
    std::string body;
};

inline boost::system::error_code open_sync(boost::asio::io_context& io, urdl::read_stream& s,
                                           const urdl::url& u)
{
    boost::system::error_code result = boost::asio::error::would_block;
    bool done = false;
    s.async_open(u, [&](const boost::system::error_code& ec) {
        result = ec;
        done = true;
    });
    // A context stopped by an earlier run would not run handlers until it is restarted.
    io.restart();
    // Bounded: a broken stream must fail the test, not hang it.
    io.run_for(std::chrono::seconds(10));
    if (!done)
        return boost::asio::error::timed_out;
    return result;
}

// The loop is bounded by max_reads. A stream that never ends yields message_size instead of
// looping forever.
inline read_result read_all(boost::asio::io_context& io, urdl::read_stream& s,
                            std::size_t block = 4096, std::size_t max_reads = 100000)
{
    read_result r;
    std::string buffer(block, '\0');
    for (std::size_t i = 0; i < max_reads; ++i) {
        boost::system::error_code ec = boost::asio::error::would_block;
        std::size_t n = 0;
        bool done = false;
        s.async_read_some(boost::asio::buffer(&buffer[0], buffer.size()),
                          [&](const boost::system::error_code& e, std::size_t count) {
                              ec = e;
                              n = count;
                              done = true;
                          });
        io.restart();
        io.run_for(std::chrono::seconds(10));
        if (!done) {
            r.error = boost::asio::error::timed_out;
            return r;
        }
        // Bytes are appended before the error check, so data delivered together with the final
        // error is kept.
        r.body.append(buffer, 0, n);
        if (ec) {
            r.error = ec;
            return r;
        }
    }
    r.error = boost::asio::error::message_size;
    return r;
}

} // namespace urdl_test
