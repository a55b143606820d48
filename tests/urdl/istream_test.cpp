// The blocking stream: time-outs, refills, status codes.

#include "support/fake_http_server.hpp"
#include "urdl/http.hpp"
#include "urdl/istream.hpp"

#include <boost/asio/error.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

namespace {

using namespace testsupport;
using namespace std::chrono_literals;
using boost::system::error_code;

// Byte by byte: istream::read drops the bytes of a block that a failing refill interrupts.
std::string slurp(urdl::istream& is)
{
    std::string out;
    char c;
    while (is.get(c))
        out += c;
    return out;
}

TEST(Istream, DefaultsAndSetters)
{
    urdl::istream is;
    // Both timeouts start at 300000, the same value as istreambuf::default_timeout that the last
    // test restores.
    EXPECT_EQ(is.open_timeout(), 300000u);
    EXPECT_EQ(is.read_timeout(), 300000u);
    is.set_open_timeout(10);
    is.set_read_timeout(20);
    EXPECT_EQ(is.open_timeout(), 10u);
    EXPECT_EQ(is.read_timeout(), 20u);
    EXPECT_FALSE(is.is_open());
    EXPECT_FALSE(is.error());
}

TEST(Istream, ReadsAPage)
{
    fake_http_server server;
    std::string page(5000, 'x');
    server.on("/page", {ok(page)});
    urdl::istream is;
    is.set_option(urdl::http::user_agent("agent"));
    is.open(urdl::url(server.url("/page")));
    ASSERT_TRUE(is) << is.error().message();
    EXPECT_EQ(is.content_length(), 5000u);
    EXPECT_EQ(is.content_type(), "text/html");
    EXPECT_EQ(slurp(is), page);
    EXPECT_TRUE(is.eof());
    EXPECT_FALSE(is.bad());
    EXPECT_FALSE(is.error());
    EXPECT_EQ(server.requests().at(0).header("User-Agent"), "agent");
}

TEST(Istream, ServerThatNeverAnswersTimesOutTheOpen)
{
    fake_http_server server;
    // stall never answers, so the open must end at the 200 timeout with timed_out and nothing left
    // open.
    server.on("/", {stall()});
    urdl::istream is;
    is.set_open_timeout(200);
    is.open(urdl::url(server.url("/")));
    EXPECT_TRUE(is.fail());
    EXPECT_EQ(is.error(), make_error_code(boost::system::errc::timed_out));
    EXPECT_FALSE(is.is_open());
}

TEST(Istream, StallInTheBodyTimesOutTheRead)
{
    fake_http_server server;
    // The gate holds back the other 97 promised bytes; it is released at the end so the server's
    // script can finish.
    auto g = std::make_shared<gate>();
    server.on("/", {send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nabc"), wait_for(g)});
    urdl::istream is;
    is.set_read_timeout(200);
    is.open(urdl::url(server.url("/")));
    ASSERT_TRUE(is) << is.error().message();
    const std::string got = slurp(is);
    // A read timeout sets badbit, after the three bytes that did arrive.
    EXPECT_TRUE(is.bad());
    EXPECT_EQ(is.error(), make_error_code(boost::system::errc::timed_out));
    EXPECT_EQ(got, "abc");
    g->release();
}

TEST(Istream, IncompleteBodySetsBadAndTellsWhy)
{
    fake_http_server server;
    server.on("/", {send("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc")});
    urdl::istream is;
    is.open(urdl::url(server.url("/")));
    ASSERT_TRUE(is);
    std::stringstream ss;
    // Copying rdbuf() into another stream runs until the buffer fails.
    ss << is.rdbuf();
    EXPECT_EQ(ss.str(), "abc");
    // The copy swallowed the exception; the stream buffer's error still tells.
    EXPECT_EQ(is.error(), urdl::http::incomplete_body);
}

TEST(Istream, KeepAliveServerDoesNotHoldTheRead)
{
    fake_http_server server;
    server.on("/", {ok("page body"), hold_open()});
    urdl::istream is;
    is.set_option(urdl::http::connection_type("Keep-Alive"));
    // A read that waited for the server to close would hit this time-out and set bad.
    is.set_read_timeout(5000);
    is.open(urdl::url(server.url("/")));
    ASSERT_TRUE(is);
    EXPECT_EQ(slurp(is), "page body");
    EXPECT_FALSE(is.bad());
    EXPECT_FALSE(is.error());
}

TEST(Istream, SecondOpenWhileOpenIsRefused)
{
    fake_http_server server;
    server.on("/", {reply(404, {{"Content-Length", "0"}}), hold_open()});
    urdl::istreambuf buf;
    // A 404 makes open return nullptr yet leaves the buffer open.
    EXPECT_EQ(buf.open(urdl::url(server.url("/"))), nullptr);
    const error_code before = buf.error();
    EXPECT_EQ(before, urdl::http::make_status_error(404));
    EXPECT_TRUE(buf.is_open());
    // The second open is refused without changing error() and without a second connection.
    EXPECT_EQ(buf.open(urdl::url(server.url("/"))), nullptr);
    EXPECT_EQ(buf.error(), before);
    EXPECT_EQ(server.connection_count(), 1u);
    EXPECT_EQ(buf.close(), &buf);
    EXPECT_FALSE(buf.is_open());
    // close on a buffer that is already closed returns nullptr.
    EXPECT_EQ(buf.close(), nullptr);
}

TEST(Istream, RedirectThenOkWithinOneOpen)
{
    fake_http_server server;
    server.on("/old", {redirect(302, server.url("/new"))});
    server.on("/new", {ok("new page")});
    urdl::istream is;
    is.set_open_timeout(5000);
    // The 302 is followed within this one open, so the stream starts on the new page.
    is.open(urdl::url(server.url("/old")));
    ASSERT_TRUE(is) << is.error().message();
    EXPECT_EQ(slurp(is), "new page");
}

TEST(Istream, NotFoundFailsTheOpenButStaysOpen)
{
    fake_http_server server;
    server.on("/gone", {reply(404, {{"Content-Length", "4"}}, "nope")});
    urdl::istream is;
    is.open(urdl::url(server.url("/gone")));
    EXPECT_TRUE(is.fail());
    EXPECT_EQ(is.error(), urdl::http::make_status_error(404));
    // The 404 code also equals the generic no_such_file_or_directory condition.
    EXPECT_TRUE(is.error() == boost::system::errc::no_such_file_or_directory);
    EXPECT_TRUE(is.is_open());
}

TEST(Istream, FailuresThatOpenNothingKeepTheirOwnCode)
{
    struct
    {
        const char* address;
        error_code expected;
    } cases[] = {
        {"file:///no/such/file", make_error_code(boost::system::errc::no_such_file_or_directory)},
        {"https://example.com/", make_error_code(boost::system::errc::operation_not_supported)},
    };
    // When nothing opens, error() holds that scheme's own code: a missing file, or an https URL
    // that is not supported.
    for (const auto& c : cases) {
        urdl::istream is;
        is.open(urdl::url(c.address));
        EXPECT_TRUE(is.fail()) << c.address;
        EXPECT_EQ(is.error(), c.expected) << c.address;
    }
}

TEST(Istream, BodyEndingAtARefillBoundary)
{
    // 504 bytes fill exactly one refill; the next one reports the end with the error cleared.
    for (bool with_length : {true, false}) {
        SCOPED_TRACE(with_length);
        fake_http_server server;
        const std::string body(504, 'b');
        // With a length the body ends at Content-Length; without one it ends when the server
        // closes.
        if (with_length)
            server.on("/", {ok(body)});
        else
            server.on("/", {send(make_reply(200, {}) + body)});
        urdl::istreambuf buf;
        ASSERT_EQ(buf.open(urdl::url(server.url("/"))), &buf);
        std::string got;
        for (int c = buf.sbumpc(); c != std::char_traits<char>::eof(); c = buf.sbumpc())
            got += static_cast<char>(c);
        EXPECT_EQ(got, body);
        // Reaching the end at a refill boundary leaves error() clear.
        EXPECT_FALSE(buf.error());
    }
}

TEST(Istream, InitialTimeoutsSeam)
{
    // The seam affects only istreams built while it is set; it is restored right after is is
    // built, and fresh shows the default again.
    urdl::detail::set_initial_timeouts_for_testing(123, 456);
    urdl::istream is;
    urdl::detail::set_initial_timeouts_for_testing(urdl::istreambuf::default_timeout,
                                                   urdl::istreambuf::default_timeout);
    EXPECT_EQ(is.open_timeout(), 123u);
    EXPECT_EQ(is.read_timeout(), 456u);
    urdl::istream fresh;
    EXPECT_EQ(fresh.open_timeout(), 300000u);
}

} // namespace
