// The service-script table and cache against a scripted server on an ephemeral port.

#include "downloader/page_fetch.hpp"
#include "downloader/script_service.hpp"

#include "support/fake_http_server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace larkspire::downloader;
using namespace std::chrono_literals;
using testsupport::fake_http_server;
using testsupport::make_reply;
using testsupport::script;

// The single table entry set in SetUp, for service 7 and kind 1, points at this path on the fake
// server. Every download in this file asks for it unless a case redirects elsewhere.
const char script_path[] = "/files/script/services/megavideo-2.txt";
// The body of a good reply. Tests compare what get_service_script returns with it byte for byte.
const char script_text[] = "(function(a){return a.un;})";

// Long enough for any local reply, short enough that a silent server costs moments.
const std::chrono::milliseconds short_wait{250};

// The table, the cache and the wait limit are set through free functions, so they outlive one
// test. SetUp and TearDown both reset them, which keeps a text cached or a table set by one test
// from changing the request counts of the next.
class ScriptService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without this, a text cached earlier for (7, 1) would answer the first call with no
        // request, and every request count below would be off.
        detail::clear_script_cache_for_testing();
        detail::set_service_script_wait_for_testing(short_wait);
        // server.url gives the address on the ephemeral port. This works here because the server
        // member is constructed before SetUp runs.
        set_script_services({{7, 1, server.url(script_path)}});
    }

    void TearDown() override
    {
        set_script_services({});
        detail::clear_script_cache_for_testing();
        // Restoring the default matters because the two-thread test raises the wait to 5 s.
        detail::set_service_script_wait_for_testing(default_service_script_wait);
    }

    // Each test gets its own server, so the request and connection counts start at zero.
    fake_http_server server;
};

// Two calls but only one request show that the second call is answered from the cache. The one
// request is a plain GET with the default user agent and no cookie.
TEST_F(ScriptService, FirstCallDownloadsOnceAndLaterCallsUseTheCache)
{
    server.on(script_path, {testsupport::ok(script_text, "text/plain")});
    EXPECT_EQ(get_service_script(7, 1), script_text);
    EXPECT_EQ(get_service_script(7, 1), script_text);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, script_path);
    EXPECT_EQ(requests[0].header("User-Agent"), default_user_agent);
    EXPECT_FALSE(requests[0].has_header("Cookie"));
}

// Neither kind 2 of service 7 nor service 8 is in the table. A connection count of zero shows that
// no download was even attempted, as opposed to one that failed.
TEST_F(ScriptService, UnlistedPairGivesEmptyTextWithoutRequest)
{
    server.on(script_path, {testsupport::ok(script_text, "text/plain")});
    EXPECT_EQ(get_service_script(7, 2), "");
    EXPECT_EQ(get_service_script(8, 1), "");
    EXPECT_EQ(server.connection_count(), 0u);
}

TEST_F(ScriptService, FindGivesTheFirstMatchOrTheEmptyEntry)
{
    // This replaces the table from SetUp. Only find_script_service is called, so these hosts are
    // never contacted. The third entry repeats (7, 1) to show that the first match wins.
    set_script_services({{7, 1, "http://a.test/1"}, {7, 2, "http://a.test/2"}, {7, 1, "http://b"}});
    EXPECT_EQ(find_script_service(7, 1).url, "http://a.test/1");
    EXPECT_EQ(find_script_service(7, 2).url, "http://a.test/2");
    // An unknown pair gives an entry with both ids zero and an empty address.
    const script_service none = find_script_service(5, 1);
    EXPECT_EQ(none.service_id, 0);
    EXPECT_EQ(none.kind, 0);
    EXPECT_EQ(none.url, "");
}

// store_service_script writes the cache directly, keyed by the (service, kind) pair. Storing (9,
// 3) again replaces its text, while (9, 4) stays separate. None of these pairs is in the table, so
// reading them makes no connection.
TEST_F(ScriptService, StoringTwiceKeepsTheSecondText)
{
    store_service_script(9, 3, "first");
    store_service_script(9, 4, "other kind");
    store_service_script(9, 3, "second");
    EXPECT_EQ(get_service_script(9, 3), "second");
    EXPECT_EQ(get_service_script(9, 4), "other kind");
    EXPECT_EQ(server.connection_count(), 0u);
}

// Unlike an unlisted pair, which gives an empty text, a listed entry whose address cannot be read
// makes the call throw.
TEST_F(ScriptService, MalformedAddressInTheTableThrows)
{
    set_script_services({{7, 1, "no address at all"}});
    EXPECT_ANY_THROW(get_service_script(7, 1));
}

// What the server answers to each download, in turn (the last one repeats), and what two calls
// in a row give.
struct reply_case
{
    // Also used as the test-name suffix by the instantiation below.
    const char* name;
    std::vector<script> replies;
    std::string first_result;
    // Request counts are cumulative over both calls. In AlwaysNotFound, the first call makes 2
    // requests because a failed download is tried once more. The second call finds nothing cached
    // and adds 2 more, giving 4.
    std::size_t requests_after_first;
    // Expected to equal first_result whenever the first call cached its text; in that case
    // requests_after_second equals requests_after_first.
    std::string second_result;
    std::size_t requests_after_second;
};

// Makes gtest print only the case name for a failing parameter instead of dumping its bytes.
void PrintTo(const reply_case& c, std::ostream* os)
{
    *os << c.name;
}

script good()
{
    return {testsupport::ok(script_text, "text/plain")};
}

// The body is 5 bytes and the length says 5, so the body is whole and only the status makes the
// download fail.
script status(int code)
{
    return {testsupport::reply(code, {{"Content-Length", "5"}}, "error")};
}

// A body of `size` bytes of 'x', used on both sides of max_service_script_size.
script sized(std::size_t size)
{
    return {testsupport::ok(std::string(size, 'x'), "text/plain")};
}

// LargestBody expects this text back and cached after a single request. One byte more, as in
// BodyTooLong, is refused and retried.
const std::string exactly_max(max_service_script_size, 'x');

const reply_case reply_cases[] = {
    {"AlwaysNotFound", {status(404)}, "", 2, "", 4},
    {"ServerError", {status(500)}, "", 2, "", 4},
    // The second download's text is returned at once, and serves the next call.
    {"NotFoundThenFound", {status(404), good()}, script_text, 2, script_text, 2},
    {"ShortBody",
     {{testsupport::send(make_reply(200, {{"Content-Length", "100"}}, "(function"))}},
     "",
     2,
     "",
     4},
    {"ShortBodyThenWhole",
     {{testsupport::send(make_reply(200, {{"Content-Length", "100"}}, "(function"))}, good()},
     script_text,
     2,
     script_text,
     2},
    {"ResetThenFound", {{testsupport::reset()}, good()}, script_text, 2, script_text, 2},
    {"BodyUntilCloseWithoutLength",
     {{testsupport::send(make_reply(200, {}, script_text))}},
     script_text,
     1,
     script_text,
     1},
    // An empty reply is a reply: it is kept, and the caller decides what an empty text means.
    {"EmptyBody", {{testsupport::ok("", "text/plain")}}, "", 1, "", 1},
    {"LargestBody", {sized(max_service_script_size)}, exactly_max, 1, exactly_max, 1},
    {"BodyTooLong", {sized(max_service_script_size + 1)}, "", 2, "", 4},
    {"TooLongThenFound",
     {sized(max_service_script_size + 1), good()},
     script_text,
     2,
     script_text,
     2},
    // Silent servers: each download ends at the wait limit, and nothing is kept.
    {"Silent", {{testsupport::stall()}}, "", 2, "", 4},
    {"SilentAfterPartOfTheBody",
     {{testsupport::send(make_reply(200, {{"Content-Length", "100"}}, "(func")),
       testsupport::stall()}},
     "",
     2,
     "",
     4},
    {"SilentThenFound", {{testsupport::stall()}, good()}, script_text, 2, script_text, 2},
};

// Combines the fixture with a parameter, so every reply case gets the same SetUp and TearDown.
class ScriptServiceReplies : public ScriptService, public ::testing::WithParamInterface<reply_case>
{
};

TEST_P(ScriptServiceReplies, CachesOnlyWholeReplies)
{
    const reply_case& c = GetParam();
    server.on(script_path, c.replies);

    // The limit is 2 × 250 ms + 1500 ms = 2 s. That leaves room for two downloads each cut at the
    // wait limit, as in Silent, with margin for slow machines.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(get_service_script(7, 1), c.first_result);
    // Two downloads at most, each bounded by the wait limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2 * short_wait + 1500ms);
    EXPECT_EQ(server.requests().size(), c.requests_after_first);

    EXPECT_EQ(get_service_script(7, 1), c.second_result);
    // A cached first result leaves the count unchanged here. An uncached one adds two more
    // requests.
    EXPECT_EQ(server.requests().size(), c.requests_after_second);
    // An abandoned download does not leave its connection behind.
    EXPECT_TRUE(server.wait_for_idle(3s));
}

// The lambda turns each case name into the test-name suffix, for example
// Cases/ScriptServiceReplies.CachesOnlyWholeReplies/Silent.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptServiceReplies, ::testing::ValuesIn(reply_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptService, RedirectIsFollowed)
{
    // The redirect points at another path on the same server. The text comes from the second path,
    // which is asked for exactly once.
    server.on(script_path, {testsupport::redirect(302, server.url("/moved.txt"))});
    server.on("/moved.txt", good());
    EXPECT_EQ(get_service_script(7, 1), script_text);
    EXPECT_EQ(server.requests_for("/moved.txt").size(), 1u);
}

TEST_F(ScriptService, DefaultWaitIsBoundedButLong)
{
    // Only the bounds are checked, so the default can change within them without breaking this
    // test.
    EXPECT_GE(default_service_script_wait, 10s);
    EXPECT_LE(default_service_script_wait, 60s);
}

// The gate holds back the reply until both requests have arrived, so both calls miss the cache at
// the same time. Each one downloads, with no sharing between them. The third call is then answered
// from the cache.
TEST_F(ScriptService, TwoThreadsMissingTogetherBothDownloadAndGetTheText)
{
    auto g = std::make_shared<testsupport::gate>();
    server.on(script_path, {testsupport::wait_for(g), testsupport::ok(script_text, "text/plain")});
    // At the fixture's 250 ms, the held reply would be cut off before the gate opens, and both
    // calls would fail.
    detail::set_service_script_wait_for_testing(5s);
    std::string a, b;
    std::thread first([&a]() { a = get_service_script(7, 1); });
    std::thread second([&b]() { b = get_service_script(7, 1); });
    // The result is asserted only after both threads are joined. An ASSERT here would leave the
    // test with joinable std::thread objects, and destroying those calls std::terminate.
    const bool both = server.wait_for_requests(2, 3s);
    // Released even when the two requests never arrived, so that the joins below cannot hang.
    g->release();
    first.join();
    second.join();
    ASSERT_TRUE(both);
    EXPECT_EQ(a, script_text);
    EXPECT_EQ(b, script_text);
    EXPECT_EQ(server.requests().size(), 2u);
    // A third call adds no request, so at least one of the two racing downloads was cached.
    EXPECT_EQ(get_service_script(7, 1), script_text);
    EXPECT_EQ(server.requests().size(), 2u);
}

} // namespace
