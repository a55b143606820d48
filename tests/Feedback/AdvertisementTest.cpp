/*
 * Tests the advertisement singleton, which fetches an XML feed over HTTP and answers find() from
 * the loaded entry. Advertisement::create builds or replaces the single instance, and the fetch
 * outcome arrives later as a posted AdvertisementEvent handled on the event loop. Tests watch
 * outcomes through an event filter, poll find() with waitFor, and use fake-server gates to keep a
 * reply pending while they act. Separate tests cover locale splitting, and check that the outcome
 * functors post to a receiver only while its guard still holds it.
 */
#include "Feedback/Advertisement.h"
#include "ComponentModel/MetaTypes.h"
#include "ComponentModel/ReceiverGuard.h"
#include "Feedback/AdvertisementEvent.h"
#include "Feedback/AdvertisementFunctor.h"
#include "Feedback/NotificationEvent.h"
#include "Feedback/NotificationFunctor.h"
#include "support/WaitFor.h"
#include "support/fake_http_server.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace testsupport;
using namespace std::chrono_literals;
using Feedback::Advertisement;
using State = larkspire::advertisement::provider::State;

namespace {

// Records the outcomes that reach an object, before the object handles them.
class OutcomeRecorder : public QObject
{
public:
    // The filter sees each event before Advertisement's own handler. Returning false passes the
    // event on, so recording does not change the behaviour under test.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == Feedback::AdvertisementEvent::EventType)
            states.push_back(static_cast<Feedback::AdvertisementEvent*>(event)->state());
        return false;
    }
    std::vector<State> states;
};

// Feeds are served to a client whose locale the test does not choose: no group carries a
// region or locale list.
const char feed[] = "<feed><group><target os='linux-64'><context>"
                    "<ad id='ad-\xC3\xA9' rate='1'><url>http://ads.test/\xC3\xA9</url>"
                    "<text>Gr\xC3\xBC\xC3\x9F\x65</text></ad>"
                    "</context></target></group></feed>";

class AdvertisementService : public ::testing::Test
{
protected:
    void SetUp() override { ComponentModel::registerMetaTypes(); }
    // destroy after each test drops the singleton, so the next create starts with nothing loaded.
    void TearDown() override { Advertisement::destroy(); }
};

TEST_F(AdvertisementService, FindsNothingBeforeTheFeedArrives)
{
    fake_http_server server;
    auto g = std::make_shared<gate>();
    // The gate holds the reply, so find runs while the request is still pending.
    server.on("/ads.xml", {wait_for(g), ok(feed, "text/xml")});
    Advertisement::create("reelwrightbasic", "1.1.0.25",
                          QString::fromStdString(server.url("/ads.xml")));
    // With no feed yet, find reports found false and empty id, url and text.
    const Feedback::AdvertisementInfo info = Advertisement::instance()->find(QString());
    EXPECT_FALSE(info.found);
    EXPECT_TRUE(info.id.isEmpty() && info.url.isEmpty() && info.text.isEmpty());
    // Releasing lets the server finish the held reply before TearDown destroys the instance.
    g->release();
}

TEST_F(AdvertisementService, LoadedFeedGivesTextIntactAndIdsByteForByte)
{
    fake_http_server server;
    server.on("/ads.xml", {ok(feed, "text/xml")});
    Advertisement::create("reelwrightbasic", "1.1.0.25",
                          QString::fromStdString(server.url("/ads.xml")));
    ASSERT_TRUE(waitFor([] { return Advertisement::instance()->find(QString()).found; }, 10s))
        << "no advertisement";
    const Feedback::AdvertisementInfo info = Advertisement::instance()->find(QString());
    EXPECT_EQ(info.text, QString::fromUtf8("Gr\xC3\xBC\xC3\x9F\x65"));
    // id and url are expected as fromLatin1 of the raw bytes, one character per byte, while text
    // is decoded as UTF-8.
    EXPECT_EQ(info.id, QString::fromLatin1("ad-\xC3\xA9"));
    EXPECT_EQ(info.url, QString::fromLatin1("http://ads.test/\xC3\xA9"));
    // Exactly one request is expected, with a fixed User-Agent.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("User-Agent"), "larkspire(Linux)");
}

TEST_F(AdvertisementService, DisplayTextThatIsNotUtf8ShowsReplacementCharacters)
{
    fake_http_server server;
    // The byte 0xFF is invalid UTF-8, so decoding puts U+FFFD between a and b. These single-letter
    // tags still produce an advertisement.
    server.on("/ads.xml", {ok("<f><g><t><c><e rate='1'><text>a\xFF"
                              "b</text></e></c></t></g></f>",
                              "text/xml")});
    Advertisement::create("e", "1", QString::fromStdString(server.url("/ads.xml")));
    ASSERT_TRUE(waitFor([] { return Advertisement::instance()->find(QString()).found; }, 10s))
        << "no advertisement";
    EXPECT_EQ(Advertisement::instance()->find(QString()).text, QString::fromUtf8("a\xEF\xBF\xBD"
                                                                                 "b"));
}

TEST_F(AdvertisementService, BadAddressIsPostedDuringConstructionAndStoresNothing)
{
    // "::" is not a usable address. The invalid-url outcome is posted during construction, so it
    // is still queued when the filter is installed and the filter sees it.
    Advertisement::create("e", "1", "::");
    OutcomeRecorder recorder;
    Advertisement::instance()->installEventFilter(&recorder);
    EXPECT_TRUE(recorder.states.empty()); // posted, not yet handled
    // Processing events delivers the one queued outcome.
    QCoreApplication::processEvents();
    ASSERT_EQ(recorder.states,
              std::vector<State>{larkspire::advertisement::provider::state_invalid_url});
    EXPECT_FALSE(Advertisement::instance()->find(QString()).found);
}

TEST_F(AdvertisementService, FailedFeedsLeaveNoAdvertisementAndAreNotFetchedAgain)
{
    fake_http_server server;
    server.on("/missing.xml", {reply(404, {{"Content-Length", "0"}})});
    // A bare entry with no text or url gives one outcome and no advertisement, just as the 404
    // does.
    server.on("/broken.xml", {ok("<f><g><t><c><e/></c></t></g></f>", "text/xml")});
    for (const char* path : {"/missing.xml", "/broken.xml"}) {
        // Each create replaces the previous instance, so each round installs a fresh recorder.
        Advertisement::create("e", "1", QString::fromStdString(server.url(path)));
        OutcomeRecorder recorder;
        Advertisement::instance()->installEventFilter(&recorder);
        ASSERT_TRUE(waitForEq([&] { return recorder.states.size(); }, size_t(1), 10s)) << path;
        EXPECT_FALSE(Advertisement::instance()->find(QString()).found) << path;
        // The short wait gives any refetch time to show up; the request count must stay at one.
        QTest::qWait(50);
        EXPECT_EQ(server.requests_for(path).size(), 1u);
        Advertisement::instance()->removeEventFilter(&recorder);
    }
    // Creating the second instance did not request the 404 path again.
    EXPECT_EQ(server.requests_for("/missing.xml").size(), 1u);
}

TEST_F(AdvertisementService, SecondCreateReplacesTheFirstAndDropsItsLateOutcome)
{
    fake_http_server server;
    auto g = std::make_shared<gate>();
    server.on("/slow.xml", {wait_for(g), ok(feed, "text/xml")});
    server.on("/missing.xml", {reply(404, {{"Content-Length", "0"}})});
    Advertisement::create("e", "1", QString::fromStdString(server.url("/slow.xml")));
    QPointer<Advertisement> first = Advertisement::instance();
    // wait_reached confirms that the first instance's request is held at the gate before that
    // instance is replaced.
    ASSERT_TRUE(g->wait_reached(std::chrono::seconds(10)));

    Advertisement::create("e", "1", QString::fromStdString(server.url("/missing.xml")));
    // The second create deletes the first instance at once, so the QPointer is already null.
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(Advertisement::instance(), nullptr);
    OutcomeRecorder recorder;
    Advertisement::instance()->installEventFilter(&recorder);
    // The 404 from the second instance supplies its single outcome.
    ASSERT_TRUE(waitForEq([&] { return recorder.states.size(); }, size_t(1), 10s));

    // Releasing the gate lets the first instance's request complete. Its result must not reach the
    // new instance, so the count stays at one and find stays empty.
    g->release();
    ASSERT_TRUE(server.wait_for_idle(std::chrono::seconds(10)));
    QTest::qWait(100);
    EXPECT_EQ(recorder.states.size(), 1u);
    EXPECT_FALSE(Advertisement::instance()->find(QString()).found);
}

TEST_F(AdvertisementService, DestroyLeavesNoInstanceAndUnknownEventsReachQObject)
{
    Advertisement::create("e", "1", "::");
    Advertisement::destroy();
    EXPECT_EQ(Advertisement::instance(), nullptr);

    // An instance built directly with new is not the singleton. deleteLater posts a
    // deferred-delete event that Advertisement must pass on to QObject, or the object is never
    // deleted.
    QPointer<Advertisement> own = new Advertisement("e", "1", "::");
    own->deleteLater();
    ASSERT_TRUE(waitFor([&] { return own.isNull(); })) << "the advertisement was not deleted";
}

TEST(AdvertisementLocale, SplitsLanguageAndCountry)
{
    const struct
    {
        QString name, language, country;
    } cases[] = {{"en_US", "en", "US"}, {"de", "de", ""}, {"C", "C", ""}, {"", "", ""}};
    for (const auto& c : cases) {
        QString language = "x";
        QString country = "x";
        Advertisement::splitLocaleName(c.name, language, country);
        EXPECT_EQ(language, c.language) << c.name.toStdString();
        EXPECT_EQ(country, c.country) << c.name.toStdString();
    }
}

// A receiver that keeps the events it gets.
class EventSink : public QObject
{
public:
    // Accepting every event and storing its type shows which events were posted and in what order.
    bool event(QEvent* e) override
    {
        types.push_back(e->type());
        return true;
    }
    std::vector<QEvent::Type> types;
};

TEST(FeedbackFunctors, AdvertisementPostsEveryOutcomeNotificationOnlySuccess)
{
    EventSink sink;
    // The guard refers to the sink, and the functors post to it only while the guard still holds
    // it.
    auto guard = ComponentModel::makeReceiverGuard(&sink);
    const Feedback::AdvertisementFunctor ad(guard);
    // The advertisement functor posts one event for every state, failures included.
    for (State s : {larkspire::advertisement::provider::state_loaded,
                    larkspire::advertisement::provider::state_invalid_url,
                    larkspire::advertisement::provider::state_download_failed,
                    larkspire::advertisement::provider::state_parse_failed})
        ad(s, {});
    const Feedback::NotificationFunctor note(guard);
    // The notification functor posts only for success with a parsed feed. Failure, and success
    // with an empty value, post nothing, so five events are expected in total.
    note(false, {});
    note(true, {}); // success without a feed carries nothing to show
    note(true, larkspire::appnotification::parse_notification_xml("<notification/>"));
    EXPECT_TRUE(sink.types.empty()); // posted, not sent
    QCoreApplication::processEvents();
    EXPECT_EQ(sink.types, (std::vector<QEvent::Type>{Feedback::AdvertisementEvent::EventType,
                                                     Feedback::AdvertisementEvent::EventType,
                                                     Feedback::AdvertisementEvent::EventType,
                                                     Feedback::AdvertisementEvent::EventType,
                                                     Feedback::NotificationEvent::EventType}));

    // After clear, further functor calls post nothing, so the count stays at five.
    guard->clear();
    ad(larkspire::advertisement::provider::state_loaded, {});
    QCoreApplication::processEvents();
    EXPECT_EQ(sink.types.size(), 5u);
}

TEST(AdvertisementRealHost, LoadsTheMakersFeedByName)
{
    // The server binds port 80 and routes by host name, so the test refuses to run outside the
    // isolated runner. It has no fixture, so it registers meta types and destroys the instance
    // itself.
    ASSERT_TRUE(in_isolated_runner()) << "run through tests/support/isolated-run";
    ComponentModel::registerMetaTypes();
    fake_http_server server(80);
    server.on_host("www.brindleclipper.example", "/files/advertisement/reelwrightbasic.xml",
                   {ok(feed, "text/xml")});
    Advertisement::create(
        "reelwrightbasic", "1.1.0.25",
        "http://www.brindleclipper.example/files/advertisement/reelwrightbasic.xml");
    EXPECT_TRUE(waitFor([] { return Advertisement::instance()->find(QString()).found; }, 10s))
        << "no advertisement";
    Advertisement::destroy();
}

} // namespace
