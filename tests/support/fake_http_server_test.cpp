/*
 * Tests the fake HTTP server over real loopback TCP, using a small blocking client whose reads all
 * have deadlines, so a broken server fails a test instead of hanging it. Most tests register
 * scripts or handlers for a path, and sometimes for a host as well. They then send raw HTTP/1.0
 * requests and check both the bytes that come back and what the server recorded. parse splits an
 * answer into status, headers and body, and round_trip and get send one request and read until the
 * server closes. Later tests check trickled, gated, stalled and endless replies, and that stopping
 * or destroying the server ends connections within 500 ms.
 */
#include "support/fake_http_server.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <poll.h>

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;
using namespace testsupport;
using clock_type = std::chrono::steady_clock;

// Elapsed time since t, truncated to whole milliseconds; the timing tests compare it against lower
// and upper bounds.
std::chrono::milliseconds since(clock_type::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - t);
}

// A plain blocking client; every read has a deadline so a broken server fails the test
// instead of hanging it.
class client
{
public:
    // Connects synchronously in the constructor; the throwing asio overload is used, so a refused
    // connection raises boost::system::system_error and fails the test at that point.
    explicit client(std::uint16_t port, const std::string& host = "127.0.0.1") : sock_(ioc_)
    {
        sock_.connect(tcp::endpoint(asio::ip::make_address(host), port));
    }

    void write(const std::string& s) { asio::write(sock_, asio::buffer(s)); }

    // True when a byte or the end of the stream arrives within `limit`.
    bool readable_within(std::chrono::milliseconds limit)
    {
        // POLLIN also reports a FIN, because a read would then return end of stream at once; a
        // limit of 0 ms makes poll return without waiting.
        pollfd p{sock_.native_handle(), POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(limit.count())) > 0;
    }

    // Reads until the end of the stream, an error, `max` bytes or `limit` (timed_out).
    std::string read(std::size_t max, boost::system::error_code& ec,
                     std::chrono::milliseconds limit = 3000ms)
    {
        // One deadline covers the whole loop, so many small reads together still cannot run past
        // `limit`.
        const auto deadline = clock_type::now() + limit;
        std::string out;
        // A 64 KiB stack buffer; each read is also capped by the bytes still allowed, so `out`
        // never grows past `max`.
        char buf[65536];
        ec.clear();
        while (out.size() < max) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now());
            // Both a spent deadline and a poll that finds nothing report timed_out; a poll error
            // is treated the same way.
            if (left.count() <= 0 || !readable_within(left)) {
                ec = asio::error::timed_out;
                break;
            }
            // Reached only after poll said the socket is readable, so read_some does not block
            // here; at end of stream it returns 0 with ec set to eof.
            std::size_t n =
                sock_.read_some(asio::buffer(buf, std::min(sizeof buf, max - out.size())), ec);
            // Bytes are appended before the error check, so the data received before an error or
            // eof is kept in `out`.
            out.append(buf, n);
            if (ec)
                break;
        }
        return out;
    }

    // With the largest size_t as `max`, only eof, an error or the 3000 ms default limit end the
    // read.
    std::string read_to_end(boost::system::error_code& ec)
    {
        return read(std::numeric_limits<std::size_t>::max(), ec);
    }

    // Half-closes the connection: the server sees end of stream while this side can still read the
    // answer.
    void shutdown_send() { sock_.shutdown(tcp::socket::shutdown_send); }
    void close() { sock_.close(); }

private:
    // Declared before sock_ so it is constructed first, because sock_ is built from it; it is
    // destroyed after the socket.
    asio::io_context ioc_;
    tcp::socket sock_;
};

// Sends `request` and reads the whole answer; expects the server to end it with a FIN.
std::string round_trip(std::uint16_t port, const std::string& request)
{
    // A fresh connection per call, so every round trip is counted by the server as its own
    // connection.
    client c(port);
    c.write(request);
    boost::system::error_code ec;
    std::string answer = c.read_to_end(ec);
    // The answer is returned even when the expectation fails, so later checks still report what
    // arrived.
    EXPECT_EQ(ec, asio::error::eof) << ec.message();
    return answer;
}

std::string get(std::uint16_t port, const std::string& target, const std::string& host = "")
{
    // HTTP/1.0 with no Host header unless one is given; the final blank line is added by the
    // return below.
    std::string request = "GET " + target + " HTTP/1.0\r\n";
    if (!host.empty())
        request += "Host: " + host + "\r\n";
    return round_trip(port, request + "\r\n");
}

// A received answer split by parse: status stays 0 and headers and body stay empty when the head
// never ends.
struct response
{
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::string header(const std::string& name) const
    {
        for (const auto& h : headers) {
            if (h.first == name)
                return h.second;
        }
        return "<none>";
    }
};

response parse(const std::string& raw)
{
    response r;
    // Finds the blank line that ends the head; without one the answer is incomplete, and the
    // default-constructed response is returned.
    std::size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos)
        return r;
    // Reads the three characters after the first space, e.g. "200" from "HTTP/1.0 200 OK".
    r.status = std::atoi(raw.substr(raw.find(' ') + 1, 3).c_str());
    // Header lines start after the status line's CRLF.
    std::size_t pos = raw.find("\r\n") + 2;
    // The last header's CRLF ends at end + 2. For "HTTP/1.0 200 OK\r\nA: 1\r\n\r\nhi", end is 21,
    // pos starts at 17, the one line read is "A: 1", pos becomes 23 and the loop stops.
    while (pos < end + 2) {
        std::size_t eol = raw.find("\r\n", pos);
        std::string line = raw.substr(pos, eol - pos);
        std::size_t colon = line.find(": ");
        r.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        pos = eol + 2;
    }
    // The body is everything after the four bytes of the blank line, e.g. "hi" at index 25 in the
    // example above.
    r.body = raw.substr(end + 4);
    return r;
}

TEST(FakeHttpServer, ReplyHelpersAddNothingOnTheirOwn)
{
    // make_reply writes exactly the given status line, headers and body, with no Content-Length of
    // its own.
    EXPECT_EQ(make_reply(200, {{"X-A", "1"}}, "hi"), "HTTP/1.0 200 OK\r\nX-A: 1\r\n\r\nhi");
    EXPECT_EQ(make_reply(299, {}, "", "Odd"), "HTTP/1.0 299 Odd\r\n\r\n");
    // Even a Content-Length that disagrees with the body (100 against 5 bytes) is passed through
    // untouched.
    EXPECT_EQ(make_reply(200, {{"Content-Length", "100"}}, "short"),
              "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nshort");
    // make_ok, unlike make_reply, adds Content-Length and the given Content-Type.
    const response ok_reply = parse(make_ok("<p>", "text/plain"));
    EXPECT_EQ(ok_reply.status, 200);
    EXPECT_EQ(ok_reply.header("Content-Length"), "3");
    EXPECT_EQ(ok_reply.header("Content-Type"), "text/plain");
    EXPECT_EQ(ok_reply.body, "<p>");
}

TEST(FakeHttpServer, AnswersWithTheScriptAndRecordsTheExactRequest)
{
    fake_http_server server;
    server.on("/upload", script{ok("done")});
    // The body "a=1&b=2\r\nz" is 7 + 2 + 1 = 10 bytes, matching Content-Length, and contains a
    // CRLF that must not be mistaken for the end of the head.
    const std::string request = "POST /upload?id=7&x=y HTTP/1.0\r\n"
                                "Host: 127.0.0.1:1234\r\n"
                                "user-agent:  Agent/1.0 \r\n"
                                "Content-Type: application/x-www-form-urlencoded\r\n"
                                "Content-Length: 10\r\n"
                                "\r\n"
                                "a=1&b=2\r\nz";
    EXPECT_EQ(round_trip(server.port(), request), make_ok("done"));

    const auto recorded = server.requests();
    ASSERT_EQ(recorded.size(), 1u);
    const recorded_request& r = recorded[0];
    // raw holds the request byte for byte, while the fields below are parsed from it.
    EXPECT_EQ(r.raw, request);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/upload?id=7&x=y");
    EXPECT_EQ(r.path, "/upload");
    EXPECT_EQ(r.query, "id=7&x=y");
    EXPECT_EQ(r.version, "HTTP/1.0");
    EXPECT_EQ(r.body, "a=1&b=2\r\nz");
    ASSERT_EQ(r.headers.size(), 4u);
    EXPECT_EQ(r.headers[1].first, "user-agent");
    // Spaces around a header value are trimmed, while the name keeps the case it was sent in.
    EXPECT_EQ(r.headers[1].second, "Agent/1.0");
    // Lookup by name ignores case, and a missing header reads as an empty string.
    EXPECT_EQ(r.header("User-Agent"), "Agent/1.0");
    EXPECT_EQ(r.header("CONTENT-LENGTH"), "10");
    EXPECT_TRUE(r.has_header("content-type"));
    EXPECT_FALSE(r.has_header("Cookie"));
    EXPECT_EQ(r.header("Cookie"), "");
    // requests_for matches on the path alone, without the query.
    EXPECT_EQ(server.requests_for("/upload").size(), 1u);
    EXPECT_TRUE(server.requests_for("/other").empty());
}

TEST(FakeHttpServer, RecordsARequestThatArrivesInPieces)
{
    fake_http_server server;
    server.on("/big", script{ok("got it")});
    // 300 KiB of body, sent over several writes and therefore received in several reads.
    const std::string body(300 * 1024, 'b');
    const std::string head =
        "PUT /big HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    client c(server.port());
    // The first piece ends after "PUT /", in the middle of the request line; the sleeps let the
    // server handle each piece on its own.
    c.write(head.substr(0, 5));
    std::this_thread::sleep_for(20ms);
    c.write(head.substr(5) + body.substr(0, 1000));
    std::this_thread::sleep_for(20ms);
    // The server waits for all Content-Length bytes before it records the request.
    EXPECT_EQ(server.requests().size(), 0u); // not recorded before it is complete
    c.write(body.substr(1000));
    boost::system::error_code ec;
    EXPECT_EQ(c.read_to_end(ec), make_ok("got it"));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].raw, head + body);
    EXPECT_EQ(server.requests()[0].body.size(), body.size());
}

TEST(FakeHttpServer, RoutesByPathHostAndSequence)
{
    fake_http_server server;
    // A bare path route serves any host that has no route of its own for that path.
    server.on("/a", {ok("plain a")}); // the brace forms pick the right overload
    server.on_host("www.youtube.com", "/a", {ok("youtube a")});
    server.on_host("vimeo.com", "/only-vimeo",
                   {send("HTTP/1.0 200 OK\r\n"), send("Content-Length: 5\r\n\r\nvimeo")});
    // The scripts are served one per request in order, and the last one repeats once they are used
    // up (the fourth /seq gets "three").
    server.on("/seq", std::vector<script>{{ok("one")}, {ok("two")}, {ok("three")}});
    // A handler builds the script from the recorded request, here echoing its query.
    server.on("/echo", [](const recorded_request& r) { return script{ok("q=" + r.query)}; });

    struct row
    {
        std::string target;
        std::string host;
        int status;
        std::string body;
    };
    const row rows[] = {
        {"/a", "", 200, "plain a"},
        {"/a", "other.example", 200, "plain a"},
        {"/a", "www.youtube.com", 200, "youtube a"},
        {"/a", "WWW.YouTube.COM:80", 200, "youtube a"},
        {"/a?x=1", "www.youtube.com:8080", 200, "youtube a"},
        {"http://www.youtube.com/a?x=1", "www.youtube.com", 200, "youtube a"},
        {"/only-vimeo", "vimeo.com", 200, "vimeo"},
        {"/only-vimeo", "www.youtube.com", 404, "Not Found\n"},
        {"/only-vimeo", "", 404, "Not Found\n"},
        {"/missing", "", 404, "Not Found\n"},
        {"/a/", "", 404, "Not Found\n"},
        {"/seq", "", 200, "one"},
        {"/seq", "", 200, "two"},
        {"/seq", "", 200, "three"},
        {"/seq", "", 200, "three"},
        {"/echo?v=abc", "", 200, "q=v=abc"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.target + " host " + r.host);
        const response got = parse(get(server.port(), r.target, r.host));
        EXPECT_EQ(got.status, r.status);
        EXPECT_EQ(got.body, r.body);
        // Every answer, the 404 ones included, carries a Content-Length equal to its body size.
        EXPECT_EQ(got.header("Content-Length"), std::to_string(r.body.size()));
    }
    // Every request is recorded, the 404 ones included: 16 rows give 16 records.
    EXPECT_EQ(server.requests().size(), std::size(rows));
    EXPECT_EQ(server.requests_for("/seq").size(), 4u);
    // Six rows have the path /a, counting the one with a query and the absolute-form one.
    EXPECT_EQ(server.requests_for("/a").size(), 6u);
    EXPECT_EQ(server.requests().back().query, "v=abc");
}

TEST(FakeHttpServer, RejectsEmptyRoutes)
{
    fake_http_server server;
    // A route with no scripts, or with an empty handler, is refused with invalid_argument as soon
    // as it is registered.
    EXPECT_THROW(server.on("/x", std::vector<script>{}), std::invalid_argument);
    EXPECT_THROW(server.on("/x", std::function<script(const recorded_request&)>()),
                 std::invalid_argument);
}

TEST(FakeHttpServer, AnswersAMalformedRequestWith400)
{
    fake_http_server server;
    // A request line without method, target and version gets a 400 and is still recorded with its
    // raw bytes.
    const response got = parse(round_trip(server.port(), "NONSENSE\r\n\r\n"));
    EXPECT_EQ(got.status, 400);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].raw, "NONSENSE\r\n\r\n");
}

TEST(FakeHttpServer, RefusesAHeadOverItsLimitWithoutRecordingIt)
{
    fake_http_server server;
    server.on("/", script{ok("x")});
    client c(server.port());
    // More than a megabyte of header with no end of head; the answer is a 431 followed by a FIN,
    // and nothing is recorded.
    c.write("GET / HTTP/1.0\r\nX-Big: " + std::string(1100 * 1024, 'h'));
    boost::system::error_code ec;
    EXPECT_EQ(parse(c.read_to_end(ec)).status, 431);
    EXPECT_EQ(ec, asio::error::eof);
    EXPECT_TRUE(server.requests().empty());
}

TEST(FakeHttpServer, HandlerThatThrowsGives500)
{
    fake_http_server server;
    // An exception from a handler becomes a 500 answer, and the request is still recorded.
    server.on("/boom", [](const recorded_request&) -> script { throw std::runtime_error("boom"); });
    EXPECT_EQ(parse(get(server.port(), "/boom")).status, 500);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(FakeHttpServer, RedirectCarriesLocationAndAnEmptyBody)
{
    fake_http_server server;
    server.on("/r", script{redirect(302, "http://www.youtube.com/watch?v=1")});
    // redirect sends the Location header and a Content-Length of 0, and nothing else.
    EXPECT_EQ(get(server.port(), "/r"), "HTTP/1.0 302 Found\r\n"
                                        "Location: http://www.youtube.com/watch?v=1\r\n"
                                        "Content-Length: 0\r\n\r\n");
}

TEST(FakeHttpServer, TrickleSendsBlocksApart)
{
    fake_http_server server;
    // Eight bytes in blocks of two, one block every 40 ms.
    server.on("/t", script{trickle("abcdefgh", 2, 40ms)});
    client c(server.port());
    c.write("GET /t HTTP/1.0\r\n\r\n");
    boost::system::error_code ec;
    // Reading exactly two bytes returns as soon as the first block is in, without waiting for
    // more.
    EXPECT_EQ(c.read(2, ec), "ab");
    const auto first = clock_type::now();
    EXPECT_EQ(c.read_to_end(ec), "cdefgh");
    EXPECT_EQ(ec, asio::error::eof);
    // Three more blocks 40 ms apart take about 120 ms; the 110 ms bound leaves slack for when
    // `first` was taken.
    EXPECT_GE(since(first), 110ms); // three more blocks, 40 ms apart
}

TEST(FakeHttpServer, RepeatSendsItsBytesOverAndOver)
{
    fake_http_server server;
    // Scripts send raw bytes with no HTTP head of their own; repeat with a count of 0 sends
    // nothing.
    server.on("/r", script{send("head:"), repeat("ab", 3), repeat("x", 0), send(":tail")});
    // head: plus "ab" three times plus :tail gives "head:ababab:tail".
    EXPECT_EQ(get(server.port(), "/r"), "head:ababab:tail");
}

TEST(FakeHttpServer, GateHoldsTheScriptUntilReleased)
{
    fake_http_server server;
    auto g = std::make_shared<gate>();
    server.on("/g", script{send("block1"), wait_for(g), send("block2")});
    client c(server.port());
    c.write("GET /g HTTP/1.0\r\n\r\n");
    boost::system::error_code ec;
    EXPECT_EQ(c.read(6, ec), "block1");
    // wait_reached turns true once the script has stopped at the gate; the gate stays closed until
    // release is called.
    EXPECT_TRUE(g->wait_reached(1000ms));
    EXPECT_FALSE(g->released());
    // Nothing may arrive while the gate is closed, not even a FIN.
    EXPECT_FALSE(c.readable_within(150ms));
    g->release();
    EXPECT_TRUE(g->released());
    EXPECT_EQ(c.read_to_end(ec), "block2");
    EXPECT_EQ(ec, asio::error::eof);
}

TEST(FakeHttpServer, StallNeverAnswers)
{
    auto server = std::make_unique<fake_http_server>();
    server->on("/s", script{stall()});
    client c(server->port());
    c.write("GET /s HTTP/1.0\r\n\r\n");
    // Waiting for the recorded request first ensures the silence checked next comes from the stall
    // and not from a request still in transit.
    ASSERT_TRUE(server->wait_for_requests(1, 1000ms));
    EXPECT_FALSE(c.readable_within(200ms));
    const auto t = clock_type::now();
    // Destroying the server must end a stalled connection quickly and close it with a plain FIN
    // and no bytes.
    server.reset();
    EXPECT_LT(since(t), 500ms);
    boost::system::error_code ec;
    EXPECT_EQ(c.read_to_end(ec), "");
    EXPECT_EQ(ec, asio::error::eof);
}

TEST(FakeHttpServer, HoldOpenKeepsTheSocketUntilTheClientCloses)
{
    fake_http_server server;
    server.on("/h", script{ok("body"), hold_open()});
    client c(server.port());
    c.write("GET /h HTTP/1.0\r\n\r\n");
    const std::string expected = make_ok("body");
    boost::system::error_code ec;
    // Reading exactly the expected size ends without needing a FIN, which hold_open does not send.
    EXPECT_EQ(c.read(expected.size(), ec), expected);
    EXPECT_FALSE(c.readable_within(200ms)); // no FIN after the body
    EXPECT_EQ(server.open_connections(), 1u);
    // Only after the client's FIN does the server close its side, so the client then sees eof with
    // no further bytes.
    c.shutdown_send();
    EXPECT_EQ(c.read_to_end(ec), "");
    EXPECT_EQ(ec, asio::error::eof);
    EXPECT_TRUE(server.wait_for_idle(1000ms));
}

TEST(FakeHttpServer, EarlyCloseSendsLessThanContentLength)
{
    fake_http_server server;
    // The header promises 100 bytes while 10 are sent, and the connection is then closed normally.
    server.on("/e", script{send(make_reply(200, {{"Content-Length", "100"}}, "only ten b"))});
    client c(server.port());
    c.write("GET /e HTTP/1.0\r\n\r\n");
    boost::system::error_code ec;
    const response got = parse(c.read_to_end(ec));
    EXPECT_EQ(ec, asio::error::eof);
    EXPECT_EQ(got.header("Content-Length"), "100");
    EXPECT_EQ(got.body, "only ten b");
}

TEST(FakeHttpServer, ResetAbortsTheConnection)
{
    fake_http_server server;
    server.on("/r", script{reset()});
    client c(server.port());
    c.write("GET /r HTTP/1.0\r\n\r\n");
    boost::system::error_code ec;
    EXPECT_EQ(c.read_to_end(ec), "");
    // reset aborts the connection, so the client sees connection_reset instead of eof.
    EXPECT_EQ(ec, asio::error::connection_reset) << ec.message();
}

struct endless_case
{
    // The case name used by PrintTo and by the instantiation's name generator.
    const char* name;
    step what;
    // The bytes the endless reply must start with.
    std::string prefix;
};

void PrintTo(const endless_case& c, std::ostream* os)
{
    *os << c.name;
}

class FakeHttpServerEndless : public ::testing::TestWithParam<endless_case>
{
};

TEST_P(FakeHttpServerEndless, ClientCanHangUpAndServerStaysHealthy)
{
    auto server = std::make_unique<fake_http_server>();
    server->on("/endless", script{GetParam().what});
    server->on("/fine", script{ok("fine")});
    {
        client c(server->port());
        c.write("GET /endless HTTP/1.0\r\n\r\n");
        boost::system::error_code ec;
        // Exactly 1 MiB is read: no error means the server was still sending when the limit was
        // reached.
        const std::string got = c.read(1024 * 1024, ec);
        EXPECT_FALSE(ec) << ec.message();
        EXPECT_EQ(got.size(), 1024u * 1024u);
        EXPECT_EQ(got.compare(0, GetParam().prefix.size(), GetParam().prefix), 0);
    } // the client hangs up with unread data
    // After the client leaves unread data behind, the server still answers new connections,
    // becomes idle and is destroyed within 500 ms.
    EXPECT_EQ(get(server->port(), "/fine"), make_ok("fine"));
    EXPECT_TRUE(server->wait_for_idle(1000ms));
    const auto t = clock_type::now();
    server.reset();
    EXPECT_LT(since(t), 500ms);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FakeHttpServerEndless,
    ::testing::Values(endless_case{"headers", endless_headers(),
                                   "HTTP/1.0 200 OK\r\nX-Filler: ffff"},
                      endless_case{"continue", endless_continue(),
                                   "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FakeHttpServer, ServeRangedFollowsTheRangeHeader)
{
    struct row
    {
        range_mode mode;
        const char* range; // nullptr: no Range header
        int status;
        const char* content_range;
        const char* body;
    };
    // The resource is "0123456789", 10 bytes long, so valid byte positions are 0 to 9.
    const row rows[] = {
        {range_mode::honour, "bytes=0-3", 206, "bytes 0-3/10", "0123"},
        {range_mode::honour, "bytes=4-", 206, "bytes 4-9/10", "456789"},
        {range_mode::honour, "bytes=5-100", 206, "bytes 5-9/10", "56789"},
        {range_mode::honour, "bytes=9-9", 206, "bytes 9-9/10", "9"},
        {range_mode::honour, "bytes=-3", 206, "bytes 7-9/10", "789"},
        {range_mode::honour, "bytes=10-", 416, "bytes */10", ""},
        {range_mode::honour, "bytes=100-", 416, "bytes */10", ""},
        {range_mode::honour, "bytes=5-2", 200, "<none>", "0123456789"},
        {range_mode::honour, nullptr, 200, "<none>", "0123456789"},
        {range_mode::ignore, "bytes=0-3", 200, "<none>", "0123456789"},
        {range_mode::ignore, nullptr, 200, "<none>", "0123456789"},
        {range_mode::always_416, "bytes=0-3", 416, "bytes */10", ""},
        {range_mode::always_416, nullptr, 416, "bytes */10", ""},
    };
    // Each row gets its own server, so no row depends on an earlier one.
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.range ? r.range : "no Range") + " mode " +
                     std::to_string(static_cast<int>(r.mode)));
        fake_http_server server;
        server.on("/v.mp4", script{serve_ranged("0123456789", r.mode)});
        std::string request = "GET /v.mp4 HTTP/1.0\r\n";
        if (r.range)
            request += std::string("Range: ") + r.range + "\r\n";
        const response got = parse(round_trip(server.port(), request + "\r\n"));
        EXPECT_EQ(got.status, r.status);
        EXPECT_EQ(got.header("Content-Range"), r.content_range);
        EXPECT_EQ(got.body, r.body);
        // Content-Length matches the body in every mode, 0 for a 416.
        EXPECT_EQ(got.header("Content-Length"), std::to_string(std::string(r.body).size()));
        if (r.status != 416) {
            EXPECT_EQ(got.header("Content-Type"), "video/mp4");
        }
    }
}

TEST(FakeHttpServer, CountsEveryConnectionAndSurvivesSilentClients)
{
    fake_http_server server;
    server.on("/", script{ok("x")});
    {
        // Destroyed at once: it connects and hangs up without sending a byte, yet still counts as
        // a connection.
        client gone(server.port()); // connects, sends nothing, hangs up
    }
    client silent(server.port()); // connects and sends nothing
    EXPECT_EQ(get(server.port(), "/"), make_ok("x"));
    // The listen queue is accepted in order, so both earlier clients are counted by now.
    EXPECT_EQ(server.connection_count(), 3u);
    // Only the get sent a request, so only one is recorded.
    EXPECT_EQ(server.requests().size(), 1u);
    silent.close();
    // After the silent client closes, no connection is left open, so the server goes idle.
    EXPECT_TRUE(server.wait_for_idle(1000ms));
    EXPECT_EQ(get(server.port(), "/"), make_ok("x"));
    // The fourth connection comes from this get.
    EXPECT_EQ(server.connection_count(), 4u);
}

// However a connection is busy, stopping the server ends it at once.
TEST(FakeHttpServer, StopsPromptlyWhateverTheConnectionsAreDoing)
{
    struct row
    {
        const char* name;
        script s;
        bool send_request;
    };
    // Shared by the gate row's script, and checked after the loop to show that stopping does not
    // release a gate.
    auto g = std::make_shared<gate>();
    const row rows[] = {
        {"silent client", {ok("x")}, false},
        {"stall", {stall()}, true},
        {"hold_open", {ok("x"), hold_open()}, true},
        {"gate", {send("a"), wait_for(g), send("b")}, true},
        {"sleep", {send("a"), pause_for(10000ms), send("b")}, true},
        {"trickle", {trickle(std::string(1000, 't'), 1, 50ms)}, true},
        // A client that reads nothing: the server waits for room in the socket.
        {"repeat", {repeat(std::string(65536, 'r'), 1000000)}, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        auto server = std::make_unique<fake_http_server>();
        server->on("/", r.s);
        client c(server->port());
        if (r.send_request) {
            c.write("GET / HTTP/1.0\r\n\r\n");
            // Rows that send a request wait until it is recorded, so the script has already
            // started when stop is called.
            ASSERT_TRUE(server->wait_for_requests(1, 1000ms));
        }
        std::this_thread::sleep_for(30ms); // let the script reach its waiting point
        const auto t = clock_type::now();
        // stop must end a connection within 500 ms, whatever its script is doing.
        server->stop();
        EXPECT_LT(since(t), 500ms);
        server->stop(); // a second stop is harmless
        server.reset();
        boost::system::error_code ec;
        c.read_to_end(ec);
        // The client may see a clean close or an abort, depending on what the server was doing
        // when it stopped.
        EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();
    }
    // The gate row reached its gate, and the stop did not open it.
    EXPECT_TRUE(g->reached());
    EXPECT_FALSE(g->released());
}

TEST(FakeHttpServer, IsolatedRunnerFlagFollowsTheEnvironment)
{
    const char* old = std::getenv("BRINDLE_ISOLATED");
    // The variable's current value is saved so it can be restored afterwards, keeping later tests
    // unaffected.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::unsetenv("BRINDLE_ISOLATED");
    // Unset and "0" both mean not isolated; only "1" turns the flag on in these checks.
    EXPECT_FALSE(in_isolated_runner());
    ::setenv("BRINDLE_ISOLATED", "0", 1);
    EXPECT_FALSE(in_isolated_runner());
    ::setenv("BRINDLE_ISOLATED", "1", 1);
    EXPECT_TRUE(in_isolated_runner());
    if (saved)
        ::setenv("BRINDLE_ISOLATED", saved->c_str(), 1);
    else
        ::unsetenv("BRINDLE_ISOLATED");
}

// Runs only inside tests/support/isolated-run (CTest sends every "RealHost" suite there):
// there the sites' names resolve to 127.0.0.1 and the fake server can take port 80.
TEST(HarnessRealHost, SiteNamesReachTheFakeServerOnPort80)
{
    // Fails at once outside the isolated runner, where port 80 and the names below would not point
    // at this server.
    ASSERT_TRUE(in_isolated_runner()) << "this suite must run through tests/support/isolated-run";
    fake_http_server server(80);
    EXPECT_EQ(server.port(), 80);
    server.on_host("www.youtube.com", "/watch", script{ok("isolated youtube")});
    server.on_host("feed.larkspire.net", "/feed.xml", script{ok("<feed/>", "text/xml")});

    struct row
    {
        const char* host;
        const char* target;
        std::string answer;
    };
    const row rows[] = {
        {"www.youtube.com", "/watch?v=abc", make_ok("isolated youtube")},
        {"feed.larkspire.net", "/feed.xml", make_ok("<feed/>", "text/xml")},
    };
    for (const auto& [host, target, expected] : rows) {
        SCOPED_TRACE(host);
        asio::io_context ioc;
        tcp::resolver resolver(ioc);
        const auto endpoints = resolver.resolve(host, "80");
        ASSERT_FALSE(endpoints.empty());
        for (const auto& e : endpoints)
            EXPECT_EQ(e.endpoint().address().to_string(), "127.0.0.1");
        tcp::socket sock(ioc);
        asio::connect(sock, endpoints);
        const std::string request =
            std::string("GET ") + target + " HTTP/1.0\r\nHost: " + host + "\r\n\r\n";
        asio::write(sock, asio::buffer(request));
        std::string answer;
        boost::system::error_code ec;
        char buf[4096];
        // At most 100 reads of 4096 bytes; the loop stops at the first error, which is expected to
        // be eof.
        for (int i = 0; i < 100 && !ec; ++i) {
            std::size_t n = sock.read_some(asio::buffer(buf), ec);
            answer.append(buf, n);
        }
        EXPECT_EQ(ec, asio::error::eof);
        EXPECT_EQ(answer, expected);
    }
    ASSERT_EQ(server.requests().size(), 2u);
    // The Host header is recorded exactly as it was sent, and the query is split off the target.
    EXPECT_EQ(server.requests()[0].header("Host"), "www.youtube.com");
    EXPECT_EQ(server.requests()[0].query, "v=abc");
}

} // namespace
