// The HTTP stream against the scripted server over real sockets.

#include "stream_test_util.hpp"
#include "support/fake_http_server.hpp"
#include "urdl/http.hpp"
#include "urdl/read_stream.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace testsupport;
using urdl_test::open_sync;
using urdl_test::read_all;
namespace asio = boost::asio;
using boost::system::error_code;
using namespace std::chrono_literals;

// Each test gets its own scripted server, an io_context and a read_stream bound to that context;
// table tests build a fresh server, context and stream for each row, so rows never share a
// connection.
class HttpStream : public ::testing::Test
{
protected:
    fake_http_server server;
    asio::io_context io;
    urdl::read_stream stream{io};
};

TEST_F(HttpStream, SendsTheExactRequestAndReadsTheBody)
{
    server.on("/p", {ok("hello world", "text/plain")});
    stream.set_option(urdl::http::user_agent("UA"));
    // open_sync yields the open's error_code, and false means the request went out and a success
    // status came back.
    ASSERT_FALSE(open_sync(io, stream, urdl::url(server.url("/p?x=1"))));
    EXPECT_EQ(stream.content_type(), "text/plain");
    EXPECT_EQ(stream.content_length(), 11u);
    // headers() holds the raw header block, so a line can be searched with its CRLF.
    EXPECT_NE(stream.headers().find("Content-Length: 11\r\n"), std::string::npos);
    const auto r = read_all(io, stream);
    // After exactly the 11 Content-Length bytes the stream reports eof.
    EXPECT_EQ(r.error, asio::error::eof);
    EXPECT_EQ(r.body, "hello world");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The Host line carries the server's port as written in the URL, and the query stays in the
    // request line.
    EXPECT_EQ(requests[0].raw,
              "GET /p?x=1 HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                  "\r\nAccept: */*\r\nUser-Agent: UA\r\nConnection: close\r\n\r\n");
}

// Replies that open, with what the body then reads as.
TEST_F(HttpStream, ReplyShapesThatOpen)
{
    struct
    {
        const char* name;
        std::string reply;
        const char* body;
    } cases[] = {
        {"empty header block; body has a blank line", "HTTP/1.0 200 OK\r\n\r\nbody\r\n\r\nmore",
         "body\r\n\r\nmore"},
        {"interim 100 without headers",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 200 OK\r\n"
         "Content-Length: 2\r\n\r\nhi",
         "hi"},
        {"interim 100 with headers",
         "HTTP/1.1 100 Continue\r\nX-A: 1\r\n\r\nHTTP/1.1 100 Continue\r\n\r\n"
         "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\nok",
         "ok"},
        {"no reason phrase", "HTTP/1.0 200 \r\nContent-Length: 1\r\n\r\nx", "x"},
        {"bytes past Content-Length are not body",
         "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\n"
         "abcdef",
         "abc"},
        {"zero length", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", ""},
        {"equal duplicate lengths",
         "HTTP/1.0 200 OK\r\nContent-Length: 6\r\nContent-Length: 6\r\n\r\nabcdefgh", "abcdef"},
        {"list of equal lengths", "HTTP/1.0 200 OK\r\nContent-Length: 6, 6\r\n\r\nabcdefgh",
         "abcdef"},
        {"tabs in a folded header",
         "HTTP/1.1 200 OK\tfine\r\nTabs: tab-instead/\t\r\n\tonly\r\nContent-Length: 6\r\n\r\n"
         "abcdef",
         "abcdef"},
    };
    // The rows show that 100 replies, with or without headers, are skipped until the final status,
    // that a blank line after the head belongs to the body, and that Content-Length cuts the body
    // even when the server sends more, e.g. 3 of "abcdef".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_http_server s;
        s.on("/", {send(c.reply)});
        asio::io_context ctx;
        urdl::read_stream rs(ctx);
        ASSERT_FALSE(open_sync(ctx, rs, urdl::url(s.url("/"))));
        const auto r = read_all(ctx, rs, 3);
        EXPECT_EQ(r.error, asio::error::eof);
        EXPECT_EQ(r.body, c.body);
    }
}

// Replies that fail the open, with the error.
TEST_F(HttpStream, ReplyShapesThatFail)
{
    struct
    {
        const char* name;
        script steps;
        error_code expected;
    } cases[] = {
        {"closed before the header block ends",
         {send("HTTP/1.0 200 OK\r\nX: y\r\n")},
         asio::error::eof},
        {"closed before any byte", {close()}, asio::error::eof},
        {"no space after the status",
         {send("HTTP/1.0 200\r\n\r\n")},
         urdl::http::malformed_status_line},
        {"not HTTP", {send("SSH-2.0-OpenSSH\r\n\r\n")}, urdl::http::malformed_status_line},
        {"bad header line",
         {send("HTTP/1.0 200 OK\r\nBad Header: x\r\n\r\n")},
         urdl::http::malformed_response_headers},
        {"conflicting lengths",
         {send("HTTP/1.0 200 OK\r\nContent-Length: 44\r\nContent-Length: 6\r\n\r\nabcdef")},
         urdl::http::malformed_response_headers},
        {"negative length",
         {send("HTTP/1.0 200 OK\r\nContent-Length: -6\r\n\r\nabcdef")},
         urdl::http::malformed_response_headers},
        {"length that is not a number",
         {send("HTTP/1.0 200 OK\r\nContent-Length: crap\r\n\r\nabcdef")},
         urdl::http::malformed_response_headers},
        {"conflicting lengths on an error status",
         {send("HTTP/1.0 404 Not Found\r\nContent-Length: 6, 7\r\n\r\nabcdef")},
         urdl::http::malformed_response_headers},
        {"endless headers", {endless_headers()}, urdl::http::malformed_response_headers},
        {"endless interim replies", {endless_continue()}, urdl::http::malformed_response_headers},
        {"endless status line",
         {send(std::string(2 * 1024 * 1024, 'H'))},
         urdl::http::malformed_status_line},
    };
    // An end of data before the head is complete gives eof. A bad status line or bad or
    // conflicting headers give the HTTP parse errors, even with a 404 status. An endless head,
    // endless 100 replies or a 2 MiB status line without CRLF is cut off as malformed instead of
    // being read forever.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_http_server s;
        s.on("/", c.steps);
        asio::io_context ctx;
        urdl::read_stream rs(ctx);
        EXPECT_EQ(open_sync(ctx, rs, urdl::url(s.url("/"))), c.expected);
    }
}

TEST_F(HttpStream, ErrorStatusKeepsTheBodyReadable)
{
    server.on("/missing", {reply(404, {{"Content-Length", "9"}}, "not here!")});
    // A 404 fails the open with the status error but leaves the stream open, so the error page can
    // still be read.
    EXPECT_EQ(open_sync(io, stream, urdl::url(server.url("/missing"))),
              urdl::http::make_status_error(404));
    EXPECT_TRUE(stream.is_open());
    const auto r = read_all(io, stream);
    EXPECT_EQ(r.body, "not here!");
    EXPECT_EQ(r.error, asio::error::eof);
}

TEST_F(HttpStream, KeepAliveServerEndsAtContentLength)
{
    // The server keeps the connection after the body; the body must still end.
    server.on("/k", {ok("0123456789"), hold_open()});
    // Keep-Alive means the server never closes, so only the 10-byte Content-Length can end the
    // body.
    stream.set_option(urdl::http::connection_type("Keep-Alive"));
    ASSERT_FALSE(open_sync(io, stream, urdl::url(server.url("/k"))));
    const auto r = read_all(io, stream);
    EXPECT_EQ(r.error, asio::error::eof);
    EXPECT_EQ(r.body, "0123456789");
}

TEST_F(HttpStream, HeadAndEmptyStatusesHaveNoBody)
{
    // hold_open on every path means none of these bodies can end by close; they must end at once
    // because of the method or the status.
    server.on("/h", {send("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n"), hold_open()});
    server.on("/nc", {send("HTTP/1.0 204 No Content\r\n\r\n"), hold_open()});
    server.on("/nm",
              {send("HTTP/1.0 304 Not Modified\r\nContent-Length: 50\r\n\r\n"), hold_open()});

    stream.set_option(urdl::http::request_method("HEAD"));
    ASSERT_FALSE(open_sync(io, stream, urdl::url(server.url("/h"))));
    // A HEAD reply still reports the advertised 1000 bytes, while the body reads as empty.
    EXPECT_EQ(stream.content_length(), 1000u);
    auto r = read_all(io, stream);
    EXPECT_EQ(r.error, asio::error::eof);
    EXPECT_EQ(r.body, "");

    for (const char* path : {"/nc", "/nm"}) {
        asio::io_context ctx;
        urdl::read_stream rs(ctx);
        const error_code ec = open_sync(ctx, rs, urdl::url(server.url(path)));
        // 204 and 304 fail the open with an HTTP-category code; the 304's Content-Length of 50 is
        // not read as body either.
        EXPECT_EQ(ec.category(), urdl::http::error_category()) << path;
        r = read_all(ctx, rs);
        EXPECT_EQ(r.error, asio::error::eof) << path;
        EXPECT_EQ(r.body, "") << path;
    }
}

TEST_F(HttpStream, EarlyCloseIsAnIncompleteBody)
{
    // The server closes after 10 of the 100 promised bytes, so read_all gets the 10 and then
    // incomplete_body, not eof.
    server.on("/short", {send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n0123456789")});
    ASSERT_FALSE(open_sync(io, stream, urdl::url(server.url("/short"))));
    const auto r = read_all(io, stream);
    EXPECT_EQ(r.error, urdl::http::incomplete_body);
    EXPECT_EQ(r.body, "0123456789");
}

TEST_F(HttpStream, ResetMidBodyIsAnError)
{
    // With no Content-Length the body runs until close, so the reset after the pause is reported
    // as connection_reset, not as an end of body.
    server.on("/rst", {send("HTTP/1.0 200 OK\r\n\r\nabc"), pause_for(50ms), reset()});
    ASSERT_FALSE(open_sync(io, stream, urdl::url(server.url("/rst"))));
    const auto r = read_all(io, stream);
    EXPECT_EQ(r.error, asio::error::connection_reset);
}

TEST_F(HttpStream, LargeTrickledBodyArrivesWhole)
{
    std::string body;
    for (int i = 0; i < 200000; ++i)
        body += static_cast<char>('a' + i % 26);
    // The body arrives trickled rather than in one send; comparing it whole catches lost, doubled
    // or reordered pieces.
    server.on("/big", {send(make_reply(200, {{"Content-Length", std::to_string(body.size())}})),
                       trickle(body, 16384, 1ms)});
    ASSERT_FALSE(open_sync(io, stream, urdl::url(server.url("/big"))));
    const auto r = read_all(io, stream, 65536);
    EXPECT_EQ(r.error, asio::error::eof);
    EXPECT_EQ(r.body, body);
}

TEST_F(HttpStream, ControlBytesAreRefusedBeforeConnecting)
{
    // The CRLF in this value must fail the open with invalid_argument before any connection is
    // made, as connection_count of 0 shows.
    stream.set_option(urdl::http::additional_headers({{"Referer", "http://x/\r\nX-Evil: 1"}}));
    EXPECT_EQ(open_sync(io, stream, urdl::url(server.url("/"))),
              make_error_code(boost::system::errc::invalid_argument));
    EXPECT_FALSE(stream.is_open());
    EXPECT_EQ(server.connection_count(), 0u);
}

TEST_F(HttpStream, ConnectionRefused)
{
    // Binding to port 0 picks a free port, and the acceptor closes at the end of the block, so a
    // connect to that port is refused.
    std::uint16_t port;
    {
        asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        port = a.local_endpoint().port();
    }
    EXPECT_EQ(open_sync(io, stream, urdl::url("http://127.0.0.1:" + std::to_string(port) + "/")),
              asio::error::connection_refused);
}

TEST_F(HttpStream, OpenWhileOpenIsRefusedAndCloseAllowsReopen)
{
    server.on("/a", {ok("first"), hold_open()});
    server.on("/b", {ok("second")});
    ASSERT_FALSE(open_sync(io, stream, urdl::url(server.url("/a"))));

    // inline_call is true only while async_open is running, so the handler's check shows that the
    // completion was posted, not called in place.
    bool inline_call = true;
    bool called = false;
    error_code ec;
    stream.async_open(urdl::url(server.url("/b")), [&](const error_code& e) {
        EXPECT_FALSE(inline_call) << "the handler ran inside async_open";
        called = true;
        ec = e;
    });
    inline_call = false;
    // restart lets io run again after its earlier run returned, and run_for bounds the wait to 5
    // seconds.
    io.restart();
    io.run_for(std::chrono::seconds(5));
    ASSERT_TRUE(called);
    // The stream is still open on /a, so the second open fails with already_open.
    EXPECT_EQ(ec, asio::error::already_open);

    error_code close_ec;
    // close clears the headers and the length, after which the same stream opens /b.
    EXPECT_FALSE(stream.close(close_ec));
    EXPECT_FALSE(stream.is_open());
    EXPECT_EQ(stream.headers(), "");
    EXPECT_EQ(stream.content_length(), 0u);
    ASSERT_FALSE(open_sync(io, stream, urdl::url(server.url("/b"))));
    EXPECT_EQ(read_all(io, stream).body, "second");
}

} // namespace
