// The tracker end to end: hits through the real transport to a fake collector, failures that
// end within the (short) time-outs, and a teardown that does not wait for the network.

#include "analytics/AnalyticsTracker.h"

#include "support/fake_http_server.hpp"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace std::chrono_literals;
using namespace testsupport;

namespace {

// 31 * 32767 milliseconds: the time stamp is 1015 and the generator is reseeded with 0.
constexpr qint64 fixedClockMs = 1015777;

// The length is passed explicitly because the bytes include zeros, which would otherwise end the
// string early.
const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00\x21\xf9\x04"
                      "\x01\x00\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44"
                      "\x01\x00\x3b",
                      43);

// The query of the hit for ("Clipwright", "Run", "First", "0") at the fixed clock.
const std::string expectedQuery =
    "utmwv=5.1.1&utms=3&utmn=12498087&utmhn=example.test&utmt=event"
    "&utme=5(Clipwright*Run*First)(0)&utmcs=UTF-8&utmsr=1024x768&utmsc=24-bit&utmul=en-us"
    "&utmje=0&utmfl=10.0%20r2&utmdt=-&utmhid=51856005&utmr=-&utmp=%2F&utmac=UA-TEST-1"
    "&utmcc=__utma%3D12345.50333077.1015.1015.1015.1%3B%2B__utmz%3D12345.1015.1.1.utmcsr%3D"
    "(direct)%7Cutmccn%3D(direct)%7Cutmcmd%3D(none)%3B&utmu=6AAAAAAAAAAAAAAAQ~";

class AnalyticsTrackerTest : public ::testing::Test
{
protected:
    // Options are set through static calls and outlive each test. So a leftover tracker is ended
    // before each test, and the default options are restored after it.
    void SetUp() override { AnalyticsTracker::shutdown(); }
    void TearDown() override
    {
        AnalyticsTracker::shutdown();
        AnalyticsTracker::setOptionsForTesting(AnalyticsTracker::Options());
    }

    // Hits go to `port` on 127.0.0.1 with short time-outs, a fixed clock and screen.
    static void useCollector(quint16 port, std::uint32_t timeoutMs = 2000)
    {
        AnalyticsTracker::Options options;
        options.collectionHost = QStringLiteral("127.0.0.1");
        options.port = port;
        options.openTimeoutMs = timeoutMs;
        options.readTimeoutMs = timeoutMs;
        options.clock = [] { return fixedClockMs; };
        options.screenSize = [] { return QSize(1024, 768); };
        AnalyticsTracker::setOptionsForTesting(options);
    }

    static AnalyticsTracker& initTracker()
    {
        // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
        // returning void.
        EXPECT_TRUE(AnalyticsTracker::init(
            QStringLiteral("UA-TEST-1"), QStringLiteral("example.test"), QStringLiteral("12345")));
        return *AnalyticsTracker::instance();
    }

    static void sendRun() { initTracker().sendEvent("Clipwright", "Run", "First", "0"); }
};

TEST_F(AnalyticsTrackerTest, NoTrackerBeforeInitOrAfterShutdown)
{
    EXPECT_EQ(AnalyticsTracker::instance(), nullptr);
    AnalyticsTracker& tracker = initTracker();
    EXPECT_EQ(AnalyticsTracker::instance(), &tracker);
    AnalyticsTracker::shutdown();
    EXPECT_EQ(AnalyticsTracker::instance(), nullptr);
}

TEST_F(AnalyticsTrackerTest, InitReplacesTheTracker)
{
    initTracker();
    ASSERT_TRUE(AnalyticsTracker::init(QStringLiteral("UA-2"), QStringLiteral("other.example"),
                                       QStringLiteral("987")));
    const AnalyticsTracker* tracker = AnalyticsTracker::instance();
    ASSERT_NE(tracker, nullptr);
    EXPECT_EQ(tracker->account(), QStringLiteral("UA-2"));
    EXPECT_EQ(tracker->hostName(), QStringLiteral("other.example"));
    EXPECT_EQ(tracker->domainHash(), QStringLiteral("987"));
}

TEST_F(AnalyticsTrackerTest, InitRefusesValuesThatWouldChangeTheHit)
{
    const AnalyticsTracker& previous = initTracker();
    // Each value contains a character that init must refuse: '&', '#', whitespace, CR LF, a
    // control character, DEL or a leading space. Each is tried in all three argument positions.
    const char* const unsafe[] = {"a&utmac=x", "a#b",   "a b",   "a\tb",
                                  "a\r\nb",    "a\x01", "a\x7f", " lead"};
    for (const char* value : unsafe) {
        const QString text = QString::fromLatin1(value);
        EXPECT_FALSE(AnalyticsTracker::init(text, QStringLiteral("h"), QStringLiteral("1")))
            << value;
        EXPECT_FALSE(AnalyticsTracker::init(QStringLiteral("a"), text, QStringLiteral("1")))
            << value;
        EXPECT_FALSE(AnalyticsTracker::init(QStringLiteral("a"), QStringLiteral("h"), text))
            << value;
    }
    // The tracker in place stays.
    EXPECT_EQ(AnalyticsTracker::instance(), &previous);
    EXPECT_EQ(previous.account(), QStringLiteral("UA-TEST-1"));
}

TEST_F(AnalyticsTrackerTest, SendsTheHitToTheCollector)
{
    fake_http_server server;
    server.on("/__utm.gif", {ok(gif, "image/gif")});
    useCollector(server.port());

    sendRun();

    ASSERT_TRUE(server.wait_for_requests(1, 10s));
    // Waiting for the request and then for idle lets the tracker's task finish before the record
    // is read. The final size check shows that only one request was made.
    ASSERT_TRUE(AnalyticsTracker::waitForIdleForTesting(10000));
    const recorded_request request = server.requests().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.version, "HTTP/1.0");
    EXPECT_EQ(request.path, "/__utm.gif");
    EXPECT_EQ(request.query, expectedQuery);
    EXPECT_EQ(request.header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0)");
    EXPECT_EQ(request.header("Connection"), "Keep-Alive");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(AnalyticsTrackerTest, TimeStampsAgreeAndTheDesktopIsMeasured)
{
    fake_http_server server;
    server.on("/__utm.gif", {ok(gif, "image/gif")});
    useCollector(server.port());
    // The real clock and the real (offscreen) desktop.
    AnalyticsTracker::Options options = AnalyticsTracker::options();
    // Null clock and screenSize select the real ones, so only the query's shape is checked. The \1
    // back-reference requires the same seconds value four times in the cookie fields, and the
    // screen dimensions must be nonzero.
    options.clock = nullptr;
    options.screenSize = nullptr;
    AnalyticsTracker::setOptionsForTesting(options);

    initTracker().sendEvent(QStringLiteral("Advertisement"), QStringLiteral("Show"),
                            QStringLiteral("ad 7"), QString());

    ASSERT_TRUE(server.wait_for_requests(1, 10s));
    const QString query = QString::fromStdString(server.requests().at(0).query);
    const QRegularExpression shape(QStringLiteral(
        "^utmwv=5\\.1\\.1&utms=3&utmn=\\d{8}&utmhn=example\\.test&utmt=event"
        "&utme=5\\(Advertisement\\*Show\\*ad%207\\)&utmcs=UTF-8&utmsr=[1-9]\\d*x[1-9]\\d*&.*"
        "&utmhid=\\d{8}&.*&utmcc=__utma%3D12345\\.\\d{8}\\.(\\d+)\\.\\1\\.\\1\\.1%3B%2B"
        "__utmz%3D12345\\.\\1\\.1\\.1\\.utmcsr.*&utmu=6AAAAAAAAAAAAAAAQ~$"));
    EXPECT_TRUE(shape.match(query).hasMatch()) << query.toStdString();
}

TEST_F(AnalyticsTrackerTest, SameMillisecondModuloGivesTheSameRandomNumbers)
{
    fake_http_server server;
    server.on("/__utm.gif", {ok(gif, "image/gif")});
    useCollector(server.port());
    AnalyticsTracker::Options options = AnalyticsTracker::options();
    qint64 now = fixedClockMs;
    options.clock = [&now] { return now; };
    AnalyticsTracker::setOptionsForTesting(options);

    AnalyticsTracker& tracker = initTracker();
    tracker.sendEvent(QStringLiteral("Tunewright"), QStringLiteral("Help"), QString(), QString());
    // 1015777 + 32767 = 1048544 leaves the remainder by 32767 at 0. So the second hit repeats the
    // first hit's numbers, while its time stamp becomes 1048.
    now += 32767;
    tracker.sendEvent(QStringLiteral("Tunewright"), QStringLiteral("Help"), QString(), QString());
    // 1048545 leaves remainder 1, so the third hit gets different numbers but keeps the time stamp
    // 1048.
    now += 1;
    tracker.sendEvent(QStringLiteral("Tunewright"), QStringLiteral("Help"), QString(), QString());

    ASSERT_TRUE(server.wait_for_requests(3, 10s));
    ASSERT_TRUE(AnalyticsTracker::waitForIdleForTesting(10000));
    const QRegularExpression numbers(
        QStringLiteral("utmn=(\\d+)&.*utmhid=(\\d+)&.*__utma%3D12345\\.(\\d+)\\.(\\d+)\\."));
    QStringList seen;
    QStringList stamps;
    for (const auto& request : server.requests()) {
        const auto match = numbers.match(QString::fromStdString(request.query));
        ASSERT_TRUE(match.hasMatch()) << request.query;
        seen << match.captured(1) + QLatin1Char(' ') + match.captured(2) + QLatin1Char(' ') +
                    match.captured(3);
        stamps << match.captured(4);
    }
    // The pool may deliver in any order: compare as sets.
    seen.sort();
    stamps.sort();
    EXPECT_EQ(seen.count(QStringLiteral("12498087 51856005 50333077")), 2)
        << seen.join(",").toStdString();
    // removeDuplicates returns how many entries it removed. The two seed-0 entries collapse into
    // one, and the third triple differs from both.
    EXPECT_EQ(seen.removeDuplicates(), 1);
    EXPECT_EQ(stamps, (QStringList{QStringLiteral("1015"), QStringLiteral("1048"),
                                   QStringLiteral("1048")}));
}

TEST_F(AnalyticsTrackerTest, FailingCollectorsEndTheTaskQuietly)
{
    const struct
    {
        const char* name;
        script answer;
    } cases[] = {
        {"not found", {reply(404, {{"Content-Length", "0"}})}},
        {"garbage status line", {send("garbage\r\n\r\n")}},
        {"reset", {reset()}},
        {"silent", {stall()}},
    };
    for (const auto& c : cases) {
        fake_http_server server;
        server.on("/__utm.gif", c.answer);
        // The 300 ms time-outs keep the silent case short. Each answer must still leave the
        // tracker idle within 10 s.
        useCollector(server.port(), 300);
        sendRun();
        EXPECT_TRUE(server.wait_for_requests(1, 10s)) << c.name;
        EXPECT_TRUE(AnalyticsTracker::waitForIdleForTesting(10000)) << c.name;
        // Ends the tracker while this iteration's server still exists. The next sendRun creates a
        // new tracker that uses the next case's port.
        AnalyticsTracker::shutdown();
    }
}

TEST_F(AnalyticsTrackerTest, NoListenerEndsTheTaskQuietly)
{
    quint16 port = 0;
    {
        fake_http_server closed;
        // The port comes from a server destroyed at the end of this block, so the connection is
        // expected to find no listener.
        port = closed.port();
    }
    useCollector(port, 300);
    sendRun();
    EXPECT_TRUE(AnalyticsTracker::waitForIdleForTesting(10000));
}

TEST_F(AnalyticsTrackerTest, ShutdownDropsQueuedHitsAndDoesNotWaitForTheNetwork)
{
    fake_http_server server;
    auto answer = std::make_shared<gate>();
    server.on("/__utm.gif", {wait_for(answer), ok(gif, "image/gif")});
    // With 60 s time-outs, only shutdown's 100 ms teardown wait can bound how long shutdown takes.
    useCollector(server.port(), 60000);
    AnalyticsTracker::Options options = AnalyticsTracker::options();
    options.teardownWaitMs = 100;
    AnalyticsTracker::setOptionsForTesting(options);

    AnalyticsTracker& tracker = initTracker();
    for (int i = 0; i < 6; ++i)
        tracker.sendEvent(QStringLiteral("Clipwright"), QStringLiteral("Paste"),
                          QStringLiteral("Succeeded: Clip"), QString());
    // Two hits wait on the collector, four are queued.
    ASSERT_TRUE(server.wait_for_requests(2, 10s));

    QElapsedTimer timer;
    timer.start();
    AnalyticsTracker::shutdown();
    EXPECT_LT(timer.elapsed(), 5000); // bounded by the teardown wait, not the 60 s time-out
    EXPECT_EQ(AnalyticsTracker::instance(), nullptr);

    // The two hits on the way finish; the queued ones were dropped.
    answer->release();
    EXPECT_TRUE(server.wait_for_idle(10s));
    // A third request within 300 ms would mean a queued hit was still sent after shutdown.
    EXPECT_FALSE(server.wait_for_requests(3, 300ms));
}

TEST_F(AnalyticsTrackerTest, ShutdownWithNothingSentReturnsAtOnce)
{
    // Shutdown with no tracker, and shutdown repeated, are both allowed, and both leave instance()
    // null.
    AnalyticsTracker::shutdown();
    initTracker();
    AnalyticsTracker::shutdown();
    AnalyticsTracker::shutdown();
    EXPECT_EQ(AnalyticsTracker::instance(), nullptr);
}

// Under the collection service's real host name and port, with the product's settings apart
// from the clock and the screen.
TEST(AnalyticsRealHost, SendsTheExactRequestToTheCollectionHost)
{
    // The test listens on port 80 and is addressed under the real collection host name, so the
    // assertion stops it unless it runs in the isolated runner.
    ASSERT_TRUE(in_isolated_runner()) << "run through tests/support/isolated-run";
    fake_http_server server(80);
    server.on_host("www.google-analytics.com", "/__utm.gif", {ok(gif, "image/gif")});

    AnalyticsTracker::Options options;
    // Checks the default host and port that this test keeps unchanged.
    EXPECT_EQ(options.collectionHost, QStringLiteral("www.google-analytics.com"));
    EXPECT_EQ(options.port, 80);
    options.clock = [] { return fixedClockMs; };
    options.screenSize = [] { return QSize(1024, 768); };
    AnalyticsTracker::setOptionsForTesting(options);
    ASSERT_TRUE(AnalyticsTracker::init(QStringLiteral("UA-TEST-1"), QStringLiteral("example.test"),
                                       QStringLiteral("12345")));
    AnalyticsTracker::instance()->sendEvent(QStringLiteral("Clipwright"), QStringLiteral("Run"),
                                            QStringLiteral("First"), QStringLiteral("0"));

    ASSERT_TRUE(server.wait_for_requests(1, 10s));
    EXPECT_TRUE(AnalyticsTracker::waitForIdleForTesting(10000));
    // The raw request is compared byte for byte, so the request line, the header order and the
    // final blank line are fixed as well.
    EXPECT_EQ(server.requests().at(0).raw,
              "GET /__utm.gif?" + expectedQuery +
                  " HTTP/1.0\r\n"
                  "Host: www.google-analytics.com\r\n"
                  "Accept: */*\r\n"
                  "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0)\r\n"
                  "Connection: Keep-Alive\r\n"
                  "\r\n");
    // A plain TEST has no TearDown, so the tracker is ended and the default options restored here.
    // An earlier failed ASSERT returns before reaching this.
    AnalyticsTracker::shutdown();
    AnalyticsTracker::setOptionsForTesting(AnalyticsTracker::Options());
}

} // namespace
