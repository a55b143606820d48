// Redirects, local files and scheme selection of read_stream.

#include "stream_test_util.hpp"
#include "support/fake_http_server.hpp"
#include "urdl/http.hpp"
#include "urdl/read_stream.hpp"

#include <boost/asio/error.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

using namespace testsupport;
using urdl_test::open_sync;
using urdl_test::read_all;
namespace asio = boost::asio;
using boost::system::error_code;

// io is declared before stream, so the stream is built on a live io_context and destroyed before
// it. Each test gets a fresh server, context and stream.
class ReadStream : public ::testing::Test
{
protected:
    fake_http_server server;
    asio::io_context io;
    urdl::read_stream stream{io};
};

// The redirect must repeat the method, the body and the extra header, so every recorded request is
// checked, not only the last one.
TEST_F(ReadStream, RedirectIsFollowedWithTheSameOptions)
{
    server.on("/from", {redirect(302, server.url("/to"))});
    server.on("/to", {ok("landed")});
    stream.set_option(urdl::http::request_method("POST"));
    stream.set_option(urdl::http::request_content("k=v"));
    stream.set_option(urdl::http::additional_headers({{"Cookie", "c=1"}}));
    ASSERT_FALSE(open_sync(io, stream, urdl::url(server.url("/from"))));
    EXPECT_EQ(read_all(io, stream).body, "landed");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, "/to");
    for (const auto& r : requests) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.body, "k=v");
        EXPECT_EQ(r.header("Cookie"), "c=1");
    }
}

// "b?x=1" replaces the last segment of /dir/a, giving /dir/b?x=1. "/top" then replaces the whole
// path. The three recorded requests prove that each hop was taken.
TEST_F(ReadStream, RelativeLocationIsResolved)
{
    server.on("/dir/a", {redirect(301, "b?x=1")});
    server.on("/dir/b", {redirect(302, "/top")});
    server.on("/top", {ok("top")});
    ASSERT_FALSE(open_sync(io, stream, urdl::url(server.url("/dir/a"))));
    EXPECT_EQ(read_all(io, stream).body, "top");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].target, "/dir/b?x=1");
}

// The server redirects /loop to itself forever. The stream stops after the first request plus
// max_redirects follow-ups and reports the last redirect's status as the error.
TEST_F(ReadStream, RedirectLoopEndsWithTheRedirectCode)
{
    server.on("/loop", {redirect(302, server.url("/loop"))});
    EXPECT_EQ(open_sync(io, stream, urdl::url(server.url("/loop"))),
              urdl::http::make_status_error(302));
    EXPECT_EQ(server.requests().size(),
              static_cast<std::size_t>(urdl::read_stream::max_redirects + 1));
}

// In each case the redirect must not be followed: a non-http scheme gives operation_not_supported,
// a malformed address gives invalid_argument, and 303 or 307 end with their own status as the
// error.
TEST_F(ReadStream, RedirectTargetsThatAreNotFollowed)
{
    struct
    {
        int status;
        const char* location;
        error_code expected;
    } cases[] = {
        {301, "file:///etc/passwd", make_error_code(boost::system::errc::operation_not_supported)},
        {302, "https://example.com/",
         make_error_code(boost::system::errc::operation_not_supported)},
        {302, "ftp://example.com/", make_error_code(boost::system::errc::operation_not_supported)},
        {302, "http://h:port/", make_error_code(boost::system::errc::invalid_argument)},
        {302, "http://h/a b", make_error_code(boost::system::errc::invalid_argument)},
        {303, "/elsewhere", urdl::http::make_status_error(303)},
        {307, "/elsewhere", urdl::http::make_status_error(307)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        // A separate server and stream per case keep the request counts apart, so exactly one
        // request shows that no second request was made.
        fake_http_server s;
        s.on("/r", {redirect(c.status, c.location)});
        asio::io_context ctx;
        urdl::read_stream rs(ctx);
        EXPECT_EQ(open_sync(ctx, rs, urdl::url(s.url("/r"))), c.expected);
        EXPECT_EQ(s.requests().size(), 1u);
    }
}

// The base carries user info, a port, a query and a fragment, to show which parts a Location
// keeps. The scheme is lowercased but the host keeps its case. Dot segments are removed, and
// surplus ".." stops at the root. A query-only Location keeps the path. A "//" Location takes only
// the base's scheme and drops the user info and port.
TEST(ReadStreamLocation, Resolution)
{
    const urdl::url base("http://u@h:81/a/b/c?q=1#f");
    struct
    {
        const char* location;
        const char* expected; // empty: fails
    } cases[] = {
        {"http://other/x", "http://other/x"},
        {"HTTP://Other/x", "http://Other/x"},
        {"/x?y", "http://u@h:81/x?y"},
        {"d", "http://u@h:81/a/b/d"},
        {"../d", "http://u@h:81/a/d"},
        {"./d/../e", "http://u@h:81/a/b/e"},
        {"../../../../d", "http://u@h:81/d"},
        {"?z=2", "http://u@h:81/a/b/c?z=2"},
        {"//cdn.example/v", "http://cdn.example/v"},
        {"mailto:x@y", ""},
        {"d e", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        error_code ec;
        const urdl::url u = urdl::read_stream::resolve_location(base, c.location, ec);
        // An empty expected text marks a case that must fail, so only the error is checked.
        if (c.expected[0] == '\0') {
            EXPECT_TRUE(ec);
            continue;
        }
        ASSERT_FALSE(ec) << ec.message();
        EXPECT_EQ(u.to_string(), c.expected);
    }
}

class ReadStreamFile : public ::testing::Test
{
protected:
    // mkstemp makes a unique name and an empty file. The descriptor is closed and the file
    // rewritten with the ten bytes "0123456789".
    void SetUp() override
    {
        char tmpl[] = "/tmp/urdl-file-XXXXXX";
        const int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        ::close(fd);
        path = tmpl;
        std::ofstream(path, std::ios::binary) << "0123456789";
    }
    void TearDown() override { std::remove(path.c_str()); }

    std::string path;
    asio::io_context io;
    urdl::read_stream stream{io};
};

// Reading through a 4-byte buffer gives 4, 4 and 2 bytes, then 0 bytes with eof. A file has no
// headers, and the expected content length is the fixed 0xFFFFFFFF.
TEST_F(ReadStreamFile, ReadsInBlocksThenEof)
{
    ASSERT_FALSE(open_sync(io, stream, urdl::url("file://" + path)));
    EXPECT_TRUE(stream.is_open());
    EXPECT_EQ(stream.content_length(), 0xFFFFFFFFu);
    EXPECT_EQ(stream.headers(), "");

    std::size_t sizes[4];
    error_code errors[4];
    char buffer[4];
    for (int i = 0; i < 4; ++i) {
        stream.async_read_some(asio::buffer(buffer), [&, i](const error_code& ec, std::size_t n) {
            errors[i] = ec;
            sizes[i] = n;
        });
        // run returns once the context has no work, so it must be restarted before the next read
        // can complete.
        io.restart();
        io.run();
    }
    EXPECT_EQ(sizes[0], 4u);
    EXPECT_EQ(sizes[1], 4u);
    EXPECT_EQ(sizes[2], 2u);
    EXPECT_EQ(sizes[3], 0u);
    EXPECT_FALSE(errors[0]);
    EXPECT_FALSE(errors[1]);
    EXPECT_FALSE(errors[2]);
    EXPECT_EQ(errors[3], asio::error::eof);

    error_code ec;
    EXPECT_FALSE(stream.close(ec));
    EXPECT_FALSE(stream.is_open());
}

// Each '-' in the file name (the template holds at least two) is sent as %2D. The open only
// succeeds if the path is decoded before the file is looked up.
TEST_F(ReadStreamFile, PercentEncodedPathIsDecoded)
{
    const std::string dir = path.substr(0, path.rfind('/'));
    const std::string name = path.substr(path.rfind('/') + 1);
    std::string encoded;
    for (char c : name)
        encoded += c == '-' ? std::string("%2D") : std::string(1, c);
    ASSERT_FALSE(open_sync(io, stream, urdl::url("file://" + dir + "/" + encoded)));
    EXPECT_EQ(read_all(io, stream, 3).body, "0123456789");
}

// After a failed open, a read reports eof with no bytes rather than some other error.
TEST_F(ReadStreamFile, MissingFileAndReadsAfterIt)
{
    EXPECT_EQ(open_sync(io, stream, urdl::url("file:///no/such/file")),
              make_error_code(boost::system::errc::no_such_file_or_directory));
    const auto r = read_all(io, stream);
    EXPECT_EQ(r.error, asio::error::eof);
    EXPECT_EQ(r.body, "");
}

// Before any open, and after an open with an unsupported scheme, a read fails with
// operation_not_supported, and the failed open leaves the stream closed.
TEST(ReadStreamScheme, UnsupportedSchemeAndNoProtocol)
{
    asio::io_context io;
    urdl::read_stream stream(io);
    // Nothing opened yet.
    auto r = read_all(io, stream);
    EXPECT_EQ(r.error, make_error_code(boost::system::errc::operation_not_supported));
    EXPECT_EQ(open_sync(io, stream, urdl::url("https://example.com/")),
              make_error_code(boost::system::errc::operation_not_supported));
    EXPECT_FALSE(stream.is_open());
    r = read_all(io, stream);
    EXPECT_EQ(r.error, make_error_code(boost::system::errc::operation_not_supported));
}

} // namespace
