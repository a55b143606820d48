/*
 * Tests the notification feed in two ways: parsing XML into a notification with a common message
 * and named update entries, and downloading it over HTTP. Parse tests call parse_notification_xml
 * directly. Download tests register a scripted reply on a fake_http_server and start a download
 * whose callback appends to an outcome_log, then wait on that log. The failure table shortens the
 * feed fetch timeouts in SetUp and resets them with zeros in TearDown. The thread-start test
 * installs a throwing thread starter and clears it with an empty function before it asserts
 * anything.
 */
#include "appnotification/notification.hpp"
#include "feed/feed_fetch.hpp"

#include "../advertisement/feed_wait.hpp"
#include "support/fake_http_server.hpp"
#include "support/test_names.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

using namespace larkspire::appnotification;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Every download test serves the feed at this path on its fake server.
const char feed_path[] = "/files/notification/reelwrightbasic.xml";

// Exercises every common field, a decoded entity, a message with outer spaces, a comment and an
// attribute inside update, two entries sharing a name, an unnamed entry and a second update list
// that the parse tests show is not read.
const char full_feed[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<notification>
  <id>n-2012-01</id>
  <date>15-01-2012</date>
  <time>10:00:00</time>
  <message>  Hello &amp; welcome  </message>
  <url>http://maker.test/news</url>
  <update kind="all">
    <!-- one per platform -->
    <entry name="windows-32"><id>u-7</id><date>14-01-2012</date><time>09:00:00</time>
      <message>Version 1.2.0.0 is out</message><version>1.2.0.0</version>
      <url>http://maker.test/download</url></entry>
    <entry name="linux-64"><message>first linux</message></entry>
    <entry name="linux-64"><message>second linux</message></entry>
    <entry><message>nameless</message></entry>
  </update>
  <update><entry name="late"/></update>
</notification>)";

// Flattens the six fields in the fixed order id, date, time, message, version, url, so that one
// EXPECT_EQ can compare a whole record against a literal vector.
std::vector<std::string> fields(const notification_info& i)
{
    return {i.id(), i.date(), i.time(), i.message(), i.version(), i.url()};
}

TEST(NotificationParse, ReadsTheCommonMessageAndTheFirstUpdateList)
{
    const notification_ptr n = parse_notification_xml(full_feed);
    EXPECT_EQ(n->id(), "n-2012-01");
    // The message keeps its outer spaces and has &amp; decoded. The version is empty because the
    // common part has no version element.
    EXPECT_EQ(fields(n->common_info()),
              (std::vector<std::string>{"n-2012-01", "15-01-2012", "10:00:00",
                                        "  Hello & welcome  ", "", "http://maker.test/news"}));
    // Neither the comment nor the attributes of <update> make entries.
    ASSERT_EQ(n->update_count(), 4u);
    std::string name;
    notification_info info;
    // Index 0 is the first entry in document order; get_update fills both outputs and returns
    // true.
    ASSERT_TRUE(n->get_update(0, name, info));
    EXPECT_EQ(name, "windows-32");
    EXPECT_EQ(fields(info),
              (std::vector<std::string>{"u-7", "14-01-2012", "09:00:00", "Version 1.2.0.0 is out",
                                        "1.2.0.0", "http://maker.test/download"}));
    // Index 3 is the entry with no name attribute, which is still listed and reads back with an
    // empty name.
    ASSERT_TRUE(n->get_update(3, name, info));
    EXPECT_EQ(name, "");
    EXPECT_EQ(info.message(), "nameless");
}

TEST(NotificationParse, MissingValuesTakeTheirDefaults)
{
    // The entry element here is named e, not entry, and it still counts as an update because only
    // its name attribute is used to find it.
    const notification_ptr n =
        parse_notification_xml("<notification><id>7</id><message>m</message>"
                               "<update><e name='linux-64'/></update></notification>");
    EXPECT_EQ(fields(n->common_info()), (std::vector<std::string>{"7", "", "", "m", "", ""}));
    notification_info info;
    ASSERT_TRUE(n->find_update("linux-64", info));
    EXPECT_EQ(fields(info),
              (std::vector<std::string>{"", "00-00-0000", "00:00:00", "", "0.0.0.0", ""}));

    const notification_ptr bare = parse_notification_xml("<notification><id>7</id></notification>");
    EXPECT_EQ(bare->update_count(), 0u);
}

TEST(NotificationParse, FindAndGetClearTheirOutputs)
{
    const notification_ptr n = parse_notification_xml(full_feed);
    // The outputs are prefilled with x so the failed lookups below prove that the outputs are
    // reset, not merely left alone.
    notification_info info("x", "x", "x", "x", "x", "x");
    // Two entries are named linux-64, and the first one in document order wins.
    ASSERT_TRUE(n->find_update("linux-64", info));
    EXPECT_EQ(info.message(), "first linux");
    // Name matching is case sensitive, and a miss clears all six fields of info.
    EXPECT_FALSE(n->find_update("Linux-64", info));
    EXPECT_EQ(fields(info), std::vector<std::string>(6));

    std::string name = "stale";
    info = notification_info("x", "x", "x", "x", "x", "x");
    // An index equal to update_count is one past the end; the call fails and clears both name and
    // info.
    EXPECT_FALSE(n->get_update(static_cast<unsigned>(n->update_count()), name, info));
    EXPECT_EQ(name, "");
    EXPECT_EQ(fields(info), std::vector<std::string>(6));
}

TEST(NotificationParse, OtherDocumentElementLoadsEmpty)
{
    // A document element other than notification still yields a non-null notification, with every
    // value empty and no updates.
    const notification_ptr n =
        parse_notification_xml("<note><id>1</id><message>m</message></note>");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->id(), "");
    EXPECT_EQ(fields(n->common_info()), std::vector<std::string>(6));
    EXPECT_EQ(n->update_count(), 0u);
}

struct outcome
{
    bool success;
    notification_ptr loaded;
};

// The lambda holds the log by reference, so the log must outlive any download that can still call
// back. Each call appends one outcome.
notification_callback recorder(outcome_log<outcome>& log)
{
    return [&log](bool ok, notification_ptr n) { log.add(outcome{ok, n}); };
}

struct failure_case
{
    const char* name;
    script reply;
};

void PrintTo(const failure_case& c, std::ostream* os)
{
    *os << c.name;
}

class NotificationFailure : public ::testing::TestWithParam<failure_case>
{
protected:
    // The 300 and 300 timeouts let the stalled reply fail quickly. TearDown passes zeros so later
    // tests do not keep these values.
    void SetUp() override { larkspire::feed::detail::set_timeouts_for_testing(300, 300); }
    void TearDown() override { larkspire::feed::detail::set_timeouts_for_testing(0, 0); }
};

TEST_P(NotificationFailure, ReportsFailureOnce)
{
    fake_http_server server;
    server.on(feed_path, GetParam().reply);
    outcome_log<outcome> log;
    // Starting succeeds even though the download fails later; the failure only arrives through the
    // callback.
    ASSERT_TRUE(start_notification_download(server.url(feed_path), recorder(log), "ua"));
    ASSERT_TRUE(log.wait_for(1));
    // After the first report, the extra 50 ms gives a duplicate callback time to show up before
    // the log is counted.
    std::this_thread::sleep_for(50ms);
    const auto all = log.all();
    ASSERT_EQ(all.size(), 1u) << GetParam().name;
    EXPECT_FALSE(all[0].success) << GetParam().name;
    EXPECT_FALSE(all[0].loaded);
}

// Opens depth notification tags and never closes them. At 50000 the body is 50000 × 14 = 700000
// bytes of nesting.
std::string nested(std::size_t depth)
{
    std::string s;
    for (std::size_t i = 0; i < depth; ++i)
        s += "<notification>";
    return s;
}

// Each reply must end in exactly one failed callback with no notification. The oversize body
// carries 2 << 20 = 2097152 filler bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, NotificationFailure,
    ::testing::Values(
        failure_case{"empty body", {ok("", "text/xml")}},
        failure_case{"plain text", {ok("no news today", "text/plain")}},
        failure_case{"truncated", {ok("<notification><id>1</id><mess", "text/xml")}},
        failure_case{"status 404", {reply(404, {{"Content-Length", "0"}})}},
        failure_case{"silent", {stall()}},
        failure_case{
            "doctype",
            {ok("<!DOCTYPE n [<!ENTITY a 'b'>]><notification>&a;</notification>", "text/xml")}},
        failure_case{"depth bomb", {ok(nested(50000), "text/xml")}},
        failure_case{
            "oversize",
            {ok("<notification>" + std::string(2 << 20, 'x') + "</notification>", "text/xml")}}),
    testsupport::by_name());

TEST(NotificationDownload, LoadsWithTheGivenUserAgent)
{
    fake_http_server server;
    server.on(feed_path, {ok(full_feed, "text/xml")});
    outcome_log<outcome> log;
    ASSERT_TRUE(start_notification_download(server.url(feed_path), recorder(log),
                                            "Brindle Clipper 1.1.0.25, linux-64"));
    ASSERT_TRUE(log.wait_for(1));
    ASSERT_TRUE(log.all()[0].success);
    EXPECT_EQ(log.all()[0].loaded->id(), "n-2012-01");
    // The agent string given to the call is sent unchanged as the User-Agent header of the first
    // request.
    EXPECT_EQ(server.requests().at(0).header("User-Agent"), "Brindle Clipper 1.1.0.25, linux-64");
}

TEST(NotificationDownload, SynchronousFormRunsOnTheCallersThreadWithTheSdkAgent)
{
    fake_http_server server;
    server.on(feed_path, {ok(full_feed, "text/xml")});
    std::thread::id seen;
    bool success = false;
    // success and seen are read right after the call, so the callback must have run before
    // load_notification returned, and on the test's own thread.
    EXPECT_TRUE(load_notification(server.url(feed_path), [&](bool ok, notification_ptr) {
        seen = std::this_thread::get_id();
        success = ok;
    }));
    EXPECT_TRUE(success);
    EXPECT_EQ(seen, std::this_thread::get_id());
    // With no agent argument, the synchronous form sends the SDK's own agent string.
    EXPECT_EQ(server.requests().at(0).header("User-Agent"), "larkspire(Linux)");

    outcome_log<outcome> log;
    ASSERT_TRUE(load_notification_async(server.url(feed_path), recorder(log)));
    ASSERT_TRUE(log.wait_for(1));
    EXPECT_TRUE(log.all()[0].success);
}

TEST(NotificationDownload, BadAddressReturnsFalseAndReportsNothing)
{
    outcome_log<outcome> log;
    // Both a malformed and an empty address are refused at once with false.
    EXPECT_FALSE(start_notification_download("not a url", recorder(log), "ua"));
    EXPECT_FALSE(start_notification_download("", recorder(log), "ua"));
    // The pause gives a stray callback time to arrive before the log is checked for emptiness.
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(log.all().empty());
}

TEST(NotificationDownload, ThreadThatCannotStartIsReportedNotThrown)
{
    // The replacement starter throws the same system_error that std::thread raises when no thread
    // can be created.
    larkspire::feed::detail::set_thread_starter_for_testing(
        [](std::function<void()>) { throw std::system_error(EAGAIN, std::generic_category()); });
    outcome_log<outcome> log;
    bool started = true;
    EXPECT_NO_THROW(
        started = start_notification_download("http://127.0.0.1:1/n.xml", recorder(log), "ua"));
    // The starter is cleared before any assertion, so a failed ASSERT cannot leave the throwing
    // starter in place for later tests.
    larkspire::feed::detail::set_thread_starter_for_testing({});
    EXPECT_FALSE(started);
    // The log is read without waiting, so the failure must have been reported synchronously,
    // exactly once, during the start call.
    ASSERT_EQ(log.all().size(), 1u);
    EXPECT_FALSE(log.all()[0].success);
}

TEST(NotificationDownload, CallbackThatThrowsIsCalledOnce)
{
    fake_http_server server;
    server.on(feed_path, {ok(full_feed, "text/xml")});
    outcome_log<outcome> log;
    ASSERT_TRUE(start_notification_download(
        server.url(feed_path),
        [&log](bool ok, notification_ptr n) {
            log.add(outcome{ok, n});
            throw std::runtime_error("receiver failed");
        },
        "ua"));
    ASSERT_TRUE(log.wait_for(1));
    // The wait lets a second call show up if the exception from the callback led the download to
    // report again.
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(log.all().size(), 1u);
    EXPECT_TRUE(log.all()[0].success);
}

TEST(NotificationDownloadRealHost, FetchesTheMakersFeedByName)
{
    // Binding port 80 and answering for a real host name only works inside the isolated runner
    // that the message names.
    ASSERT_TRUE(in_isolated_runner()) << "run through tests/support/isolated-run";
    fake_http_server server(80);
    server.on_host("www.brindleclipper.example", feed_path, {ok(full_feed, "text/xml")});
    outcome_log<outcome> log;
    ASSERT_TRUE(
        start_notification_download(std::string("http://www.brindleclipper.example") + feed_path,
                                    recorder(log), "Brindle Clipper 1.1.0.25, linux-64"));
    ASSERT_TRUE(log.wait_for(1));
    EXPECT_TRUE(log.all()[0].success);
}

} // namespace
