// Host lookups of the transfers: a ranged transfer looks a name up once and uses the address for
// every range, a numeric host is never looked up, and requests, Range values, connections and
// states stay what they were. Names ending in ".test" are answered by the getaddrinfo below,
// which counts every lookup; everything else goes to the system's own.

#include "transfer_test_support.hpp"

#include "downloader/http_downloader_multi.hpp"
#include "downloader/http_downloader_simple.hpp"
#include "support/fake_http_server.hpp"
#include "support/test_names.hpp"
#include "urdl/read_stream.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>

#include <map>

using namespace testsupport;
using namespace transfertest;
using larkspire::downloader::create_http_downloader_multi;
using larkspire::downloader::create_http_downloader_simple;

namespace {

// What each ".test" name stands for: a port on 127.0.0.1 (0: the port asked for), or no
// address at all.
struct fake_name
{
    bool exists = true;
    std::uint16_t port = 0;
};

// Guards names and lookups. The getaddrinfo below reaches them from the resolver's thread while
// the test thread sets and reads them.
std::mutex names_mutex;
std::map<std::string, fake_name> names;
std::map<std::string, int> lookups;

// Replaces any earlier entry, so a test can move a name to another port, or make it vanish,
// between opens.
void set_name(const std::string& name, fake_name n)
{
    std::lock_guard<std::mutex> lock(names_mutex);
    names[name] = n;
}

// operator[] inserts a zero count for a name never looked up, so the answer is 0 rather than a
// missing entry.
int lookups_of(const std::string& name)
{
    std::lock_guard<std::mutex> lock(names_mutex);
    return lookups[name];
}

// The fixture calls this before and after each test, so names and counts in these globals never
// carry over between tests.
void reset_names()
{
    std::lock_guard<std::mutex> lock(names_mutex);
    names.clear();
    lookups.clear();
}

// At least one character must precede the suffix, so ".test" alone goes to the real resolver.
// Example: "cdn.test" has size 8, so characters 3 to 7 are compared with ".test".
bool is_test_name(const std::string& s)
{
    return s.size() > 5 && s.compare(s.size() - 5, 5, ".test") == 0;
}

} // namespace

// Every lookup of the process passes here (the resolver calls it on its own thread).
extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** res)
{
    using real_t = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    // Resolved once, on the first call, as the next definition after this one (the C library's).
    // The static initialiser runs only once even with concurrent callers.
    static const real_t real = reinterpret_cast<real_t>(dlsym(RTLD_NEXT, "getaddrinfo"));
    const std::string name = node ? node : "";
    fake_name n;
    {
        std::lock_guard<std::mutex> lock(names_mutex);
        // The count is taken before the name is routed, so numeric hosts are counted too. The
        // numeric case expects 0, which means the transfer never called getaddrinfo with
        // 127.0.0.1.
        ++lookups[name];
        if (!is_test_name(name))
            return real(node, service, hints, res);
        // A .test name never passed to set_name counts as nonexistent. nowhere.test relies on
        // this.
        const auto it = names.find(name);
        if (it != names.end())
            n = it->second;
        else
            n.exists = false;
    }
    // Returns EAI_NONAME without touching res. The read stream surfaces this as host_not_found.
    if (!n.exists)
        return EAI_NONAME;
    // The real resolver builds the list for the loopback address with the caller's service and
    // hints, so the result is freed like any other getaddrinfo result.
    const int r = real("127.0.0.1", service, hints, res);
    // Only IPv4 entries are rewritten, and port 0 leaves the service's port alone. Example:
    // moving.test is asked for on port 1 but set to the server's port, so every entry gets the
    // server's port.
    if (r == 0 && n.port != 0) {
        for (addrinfo* a = *res; a; a = a->ai_next)
            if (a->ai_family == AF_INET)
                reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_port = htons(n.port);
    }
    return r;
}

namespace {

// Keeps the order in which the server saw the requests, so the expected vectors list ranges in
// arrival order.
std::vector<std::string> ranges_asked(const std::vector<recorded_request>& requests)
{
    std::vector<std::string> out;
    for (const auto& r : requests)
        out.push_back(r.header("Range"));
    return out;
}

// The host part is the given name but the port is the fake server's. The Host header and the
// lookup see the name, while the connection reaches the server.
std::string on_host(const std::string& host, const fake_http_server& server,
                    const std::string& path)
{
    return "http://" + host + ":" + std::to_string(server.port()) + path;
}

class TransferLookup : public ::testing::Test
{
protected:
    // Clears the fake names on both construction and destruction of every test.
    TransferLookup() { reset_names(); }
    ~TransferLookup() override { reset_names(); }

    fake_http_server server;
    temp_dir dir;
    // Must stay below dir, since members are initialised in declaration order.
    std::string out = dir.file("out.mp4");
    recorder rec;
};

// The ranges of a 250-byte file at chunk 99, whatever the host is called.
struct host_case
{
    const char* name;
    const char* host;
    int lookups; // of that host over the whole transfer
};

class RangedTransferHosts : public TransferLookup, public ::testing::WithParamInterface<host_case>
{
};

// A 250-byte body at chunk 99 gives ranges 0-99, 100-199 and 200-299, the last answered with bytes
// 200-249. The expected list also has a fourth request starting at 250, the first byte not yet
// received.
TEST_P(RangedTransferHosts, SameRangesConnectionsAndStatesWithOneLookupAtMost)
{
    const host_case& c = GetParam();
    // Registered for both parameters. The numeric case never asks for it.
    set_name("video.test", {});
    const std::string body = random_body(250);
    server.on("/v", {serve_ranged(body)});
    auto t = create_http_downloader_multi(on_host(c.host, server, "/v"), "", out, rec.state(),
                                          rec.progress(), 99);
    ASSERT_TRUE(rec.wait_end());
    t.reset();
    EXPECT_EQ(ranges_asked(server.requests()),
              std::vector<std::string>(
                  {"bytes=0-99", "bytes=100-199", "bytes=200-299", "bytes=250-349"}));
    for (const auto& r : server.requests())
        EXPECT_EQ(r.header("Host"), std::string(c.host) + ":" + std::to_string(server.port()));
    EXPECT_EQ(server.connection_count(), 4u); // one connection per range
    // Three 2s for four requests, then 4.
    EXPECT_EQ(rec.states(), std::vector<int>({2, 2, 2, 4}));
    EXPECT_EQ(read_file(out), body);
    // A name gives exactly one lookup for four connections. The numeric host gives none.
    EXPECT_EQ(lookups_of(c.host), c.lookups);
    rec.expect_contract(true);
}

INSTANTIATE_TEST_SUITE_P(Hosts, RangedTransferHosts,
                         ::testing::Values(host_case{"Name", "video.test", 1},
                                           host_case{"Numeric", "127.0.0.1", 0}),
                         testsupport::by_name());

TEST_F(TransferLookup, RedirectToAnotherHostLooksThatHostUpToo)
{
    set_name("video.test", {});
    set_name("cdn.test", {});
    const std::string body = random_body(300);
    server.on("/old", {redirect(302, on_host("cdn.test", server, "/new"))});
    server.on("/new", {serve_ranged(body)});
    auto t = create_http_downloader_multi(on_host("video.test", server, "/old"), "", out,
                                          rec.state(), rec.progress(), 149);
    ASSERT_TRUE(rec.wait_end());
    t.reset();
    EXPECT_EQ(read_file(out), body);
    // Each range request starts from the original address and is redirected again: three ranges,
    // three requests for /old. Even so, each host is looked up only once, as the last two checks
    // require.
    EXPECT_EQ(server.requests_for("/old").size(), 3u);
    EXPECT_EQ(ranges_asked(server.requests_for("/new")),
              std::vector<std::string>({"bytes=0-149", "bytes=150-299", "bytes=300-449"}));
    for (const auto& r : server.requests_for("/new"))
        EXPECT_EQ(r.header("Host"), "cdn.test:" + std::to_string(server.port()));
    EXPECT_EQ(rec.states(), std::vector<int>({2, 2, 4}));
    EXPECT_EQ(lookups_of("video.test"), 1);
    EXPECT_EQ(lookups_of("cdn.test"), 1);
}

// nowhere.test is never passed to set_name, so every lookup fails. Both variants end with the lone
// 8 and never connect.
TEST_F(TransferLookup, NameThatDoesNotResolveFailsBothVariants)
{
    server.on("/v", {serve_ranged("abc")});
    auto ranged = create_http_downloader_multi(on_host("nowhere.test", server, "/v"), "", out,
                                               rec.state(), rec.progress(), 99);
    ASSERT_TRUE(rec.wait_end());
    ranged.reset();
    EXPECT_EQ(rec.states(), std::vector<int>({8}));

    recorder whole_rec;
    auto whole = create_http_downloader_simple(on_host("nowhere.test", server, "/v"), "",
                                               dir.file("whole.mp4"), whole_rec.state(),
                                               whole_rec.progress());
    ASSERT_TRUE(whole_rec.wait_end());
    whole.reset();
    EXPECT_EQ(whole_rec.states(), std::vector<int>({8}));
    EXPECT_EQ(server.connection_count(), 0u);
    EXPECT_FALSE(file_exists(out));
    EXPECT_EQ(lookups_of("nowhere.test"), 2); // a failed lookup is never remembered
}

// The read stream on its own: opens one after another on one stream.
class StreamLookup : public TransferLookup
{
protected:
    // result starts as would_block, so a handler that does not run within patience is not mistaken
    // for success. restart is needed because an earlier run_for leaves the context stopped.
    boost::system::error_code open(urdl::read_stream& s, const std::string& address)
    {
        boost::system::error_code result = boost::asio::error::would_block;
        s.async_open(urdl::url::from_string(address),
                     [&](const boost::system::error_code& ec) { result = ec; });
        io.restart();
        io.run_for(patience);
        return result;
    }

    boost::asio::io_context io;
};

// The URL's port 1 is never used, because the getaddrinfo above puts the configured port into
// every IPv4 result.
TEST_F(StreamLookup, RememberedAddressThatStopsAnsweringIsLookedUpAgain)
{
    fake_http_server moved;
    server.on("/a", {ok("first")});
    moved.on("/a", {ok("second")});
    set_name("moving.test", {true, server.port()});
    urdl::read_stream s(io);
    const std::string address = "http://moving.test:1/a";
    // The first open looks the name up and connects to server.
    ASSERT_FALSE(open(s, address));
    boost::system::error_code ignored;
    s.close(ignored);

    // The host now lives elsewhere and its old address refuses connections.
    const std::uint16_t old_port = server.port();
    // Once server stops, the address from the first open refuses connections. The next open must
    // look the name up again, which the count of 2 checks.
    server.stop();
    set_name("moving.test", {true, moved.port()});
    EXPECT_FALSE(open(s, address));
    EXPECT_EQ(moved.requests_for("/a").size(), 1u);
    EXPECT_EQ(lookups_of("moving.test"), 2);
    s.close(ignored);

    // Gone altogether: the outcome is the new lookup's.
    set_name("moving.test", {true, old_port});
    moved.stop();
    // The name now points at the stopped old port and moved has stopped too, so the fresh lookup
    // leads to a refused connection, and that is what open returns.
    EXPECT_EQ(open(s, address), boost::asio::error::connection_refused);
    // When the name stops resolving, open reports the lookup's host_not_found.
    set_name("moving.test", {false, 0});
    s.close(ignored);
    EXPECT_EQ(open(s, address), boost::asio::error::host_not_found);
}

// Runs for both a numeric host and a name. An open cut off by close reports operation_aborted, and
// an open issued right afterwards on the same stream still succeeds.
TEST_F(StreamLookup, CloseRightAfterOpenEndsItAndTheNextOpenStandsAlone)
{
    set_name("video.test", {});
    server.on("/a", {ok("page")});
    for (const std::string host : {"127.0.0.1", "video.test"}) {
        urdl::read_stream s(io);
        const urdl::url address = urdl::url::from_string(on_host(host, server, "/a"));
        // Once so that the name is known to the stream.
        ASSERT_FALSE(open(s, on_host(host, server, "/a"))) << host;
        boost::system::error_code ignored;
        s.close(ignored);

        std::vector<boost::system::error_code> results;
        // Both opens are queued, and close comes between them, before run_for lets either one
        // proceed.
        s.async_open(address, [&](const boost::system::error_code& ec) { results.push_back(ec); });
        s.close(ignored);
        s.async_open(address, [&](const boost::system::error_code& ec) { results.push_back(ec); });
        io.restart();
        io.run_for(patience);
        ASSERT_EQ(results.size(), 2u) << host;
        EXPECT_EQ(results[0], boost::asio::error::operation_aborted) << host;
        EXPECT_FALSE(results[1]) << host << ": " << results[1].message();
        EXPECT_TRUE(s.is_open()) << host;
        s.close(ignored);
    }
    // Two hosts times two successful opens, so the aborted open never reached the server.
    EXPECT_EQ(server.requests_for("/a").size(), 4u);
}

} // namespace
