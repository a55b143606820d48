// Page requests over real sockets against the scripted server.

#include "downloader/page_fetch.hpp"

#include "support/fake_http_server.hpp"

#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>
#include <urdl/istreambuf.hpp>

#include <chrono>

namespace {

using namespace testsupport;
using namespace larkspire::downloader;
using namespace std::chrono_literals;

// Page requests use the stream's default time-outs; tests shorten them so a stall costs
// moments, not minutes.
class PageFetch : public ::testing::Test
{
protected:
    void SetUp() override { urdl::detail::set_initial_timeouts_for_testing(3000, 300); }
    // Puts both time-outs back to the stream's default, so tests outside this fixture are not cut
    // short.
    void TearDown() override
    {
        urdl::detail::set_initial_timeouts_for_testing(urdl::istreambuf::default_timeout,
                                                       urdl::istreambuf::default_timeout);
    }
    fake_http_server server;
};

TEST_F(PageFetch, GetSendsTheBrowserHeadersAndReturnsThePage)
{
    server.on("/watch", {ok("<html>page</html>")});
    std::string headers, body;
    // Passes a cookie and a connection text. Both show up as header lines in the raw request
    // checked below.
    ASSERT_TRUE(download_page(server.url("/watch?v=1"), headers, body, "a=1; b=2", "Keep-Alive"));
    EXPECT_EQ(body, "<html>page</html>");
    EXPECT_NE(headers.find("Content-Length: 17\r\n"), std::string::npos);

    const auto r = server.requests().at(0);
    // The whole request text: HTTP/1.0, the Host with the server's port, a fixed Accept line and
    // browser User-Agent, the cookie followed by two spaces, then the connection text.
    EXPECT_EQ(r.raw, "GET /watch?v=1 HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                         "\r\nAccept: */*\r\n"
                         "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0)\r\n"
                         "Cookie: a=1; b=2  \r\nConnection: Keep-Alive\r\n\r\n");
}

TEST_F(PageFetch, CookieAndRefererLinesAppearOnlyWhenGiven)
{
    // A HEAD target whose reply declares 99 bytes but sends none.
    server.on("/h", {reply(200, {{"Content-Type", "video/mp4"}, {"Content-Length", "99"}})});
    const struct
    {
        std::string cookie, referer;
        bool has_cookie, has_referer;
    } cases[] = {
        {"", "", false, false},
        {"", "http://ref/", false, true},
        {"c=1", "", true, false},
        {"c=1", "http://ref/", true, true},
    };
    for (const auto& c : cases) {
        std::string headers;
        // An empty cookie or referer text omits that header line. Each case is checked on the
        // latest request.
        ASSERT_TRUE(download_page_header_ref(server.url("/h"), headers, c.cookie, c.referer, ""));
        const auto r = server.requests().back();
        EXPECT_EQ(r.method, "HEAD");
        EXPECT_EQ(r.has_header("Cookie"), c.has_cookie);
        EXPECT_EQ(r.has_header("Referer"), c.has_referer);
        EXPECT_FALSE(r.has_header("Connection")); // an empty connection text omits the line
        if (c.has_referer) {
            EXPECT_EQ(r.header("Referer"), c.referer);
        }
        EXPECT_NE(headers.find("Content-Type: video/mp4"), std::string::npos);
    }
    std::string headers;
    // The variant without a referer argument never sends Referer, but it still passes the
    // connection text.
    ASSERT_TRUE(download_page_header(server.url("/h"), headers, "x=y", "keep-alive"));
    EXPECT_FALSE(server.requests().back().has_header("Referer"));
    EXPECT_EQ(server.requests().back().header("Connection"), "keep-alive");
}

TEST_F(PageFetch, HeadOnAKeepAliveServerReturnsAtOnce)
{
    // The reply announces a length but sends no body; the connection stays open.
    server.on("/v",
              {send("HTTP/1.0 200 OK\r\nContent-Type: video/flv\r\nContent-Length: 5000\r\n\r\n"),
               hold_open()});
    std::string headers;
    // The HEAD returns on the header alone. It does not wait for the 5000 announced bytes on the
    // open connection.
    ASSERT_TRUE(download_page_header(server.url("/v"), headers, "", "Keep-Alive"));
    EXPECT_NE(headers.find("video/flv"), std::string::npos);
}

TEST_F(PageFetch, KeepAliveServerEndsThePageAtItsLength)
{
    server.on("/k", {ok("whole page"), hold_open()});
    std::string headers, body;
    // The connection stays open, so reading must stop at Content-Length rather than at close.
    ASSERT_TRUE(download_page(server.url("/k"), headers, body, "", "Keep-Alive"));
    EXPECT_EQ(body, "whole page");
}

TEST_F(PageFetch, RedirectGivesTheFinalReplysHeaders)
{
    server.on("/old", {redirect(302, server.url("/new"))});
    server.on("/new", {reply(200, {{"X-Final", "yes"}, {"Content-Length", "3"}}, "new")});
    std::string headers, body;
    ASSERT_TRUE(download_page(server.url("/old"), headers, body, "", ""));
    // The headers come from the reply to /new, not from the 302.
    EXPECT_NE(headers.find("X-Final: yes"), std::string::npos);
    EXPECT_EQ(body, "new");
}

TEST_F(PageFetch, FailuresLeaveTheOutputsUntouched)
{
    auto g = std::make_shared<gate>();
    server.on("/404", {reply(404, {{"Content-Length", "4"}}, "nope")});
    // Closes after 7 of the 100 announced bytes.
    server.on("/short", {send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\npartial")});
    server.on("/stall",
              {send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\npartial"), wait_for(g)});
    const struct
    {
        std::string address;
        std::string message; // in the diagnostic line
    } cases[] = {
        {server.url("/404"),
         "[larkspire::downloader::download_page] unable to open URL: Not found"},
        {server.url("/short"), "Incomplete body"},
        {server.url("/stall"), "timed out"},
        {"file:///etc/hostname", "[larkspire::downloader::download_page] unable to open URL: "},
        {"https://www.example.com/", "unable to open URL: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // The preset outputs show that a failed fetch writes neither of them.
        std::string headers = "kept", body = "kept";
        testing::internal::CaptureStderr();
        EXPECT_FALSE(download_page(c.address, headers, body, "", ""));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(headers, "kept");
        EXPECT_EQ(body, "kept");
    }
    // Opens the gate last so the stalled handler can finish.
    g->release();
}

TEST_F(PageFetch, MalformedAddressThrows)
{
    std::string headers, body;
    // A malformed address throws boost::system::system_error instead of returning false.
    EXPECT_THROW(download_page("not a url", headers, body, "", ""), boost::system::system_error);
    EXPECT_THROW(download_page_header("http://h:x/", headers, "", ""), boost::system::system_error);
}

TEST_F(PageFetch, InjectedRefererIsRefusedBeforeConnecting)
{
    std::string headers;
    testing::internal::CaptureStderr();
    // A CR LF inside the referer would add a header line of its own, so the call returns false.
    EXPECT_FALSE(
        download_page_header_ref(server.url("/"), headers, "", "http://x/\r\nX-Injected: 1", ""));
    testing::internal::GetCapturedStderr();
    // The call was refused before any connection reached the server.
    EXPECT_EQ(server.connection_count(), 0u);
}

TEST_F(PageFetch, ByteLimitedGet)
{
    std::string big(100000, 'v');
    server.on("/big", {ok(big, "video/x-flv"), hold_open()});
    server.on("/small", {ok(std::string(100, 's'), "video/x-flv")});
    server.on("/short",
              {send("HTTP/1.0 200 OK\r\nContent-Length: 500\r\n\r\n" + std::string(10, 'x'))});

    std::string headers, body;
    // Stops after 8000 of 100000 bytes on an open connection and still returns true.
    ASSERT_TRUE(download_bytes(server.url("/big"), headers, body, "", "", 8000));
    EXPECT_EQ(body.size(), 8000u);
    ASSERT_TRUE(download_bytes(server.url("/small"), headers, body, "", "", 8000));
    EXPECT_EQ(body, std::string(100, 's'));
    // A limit of 0 succeeds with an empty body.
    ASSERT_TRUE(download_bytes(server.url("/big"), headers, body, "", "", 0));
    EXPECT_EQ(body, "");

    // A body cut short before the limit is a failure, like a page.
    std::string kept = "kept";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(download_bytes(server.url("/short"), headers, kept, "", "", 8000));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(kept, "kept");
}

TEST(PageFetchRealHost, FetchesASitePageByItsName)
{
    // Needs the isolated runner, because it binds port 80 and the site's real name must resolve to
    // the fake server.
    ASSERT_TRUE(in_isolated_runner()) << "run through tests/support/isolated-run";
    urdl::detail::set_initial_timeouts_for_testing(5000, 5000);
    fake_http_server server(80);
    server.on_host("www.dailymotion.com", "/video/x1", {ok("<title>clip</title>"), hold_open()});
    std::string headers, body;
    EXPECT_TRUE(
        download_page("http://www.dailymotion.com/video/x1", headers, body, "", "Keep-Alive"));
    EXPECT_EQ(body, "<title>clip</title>");
    // Port 80 is the default, so Host carries the bare name.
    EXPECT_EQ(server.requests().at(0).header("Host"), "www.dailymotion.com");
}

} // namespace
