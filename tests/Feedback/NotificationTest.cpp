/*
 * Tests the notification service. On construction it counts runs, opens a thanks page when the
 * stored version is older than the running one, and starts a feed fetch. onLoaded then shows at
 * most one message box per day: the common message for an id not seen before, otherwise an update
 * notice for this platform. Its state lives in QSettings under Notification/ (runCount,
 * lastVersion, commonId, lastDate), and the fixture clears that before and after each test. make
 * builds a service whose feed never loads and whose message box is a recorder, so the tests drive
 * onLoaded by hand.
 */
#include "Feedback/Notification.h"
#include "ComponentModel/MetaTypes.h"
#include "Feedback/VersionCompare.h"
#include "analytics/AnalyticsTracker.h"
#include "support/OpenedUrls.h"
#include "support/WaitFor.h"
#include "support/fake_http_server.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace testsupport;
using namespace std::chrono_literals;
using Feedback::Notification;
using larkspire::appnotification::parse_notification_xml;

namespace {

TEST(VersionCompare, ComparesPartsAsNumbers)
{
    const struct
    {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {{"1.1.0.3", "1.1.0.25", -1}, {"1.1.0.25", "1.1.0.100", -1},
                 {"1.1.0.25", "1.1.0.25", 0}, {"1.2", "1.1.0.25", 1},
                 {"1.2", "1.2.0.0", 0},       {"0.0.0.0", "1.1.0.25", -1},
                 {"1.01", "1.1", 0},          {"1.1.0.25b", "1.1.0.25", 1},
                 {"1.x", "1.y", -1},          {"99999999999999999999", "1", 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(Feedback::compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(Feedback::compareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(NotificationRun, LabelsByRunCount)
{
    // Boundaries: 0 is First, 1 to 9 and 10 to 99 get their own labels, and 100 and above is More
    // than 100.
    const std::vector<std::pair<int, QString>> cases = {
        {0, "First"},          {1, "Less than 10"},   {9, "Less than 10"},
        {10, "Less than 100"}, {99, "Less than 100"}, {100, "More than 100"}};
    for (const auto& c : cases)
        EXPECT_EQ(Notification::runLabel(c.first), c.second) << c.first;
}

// Records the web pages the program asks the desktop to open.
struct Box
{
    // The message shown in the box.
    QString text;
    QString title;
    // Button labels, in the order passed to the box.
    QStringList buttons;
    // Index of the button preselected by the service.
    int defaultIndex;
    // Whether the box was asked to show the text as plain text rather than rich text.
    bool plainText;
};

class NotificationService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ComponentModel::registerMetaTypes();
        // The running version, compared with lastVersion for the thanks page and with feed
        // versions for update notices.
        QCoreApplication::setApplicationVersion("1.1.0.25");
        QSettings().clear();
    }
    void TearDown() override { QSettings().clear(); }

    // A service whose feed never arrives; its daily check is driven by hand.
    std::unique_ptr<Notification> make(int answer = 1)
    {
        // "::" never fetches, so no feed arrives on its own.
        std::unique_ptr<Notification> n(new Notification(nullptr, "::", "client", "Clipwright"));
        // Each box is recorded and answered with answer, the index of the chosen button; -1 stands
        // for no choice.
        n->setMessageBoxForTesting(
            [this, answer](const QString& text, QMessageBox::Icon, const QString& title,
                           const Mvvm::Dialog::Buttons& buttons, int defaultIndex, bool plainText) {
                QStringList names;
                for (const auto& b : buttons)
                    names << b.first;
                boxes.push_back(Box{text, title, names, defaultIndex, plainText});
                return answer;
            });
        // Clearing after construction discards any page the constructor opened, so only pages
        // opened by onLoaded remain.
        opener.urls.clear();
        return n;
    }

    testsupport::OpenedUrls opener{
        {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file")}};
    std::vector<Box> boxes;
};

TEST_F(NotificationService, FirstStartCountsOpensThanksAndStoresTheVersion)
{
    // With no lastVersion stored, the first construction opens webThanks, sets runCount to 1 and
    // stores the running version.
    QSettings().setValue("webThanks", "http://www.brindleclipper.example/thanks");
    Notification n(nullptr, "::", "client", "Clipwright");
    ASSERT_EQ(opener.urls.size(), 1);
    EXPECT_EQ(opener.urls[0], QUrl("http://www.brindleclipper.example/thanks"));
    QSettings settings;
    EXPECT_EQ(settings.value("Notification/runCount").toInt(), 1);
    EXPECT_EQ(settings.value("Notification/lastVersion").toString(), "1.1.0.25");
}

TEST_F(NotificationService, ThanksPageOpensOnlyWhenTheVersionWentUp)
{
    const struct
    {
        QVariant stored;
        bool opens;
    } cases[] = {{QVariant(), true},
                 {"1.1.0.25", false},
                 {"1.2", false},
                 {"1.1.0.3", true},
                 {"1.1.0.100", false}};
    for (const auto& c : cases) {
        QSettings settings;
        settings.clear();
        settings.setValue("webThanks", "http://www.brindleclipper.example/thanks");
        if (c.stored.isValid())
            settings.setValue("Notification/lastVersion", c.stored);
        opener.urls.clear();
        Notification n(nullptr, "::", "client", "Clipwright");
        EXPECT_EQ(opener.urls.size(), c.opens ? 1 : 0) << c.stored.toString().toStdString();
        EXPECT_EQ(QSettings().value("Notification/lastVersion").toString(), "1.1.0.25");
    }
}

TEST_F(NotificationService, EmptyThanksAddressOpensNothingAndRunCountGrows)
{
    // A runCount that is not a number reads as 0, so the first run stores 1 and the second stores
    // 2. Without webThanks, nothing opens.
    QSettings().setValue("Notification/runCount", "abc");
    {
        Notification n(nullptr, "::", "client", "Clipwright");
    }
    EXPECT_TRUE(opener.urls.empty());
    EXPECT_EQ(QSettings().value("Notification/runCount").toInt(), 1);
    {
        Notification n(nullptr, "::", "client", "Clipwright");
    }
    EXPECT_EQ(QSettings().value("Notification/runCount").toInt(), 2);
}

// The common message holds an escaped <b> that must reach the box as literal text. The update has
// one entry for this platform and one for another.
const char commonFeed[] = "<notification><id>n1</id><message>Gr\xC3\xBC\xC3\x9F\x65 "
                          "&lt;b&gt;</message>"
                          "<update><e name='linux-64'><message>Update</message>"
                          "<version>1.2.0.0</version><url>http://maker.test/get</url></e>"
                          "<e name='windows-32'><version>9.0</version></e></update>"
                          "</notification>";

// Builds a feed whose common message is empty and which has one update entry. Its message ends in
// the single byte 0xE9, which the update test expects as one Latin-1 character.
std::string updateFeed(const std::string& name, const std::string& version,
                       const std::string& url = "http://maker.test/get")
{
    return "<notification><id>n1</id><message></message><update><e name='" + name +
           "'><message>Update \xE9</message><version>" + version + "</version><url>" + url +
           "</url></e></update></notification>";
}

TEST_F(NotificationService, CommonMessageShowsOncePerIdAsPlainDecodedText)
{
    auto n = make();
    // First load: the unseen id n1 is shown as plain text with only Close, its entity decoded, and
    // then commonId and lastDate are stored.
    n->onLoaded(parse_notification_xml(commonFeed));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QString::fromUtf8("Gr\xC3\xBC\xC3\x9F\x65 <b>"));
    EXPECT_EQ(boxes[0].title, QCoreApplication::applicationName());
    EXPECT_EQ(boxes[0].buttons, QStringList{"Close"});
    EXPECT_EQ(boxes[0].defaultIndex, 0);
    EXPECT_TRUE(boxes[0].plainText);
    QSettings settings;
    EXPECT_EQ(settings.value("Notification/commonId").toString(), "n1");
    EXPECT_EQ(settings.value("Notification/lastDate").toDate(), QDate::currentDate());

    // Same day: nothing. Next day: the same id is skipped and the update is considered.
    n->onLoaded(parse_notification_xml(commonFeed));
    EXPECT_EQ(boxes.size(), 1u);
    n->setTodayForTesting([] { return QDate::currentDate().addDays(1); });
    n->onLoaded(parse_notification_xml(commonFeed));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].buttons, (QStringList{"Open Site", "Close"}));
    EXPECT_TRUE(opener.urls.empty());
}

TEST_F(NotificationService, UpdateNoticeFollowsVersionPlatformAndAnswer)
{
    const struct
    {
        const char* name;
        std::string feed;
        int answer;
        int boxes;
        QString opened;
    } cases[] = {
        {"newer, open", updateFeed("linux-64", "1.2.0.0"), 0, 1, "http://maker.test/get"},
        {"newer, close", updateFeed("linux-64", "1.2.0.0"), 1, 1, ""},
        {"newer, no answer", updateFeed("linux-64", "1.2.0.0"), -1, 1, ""},
        {"numerically older", updateFeed("linux-64", "1.1.0.3"), 0, 0, ""},
        {"numerically newer", updateFeed("linux-64", "1.1.0.100"), 0, 1, "http://maker.test/get"},
        {"same", updateFeed("linux-64", "1.1.0.25"), 0, 0, ""},
        {"other platform", updateFeed("windows-32", "9.0"), 0, 0, ""},
        {"file address", updateFeed("linux-64", "2.0", "file:///etc/passwd"), 0, 1, ""},
        {"custom scheme", updateFeed("linux-64", "2.0", "smb://host/x"), 0, 1, ""},
    };
    for (const auto& c : cases) {
        // Removing lastDate lets each case look again on the same day. The common message is
        // empty, so only the update entry can produce a box.
        QSettings().remove("Notification/lastDate");
        boxes.clear();
        // Answer 0 opens the update url, while 1 and -1 open nothing. Equal or older versions and
        // other platforms show no box. File and smb addresses still show the box but open nothing,
        // even with answer 0.
        auto n = make(c.answer);
        n->onLoaded(parse_notification_xml(c.feed));
        EXPECT_EQ(static_cast<int>(boxes.size()), c.boxes) << c.name;
        EXPECT_EQ(opener.urls.empty() ? QString() : opener.urls[0].toString(), c.opened) << c.name;
        if (!boxes.empty()) {
            EXPECT_EQ(boxes[0].text, QString::fromLatin1("Update \xE9")) << c.name;
        }
    }
}

TEST_F(NotificationService, DateSettingDecidesWhetherToLook)
{
    const struct
    {
        QVariant lastDate;
        bool shows;
    } cases[] = {{QDate::currentDate(), false},
                 {QDate::currentDate().addDays(-1), true},
                 {QDate::currentDate().addDays(3), false},
                 {QString("garbage"), true}};
    for (const auto& c : cases) {
        // A lastDate of today or a later day skips the look and leaves the setting unchanged.
        // Yesterday, or a value that is not a date, leads to a look.
        QSettings().setValue("Notification/lastDate", c.lastDate);
        // Removing commonId makes n1 count as unseen, so any look shows a box.
        QSettings().remove("Notification/commonId");
        boxes.clear();
        auto n = make();
        n->onLoaded(parse_notification_xml(commonFeed));
        EXPECT_EQ(boxes.size(), c.shows ? 1u : 0u) << c.lastDate.toString().toStdString();
        if (!c.shows) {
            EXPECT_EQ(QSettings().value("Notification/lastDate"), c.lastDate);
        }
    }
}

TEST_F(NotificationService, FeedFromTheServerIsShownAndFailuresTouchNothing)
{
    fake_http_server server;
    server.on("/n.xml", {ok(commonFeed, "text/xml")});
    server.on("/missing.xml", {reply(404, {{"Content-Length", "0"}})});

    // A 404 feed must show no box and write no lastDate.
    Notification failing(nullptr, QString::fromStdString(server.url("/missing.xml")),
                         "Brindle Clipper 1.1.0.25, linux-64", "Clipwright");
    failing.setMessageBoxForTesting([this](const QString& text, QMessageBox::Icon, const QString&,
                                           const Mvvm::Dialog::Buttons&, int, bool) {
        boxes.push_back(Box{text, {}, {}, 0, true});
        return -1;
    });
    // Waiting for the request, then for the server to go idle, then running the event loop gives
    // any late result time to be handled.
    ASSERT_TRUE(server.wait_for_requests(1, std::chrono::seconds(10)));
    ASSERT_TRUE(server.wait_for_idle(std::chrono::seconds(10)));
    QTest::qWait(100);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(QSettings().contains("Notification/lastDate"));

    Notification loading(nullptr, QString::fromStdString(server.url("/n.xml")),
                         "Brindle Clipper 1.1.0.25, linux-64", "Clipwright");
    loading.setMessageBoxForTesting([this](const QString& text, QMessageBox::Icon, const QString&,
                                           const Mvvm::Dialog::Buttons&, int, bool) {
        boxes.push_back(Box{text, {}, {}, 0, true});
        return -1;
    });
    ASSERT_TRUE(waitForEq([&] { return boxes.size(); }, size_t(1), 10s)) << "message boxes shown";
    // The client string passed to the constructor is sent as the User-Agent.
    EXPECT_EQ(server.requests_for("/n.xml").at(0).header("User-Agent"),
              "Brindle Clipper 1.1.0.25, linux-64");
}

TEST_F(NotificationService, FeedArrivingAfterTheServiceIsGoneIsDropped)
{
    fake_http_server server;
    auto g = std::make_shared<gate>();
    server.on("/n.xml", {wait_for(g), ok(commonFeed, "text/xml")});
    {
        // The service is destroyed while its request is held at the gate. Releasing it afterwards
        // must store nothing, so the late feed is dropped.
        Notification n(nullptr, QString::fromStdString(server.url("/n.xml")), "client",
                       "Clipwright");
        ASSERT_TRUE(g->wait_reached(std::chrono::seconds(10)));
    }
    g->release();
    ASSERT_TRUE(server.wait_for_idle(std::chrono::seconds(10)));
    QTest::qWait(100);
    EXPECT_FALSE(QSettings().contains("Notification/lastDate"));
}

TEST_F(NotificationService, RunIsReportedWhenTheTrackerExistsAndSkippedWhenNot)
{
    AnalyticsTracker::shutdown();
    {
        // With no tracker running, construction must still complete.
        Notification without(nullptr, "::", "client", "Clipwright");
    }

    fake_http_server collector;
    AnalyticsTracker::Options options;
    options.collectionHost = QStringLiteral("127.0.0.1");
    options.port = collector.port();
    // The tracker is pointed at the fake collector on loopback.
    AnalyticsTracker::setOptionsForTesting(options);
    ASSERT_TRUE(AnalyticsTracker::init("UA-1-1", "brindleclipper.example", "1"));
    // With runCount 100, the run report carries the label More than 100 and the value 100 in the
    // collector's request target.
    QSettings().setValue("Notification/runCount", 100);
    {
        Notification with(nullptr, "::", "client", "Clipwright");
    }
    ASSERT_TRUE(collector.wait_for_requests(1, std::chrono::seconds(10)));
    const std::string target = collector.requests().at(0).target;
    EXPECT_NE(target.find("Clipwright*Run*More%20than%20100)(100)"), std::string::npos) << target;
    AnalyticsTracker::shutdown();
    // Resetting the options keeps later tests from reporting to this collector.
    AnalyticsTracker::setOptionsForTesting(AnalyticsTracker::Options());
}

TEST_F(NotificationService, UnknownEventsReachQObject)
{
    // deleteLater posts a deferred-delete event that Notification must pass on to QObject, or the
    // object is never deleted.
    QPointer<Notification> n = new Notification(nullptr, "::", "client", "Clipwright");
    n->deleteLater();
    ASSERT_TRUE(waitFor([&] { return n.isNull(); })) << "the notification was not deleted";
}

} // namespace
