/*
 * Checks the advertisement provider in two parts. The first is lookup and weighted drawing from
 * slots parsed for a fixed client. The second is start_provider_download, which fetches a feed
 * over HTTP on its own thread and reports once through a callback with a state and, when loaded, a
 * provider. Test hooks pin the clock that seeds each slot's generator, shorten the fetch timeouts
 * and replace the thread starter, and each hook is reset at the end of the test that sets it. A
 * local fake HTTP server scripts replies per path and records the requests it receives.
 */
#include "advertisement/provider.hpp"
#include "feed/feed_fetch.hpp"

#include "feed_wait.hpp"
#include "support/fake_http_server.hpp"
#include "support/test_names.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace larkspire::advertisement;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

const char feed_path[] = "/files/advertisement/reelwrightbasic.xml";
const char maker_host[] = "www.brindleclipper.example";

// Slots are seeded from the clock; the fixture pins it so draws are known.
class Lookup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Pinning the clock fixes each slot's seed, so the sequences of picks below are the same
        // on every run.
        detail::set_clock_for_testing([] { return std::time_t(0); });
    }
    void TearDown() override { detail::set_clock_for_testing({}); }

    // These feeds use no group or target attributes, so every slot they hold passes this client.
    static provider make(const std::string& xml)
    {
        std::istringstream in(xml);
        details::context_list contexts;
        parse_provider_xml(contexts, in, "reelwrightbasic", "linux-64", "1,1,0,25", "GB", "en");
        return provider(std::move(contexts));
    }

    // Returns the picked entry's id, or "(none)" when get_instance gives no instance.
    static std::string draw(provider& p, const std::string& key)
    {
        const instance_ptr i = p.get_instance(key);
        return i ? i->id() : "(none)";
    }
};

// A lookup takes the first slot, in feed order, whose id equals the key or is empty; with no such
// slot there is no instance.
TEST_F(Lookup, KeySelectsTheFirstSlotWithThatKeyOrNoKey)
{
    provider keyed = make("<f><g><t><c id='sidebar'><e id='s' rate='1'/></c>"
                          "<c><e id='plain' rate='1'/></c><c id='top'><e id='t' rate='1'/></c>"
                          "</t></g></f>");
    EXPECT_EQ(draw(keyed, ""), "plain");
    EXPECT_EQ(draw(keyed, "sidebar"), "s");
    EXPECT_EQ(draw(keyed, "top"), "plain"); // the empty slot comes first
    EXPECT_EQ(draw(keyed, "other"), "plain");

    provider only_keyed = make("<f><g><t><c id='sidebar'><e id='s' rate='1'/></c></t></g></f>");
    // No slot has an empty id here, so neither the empty key nor an unknown key finds one.
    EXPECT_EQ(draw(only_keyed, ""), "(none)");
    EXPECT_EQ(draw(only_keyed, "other"), "(none)");
}

TEST_F(Lookup, DrawsByWeightFromTheSlotsOwnGenerator)
{
    provider p = make("<f><g><t><c><e id='one' rate='1'/><e id='three' rate='3'/></c>"
                      "<c id='k'><e id='zero' rate='0'/><e id='five' rate='5'/></c></t></g></f>");
    // The expected picks are the ones weighted_random_index gives for weights 1/4 and 3/4 with
    // draws .1708, .7499, .0964, .8705, as traced in filters_test. The keyed slot is never drawn
    // from, so it takes nothing from this slot's sequence.
    std::vector<std::string> picks;
    for (int i = 0; i < 4; ++i)
        picks.push_back(draw(p, ""));
    EXPECT_EQ(picks, (std::vector<std::string>{"one", "three", "one", "three"}));

    provider q = make("<f><g><t><c><e id='zero' rate='0'/><e id='five' rate='5'/></c>"
                      "</t></g></f>");
    // A zero rate is never drawn, checked over twenty tries.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(draw(q, ""), "five");
}

TEST_F(Lookup, ProportionsFollowTheRates)
{
    // Clears the pinned clock for this test, so the seed comes from the clock again and the draws
    // vary. 4000 draws at 3 in 4 average 3000 with a standard deviation near 27, so the bounds of
    // 2700 and 3300 fail only on a real change in proportions.
    detail::set_clock_for_testing({});
    provider p = make("<f><g><t><c><e id='one' rate='1'/><e id='three' rate='3'/></c>"
                      "</t></g></f>");
    int three = 0;
    for (int i = 0; i < 4000; ++i)
        three += draw(p, "") == "three";
    EXPECT_GT(three, 2700);
    EXPECT_LT(three, 3300);
}

TEST_F(Lookup, EmptySlotsAndZeroSumsGiveNoInstance)
{
    // The only slot a keyless lookup can take has no entries, so there is nothing to draw.
    provider empty = make("<f><g><t><c/><c id='k'><e id='x' rate='1'/></c></t></g></f>");
    EXPECT_EQ(draw(empty, ""), "(none)");
    // Two zero rates sum to zero, which also gives no instance.
    provider zero = make("<f><g><t><c><e id='a' rate='0'/><e id='b' rate='0'/></c></t></g></f>");
    EXPECT_EQ(draw(zero, ""), "(none)");
    // Two rates whose 32-bit sum would wrap: both still drawable.
    provider wide = make("<f><g><t><c><e id='a' rate='4294967295'/><e id='b' rate='4294967295'/>"
                         "</c></t></g></f>");
    std::set<std::string> seen;
    // With equal rates each draw takes either entry about half the time, so 64 draws miss one of
    // them only with odds near 2^-63.
    for (int i = 0; i < 64; ++i)
        seen.insert(draw(wide, ""));
    EXPECT_EQ(seen, (std::set<std::string>{"a", "b"}));
}

TEST_F(Lookup, InstanceCarriesTheEntryAndDecodedText)
{
    // The id and text are UTF-8 bytes; text() returns them unchanged and wtext() decodes them, so
    // ü and ß come back as single wide characters.
    provider p = make("<f><g><t><c><e id='ad-\xC3\xA9' rate='1'><url>http://a/</url>"
                      "<text>Gr\xC3\xBC\xC3\x9F\x65</text></e></c></t></g></f>");
    const instance_ptr i = p.get_instance("");
    ASSERT_TRUE(i);
    EXPECT_EQ(i->id(), "ad-\xC3\xA9");
    EXPECT_EQ(i->url(), "http://a/");
    EXPECT_EQ(i->text(), "Gr\xC3\xBC\xC3\x9F\x65");
    EXPECT_EQ(i->wtext(), L"Gr\u00FC\u00DFe");
    EXPECT_TRUE(i->extras().empty());
}

TEST_F(Lookup, TextThatIsNotUtf8ArrivesWithReplacementCharacters)
{
    // The literal is split after \xFF so that b starts a new literal instead of extending the hex
    // escape; \xFF on its own is not valid UTF-8.
    provider p = make("<f><g><t><c><e rate='1'><text>a\xFF"
                      "b</text></e></c></t></g></f>");
    instance_ptr i;
    ASSERT_NO_THROW(i = p.get_instance(""));
    ASSERT_TRUE(i);
    // The bad byte becomes U+FFFD instead of making get_instance throw.
    EXPECT_EQ(i->wtext(), L"a\uFFFDb");
}

// Outcomes as the feed thread reports them.
struct outcome
{
    provider::State state;
    provider_ptr loaded;
    // Where the callback ran, so a report from the feed thread can be told apart from one made on
    // the caller's thread.
    std::thread::id thread;
};

load_callback recorder(outcome_log<outcome>& log)
{
    // The callback captures the log by reference, so the log must outlive the report; each test
    // either waits for that report or gets it at once, before its log goes away.
    return [&log](provider::State s, provider_ptr p) {
        log.add(outcome{s, p, std::this_thread::get_id()});
    };
}

// The only group and target match a US client on linux-64 and give one entry with text A.
const char good_feed[] =
    "<f><g region='US'><t os='linux-64'><c><e id='a' rate='1'><text>A</text></e></c></t></g></f>";

// Only opening tags, never closed: 100000 of them reach far past the 32-level limit.
std::string nested(std::size_t depth)
{
    std::string s;
    for (std::size_t i = 0; i < depth; ++i)
        s += "<a>";
    return s;
}

struct download_case
{
    const char* name;
    // Builds the reply script from the running server, so a redirect can point at the server's own
    // address.
    std::function<script(fake_http_server&)> reply;
    provider::State expected;
};

void PrintTo(const download_case& c, std::ostream* os)
{
    *os << c.name;
}

class FeedDownload : public ::testing::TestWithParam<download_case>
{
protected:
    // Shortened fetch timeouts make the stalling rows end quickly; TearDown passes zeros after
    // each row.
    void SetUp() override { larkspire::feed::detail::set_timeouts_for_testing(300, 300); }
    void TearDown() override { larkspire::feed::detail::set_timeouts_for_testing(0, 0); }
};

TEST_P(FeedDownload, ReportsOnceOnTheFeedThread)
{
    fake_http_server server;
    server.on("/feed.xml", GetParam().reply(server));
    server.on("/real.xml", {ok(good_feed, "text/xml")});
    outcome_log<outcome> log;
    ASSERT_TRUE(start_provider_download(server.url("/feed.xml"), "reelwrightbasic", "linux-64",
                                        "1.1.0.25", "US", "en", recorder(log)));
    ASSERT_TRUE(log.wait_for(1));
    // After the first report, the extra 50 ms give any stray second report time to arrive before
    // the count is checked.
    std::this_thread::sleep_for(50ms);
    const auto all = log.all();
    ASSERT_EQ(all.size(), 1u) << GetParam().name;
    EXPECT_EQ(all[0].state, GetParam().expected) << GetParam().name;
    // A provider comes only with state_loaded; every failure state arrives with a null pointer.
    EXPECT_EQ(static_cast<bool>(all[0].loaded), GetParam().expected == provider::state_loaded);
    // The report comes from the feed thread, not from the thread that started the download.
    EXPECT_NE(all[0].thread, std::this_thread::get_id());
}

// A redirect to http is followed. A redirect to another scheme, a 404 or 500 status and a silent
// server are download failures. Once a 200 reply has begun, a body cut short by a stall or by a
// short Content-Length ends as a parse failure, as do malformed, DOCTYPE, too deep, oversized and
// rate-less bodies.
INSTANTIATE_TEST_SUITE_P(
    Table, FeedDownload,
    ::testing::Values(
        download_case{"good", [](fake_http_server&) { return script{ok(good_feed, "text/xml")}; },
                      provider::state_loaded},
        download_case{"status 404",
                      [](fake_http_server&) {
                          return script{reply(404, {{"Content-Length", "0"}})};
                      },
                      provider::state_download_failed},
        download_case{"status 500",
                      [](fake_http_server&) {
                          return script{reply(500, {{"Content-Length", "0"}})};
                      },
                      provider::state_download_failed},
        download_case{"redirect to http",
                      [](fake_http_server& s) { return script{redirect(302, s.url("/real.xml"))}; },
                      provider::state_loaded},
        download_case{"redirect to file",
                      [](fake_http_server&) { return script{redirect(302, "file:///etc/hosts")}; },
                      provider::state_download_failed},
        download_case{"silent server", [](fake_http_server&) { return script{stall()}; },
                      provider::state_download_failed},
        download_case{"stalls mid-body",
                      [](fake_http_server&) {
                          return script{send(make_reply(200, {}, "<f><g>")), stall()};
                      },
                      provider::state_parse_failed},
        download_case{"cut short",
                      [](fake_http_server&) {
                          // Content-Length promises 500 bytes, but only the first 40 of good_feed
                          // are sent.
                          return script{send(make_reply(200, {{"Content-Length", "500"}},
                                                        std::string(good_feed).substr(0, 40)))};
                      },
                      provider::state_parse_failed},
        download_case{"malformed",
                      [](fake_http_server&) { return script{ok("<f><g></f>", "text/xml")}; },
                      provider::state_parse_failed},
        download_case{"doctype",
                      [](fake_http_server&) {
                          return script{ok("<!DOCTYPE f [<!ENTITY x 'y'>]><f>&x;</f>", "text/xml")};
                      },
                      provider::state_parse_failed},
        download_case{"depth bomb",
                      [](fake_http_server&) { return script{ok(nested(100000), "text/xml")}; },
                      provider::state_parse_failed},
        download_case{"over 1 MiB",
                      [](fake_http_server&) {
                          // 5 << 20 spaces is 5 MiB, well past the body limit.
                          return script{ok("<f>" + std::string(5 << 20, ' ') + "</f>", "text/xml")};
                      },
                      provider::state_parse_failed},
        download_case{"missing rate",
                      [](fake_http_server&) {
                          return script{ok("<f><g><t><c><e/></c></t></g></f>", "text/xml")};
                      },
                      provider::state_parse_failed}),
    testsupport::by_name());

TEST(FeedDownloadRequest, SendsOnlyTheFeedUserAgentAndLoadsTheClientsSlots)
{
    fake_http_server server;
    server.on(feed_path, {ok(good_feed, "text/xml")});
    outcome_log<outcome> log;
    ASSERT_TRUE(start_provider_download(server.url(feed_path), "reelwrightbasic", "linux-64",
                                        "1.1.0.25", "US", "en", recorder(log)));
    ASSERT_TRUE(log.wait_for(1));
    // Exactly one request arrived, so the fetch made no second call.
    ASSERT_EQ(server.requests().size(), 1u);
    const recorded_request r = server.requests().at(0);
    EXPECT_EQ(r.method, "GET");
    // The request carries the feed's own User-Agent and no Cookie header.
    EXPECT_EQ(r.header("User-Agent"), "larkspire(Linux)");
    EXPECT_FALSE(r.has_header("Cookie"));
    // The loaded provider holds the feed's only slot, which a keyless lookup finds.
    const auto i = log.all()[0].loaded->get_instance("");
    ASSERT_TRUE(i);
    EXPECT_EQ(i->text(), "A");
}

TEST(FeedDownloadRequest, AddressThatDoesNotParseIsReportedAtOnce)
{
    // None of these addresses parse, so start_provider_download returns false and calls the
    // callback once on the caller's thread, with state_invalid_url and no provider, before
    // returning; no wait is needed.
    for (const char* bad : {"not a url", "", "::"}) {
        outcome_log<outcome> log;
        EXPECT_FALSE(start_provider_download(bad, "e", "p", "v", "c", "l", recorder(log))) << bad;
        const auto all = log.all();
        ASSERT_EQ(all.size(), 1u) << bad;
        EXPECT_EQ(all[0].state, provider::state_invalid_url);
        EXPECT_FALSE(all[0].loaded);
        EXPECT_EQ(all[0].thread, std::this_thread::get_id());
    }
}

TEST(FeedDownloadRequest, RefusedConnectionIsADownloadFailure)
{
    std::string address;
    {
        // The server is destroyed at the end of this block, so nothing listens at its address and
        // the connection is refused.
        fake_http_server gone;
        address = gone.url("/feed.xml");
    }
    outcome_log<outcome> log;
    ASSERT_TRUE(start_provider_download(address, "e", "p", "v", "c", "l", recorder(log)));
    ASSERT_TRUE(log.wait_for(1));
    EXPECT_EQ(log.all()[0].state, provider::state_download_failed);
}

TEST(FeedDownloadRequest, ThreadThatCannotStartIsReportedNotThrown)
{
    // Makes starting the feed thread throw system_error with EAGAIN.
    larkspire::feed::detail::set_thread_starter_for_testing(
        [](std::function<void()>) { throw std::system_error(EAGAIN, std::generic_category()); });
    outcome_log<outcome> log;
    bool started = true;
    // The address is never contacted, because no thread runs.
    EXPECT_NO_THROW(started = start_provider_download("http://127.0.0.1:1/feed.xml", "e", "p", "v",
                                                      "c", "l", recorder(log)));
    // The hook is reset before the assertions, since a failing ASSERT would return early and leave
    // it set for later tests.
    larkspire::feed::detail::set_thread_starter_for_testing({});
    EXPECT_FALSE(started);
    ASSERT_EQ(log.all().size(), 1u);
    EXPECT_EQ(log.all()[0].state, provider::state_download_failed);
}

TEST(FeedDownloadRequest, CallbackThatThrowsIsCalledOnceAndEndsNothing)
{
    fake_http_server server;
    server.on("/feed.xml", {ok(good_feed, "text/xml")});
    outcome_log<outcome> log;
    // Records the report, then throws out of the callback.
    auto throwing = [&log](provider::State s, provider_ptr p) {
        log.add(outcome{s, p, std::this_thread::get_id()});
        throw std::runtime_error("receiver failed");
    };
    ASSERT_TRUE(start_provider_download(server.url("/feed.xml"), "e", "linux-64", "v", "US", "en",
                                        throwing));
    ASSERT_TRUE(log.wait_for(1));
    // The longer pause gives any repeated report time to show up; there must be only the loaded
    // one.
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(log.all().size(), 1u);
    EXPECT_EQ(log.all()[0].state, provider::state_loaded);
}

TEST(FeedDownloadRealHost, FetchesTheMakersFeedByName)
{
    // Binds port 80 and is reached through the maker host's name, so it runs only under the
    // isolated runner.
    ASSERT_TRUE(in_isolated_runner()) << "run through tests/support/isolated-run";
    fake_http_server server(80);
    server.on_host(maker_host, feed_path, {ok(good_feed, "text/xml")});
    outcome_log<outcome> log;
    ASSERT_TRUE(start_provider_download(std::string("http://") + maker_host + feed_path,
                                        "reelwrightbasic", "linux-64", "1.1.0.25", "US", "en",
                                        recorder(log)));
    ASSERT_TRUE(log.wait_for(1));
    EXPECT_EQ(log.all()[0].state, provider::state_loaded);
    const recorded_request r = server.requests().at(0);
    // The whole request head, byte for byte: an HTTP/1.0 GET with Host, Accept, User-Agent and
    // Connection: close in that order, ended by the blank line.
    EXPECT_EQ(r.raw, std::string("GET ") + feed_path +
                         " HTTP/1.0\r\nHost: www.brindleclipper.example\r\nAccept: */*\r\n"
                         "User-Agent: larkspire(Linux)\r\nConnection: close\r\n\r\n");
}

} // namespace
