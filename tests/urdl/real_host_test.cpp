// Tests that use the sites' real host names on port 80. They run only inside the isolated
// runner, whose private network namespace maps those names to 127.0.0.1.

#include "support/fake_http_server.hpp"
#include "urdl/http.hpp"
#include "urdl/istream.hpp"

#include <boost/asio/error.hpp>
#include <gtest/gtest.h>

namespace {

using namespace testsupport;

TEST(UrdlRealHost, OpensASiteAddressOnPort80)
{
    ASSERT_TRUE(in_isolated_runner()) << "run through tests/support/isolated-run";
    fake_http_server server(80);
    server.on_host("www.youtube.com", "/watch", {ok("<html>watch page</html>")});
    urdl::istream is;
    is.set_open_timeout(5000);
    is.set_read_timeout(5000);
    is.open(urdl::url("http://www.youtube.com/watch?v=abc123"));
    ASSERT_TRUE(is) << is.error().message();
    std::string body((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
    EXPECT_EQ(body, "<html>watch page</html>");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The default port is never written into the Host line.
    EXPECT_EQ(requests[0].header("Host"), "www.youtube.com");
    EXPECT_EQ(requests[0].target, "/watch?v=abc123");
}

TEST(UrdlRealHost, UnknownHostFails)
{
    ASSERT_TRUE(in_isolated_runner());
    urdl::istream is;
    is.set_open_timeout(5000);
    is.open(urdl::url("http://no-such-host.invalid/"));
    EXPECT_TRUE(is.fail());
    const auto ec = is.error();
    EXPECT_TRUE(ec == boost::asio::error::host_not_found ||
                ec == boost::asio::error::host_not_found_try_again)
        << ec.message();
}

} // namespace
