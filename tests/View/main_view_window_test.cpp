// The main window as a whole: the list and the advertisement strip sharing the height, the
// greeting over an empty list, the strip sliding in and out with the view model's advertisement
// state, the reported advertisement click, the question before closing, and the second start's
// call to the front.

#include "main_view_test_support.h"

#include "Feedback/Advertisement.h"
#include "analytics/AnalyticsTracker.h"
#include "support/WaitFor.h"
#include "support/fake_http_server.hpp"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace mainviewtest;
using namespace std::chrono_literals;

// Adds to the shared fixture a local advertisement feed that the view model loads and draws, and
// the central widget and strip by object name. Some tests here start global singletons, so
// teardown must also end them.
class MainViewWindow : public MainViewFixture
{
protected:
    void TearDown() override
    {
        // The window and view model go first, while the advertisement and tracker still exist;
        // only then are those globals ended.
        MainViewFixture::TearDown();
        Feedback::Advertisement::destroy();
        AnalyticsTracker::shutdown();
        // Resets the tracker's test options so the next test does not inherit this test's
        // collector port or timeouts.
        AnalyticsTracker::setOptionsForTesting(AnalyticsTracker::Options());
    }

    // An advertisement feed on 127.0.0.1 with one advertisement, loaded and drawn by the view
    // model as a paste would.
    void drawAdvertisement(testsupport::fake_http_server& server)
    {
        // The route is registered before the advertisement object is created, so its first fetch
        // of the feed is already answered.
        server.on("/ads.xml",
                  {testsupport::ok("<feed><group><target os='linux-64'><context>"
                                   "<ad id='ad-7' rate='1'><url>http://ads.test/7</url>"
                                   "<text>Watch your clips anywhere with the player</text></ad>"
                                   "</context></target></group></feed>",
                                   "text/xml")});
        // The feed address comes from the local server, so the advertisement never reaches the
        // outside network.
        Feedback::Advertisement::create(QStringLiteral("reelwrightbasic"),
                                        QStringLiteral("1.1.0.25"),
                                        QString::fromStdString(server.url("/ads.xml")));
        // The feed arrives asynchronously; this polls for up to ten seconds until a lookup finds
        // an advertisement, and fails with a message otherwise.
        ASSERT_TRUE(testsupport::waitFor(
            [] { return Feedback::Advertisement::instance()->find(QString()).found; }, 10s))
            << "no advertisement";
        // Loads that advertisement into the view model. The asserts stop the test at once unless
        // it became visible with the feed's id.
        model_->updateAdvertize();
        ASSERT_EQ(model_->adState(), MainViewModel::Visible);
        ASSERT_EQ(model_->adId(), QStringLiteral("ad-7"));
    }

    QWidget* central() const { return widget("centralWidget"); }
    QWidget* strip() const { return widget("adWidget"); }
};

// A slide of 0 leaves only the strip's top line under the list; a slide of 1 shows the whole strip
// above a two-pixel bottom margin.
TEST_F(MainViewWindow, ListAndStripShareTheHeightByHowFarTheStripIsShown)
{
    showWindow();
    auto* text = widget<QLabel>("adText");
    const QString shortText = QStringLiteral("Short");
    const QString longText =
        QString(QStringLiteral("A long advertisement that wraps. ")).repeated(8);
    int shortWrappedHeight = 0;

    const struct
    {
        bool wordWrap; // without it the strip has no height for a width: its size hint counts
        const QString& text;
    } strips[] = {{true, shortText}, {true, longText}, {false, shortText}};
    for (const auto& s : strips) {
        SCOPED_TRACE(s.wordWrap);
        SCOPED_TRACE(s.text.toStdString());
        text->setWordWrap(s.wordWrap);
        text->setText(s.text);
        QCoreApplication::processEvents(); // the strip's layout takes the new text in
        // The sequence ends back at 0 to check that the layout returns fully after the strip was
        // shown.
        for (const float slide : {0.0f, 0.5f, 1.0f, 0.0f}) {
            SCOPED_TRACE(slide);
            view_->setAdSlide(slide);
            // Lays out directly, so the geometry read below already reflects this slide.
            view_->layoutContainers();
            const int width = central()->width();
            const int height = central()->height();
            const QRect listRect = list()->geometry();
            const QRect stripRect = strip()->geometry();
            const int stripHeight = stripRect.height();
            ASSERT_GT(stripHeight, 0);
            ASSERT_LT(stripHeight, height / 2);
            EXPECT_EQ(stripRect.width(), width);
            EXPECT_EQ(listRect.topLeft(), QPoint(0, 0));
            EXPECT_EQ(listRect.width(), width);
            // The strip's top row overlaps the list's last row.
            EXPECT_EQ(stripRect.top(), listRect.bottom());
            if (slide == 0.0f) {
                EXPECT_EQ(listRect.height(), height); // only the strip's top line shows
            } else if (slide == 1.0f) {
                EXPECT_EQ(stripRect.bottom(), height - 2); // the whole strip shows
            } else {
                // Half the strip shows; a half pixel more of it than of the list.
                EXPECT_EQ(listRect.height(), height - (stripHeight + 1) / 2);
            }
        }
        // The comparison is by address, because each entry's text refers to one of the two local
        // strings.
        if (s.wordWrap && &s.text == &shortText)
            shortWrappedHeight = strip()->height();
        if (&s.text == &longText) {
            EXPECT_GT(strip()->height(), shortWrappedHeight); // the wrapped lines all fit
        }
    }

    // A bigger window gives the list all the new height.
    view_->setAdSlide(1.0f);
    // Any extra height after the resize goes to the list, and the strip stays pinned two pixels
    // above the bottom.
    view_->resize(700, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(list()->width(), 700);
    EXPECT_EQ(strip()->geometry().bottom(), central()->height() - 2);
}

TEST_F(MainViewWindow, GreetingShowsOverTheEmptyListOnly)
{
    showWindow();
    QWidget* greeting = widget("greetingsWidget");
    const auto expectGreetingOverTheList = [&] {
        ASSERT_TRUE(greeting->isVisible());
        EXPECT_EQ(greeting->parentWidget(), list()->viewport());
        // The greeting takes the list's full width and 95 percent of its height, truncated: a
        // 400-pixel list gives 380.
        EXPECT_EQ(greeting->geometry(), QRect(0, 0, list()->width(), int(0.95 * list()->height())));
    };
    expectGreetingOverTheList();

    const QString path = screenshotPath(QStringLiteral("main-view-empty.png"));
    EXPECT_TRUE(view_->grab().save(path)) << path.toStdString();

    // The first row hides the greeting, and a resize that lays the window out again must not bring
    // it back.
    auto item = addRow(State::Download);
    EXPECT_FALSE(greeting->isVisible());
    view_->resize(640, 700);
    QCoreApplication::processEvents();
    EXPECT_FALSE(greeting->isVisible());

    // Removing the last row shows the greeting again, sized to the list both before and after a
    // resize.
    model_->downloadList()->removeAt(0);
    QCoreApplication::processEvents();
    expectGreetingOverTheList();
    view_->resize(600, 500);
    QCoreApplication::processEvents();
    expectGreetingOverTheList();
}

TEST_F(MainViewWindow, StripSlidesInAfterItsPauseAndOutWhenHidden)
{
    // The server must outlive the advertisement's fetch, so it lives for the whole test.
    testsupport::fake_http_server server;
    showWindow();
    addRow(State::Download, L"A video on its way");
    ASSERT_EQ(view_->adSlide(), 0.0f);

    // Started before the advertisement is drawn, so the elapsed time covers the whole pause before
    // the slide.
    QElapsedTimer clock;
    clock.start();
    ASSERT_NO_FATAL_FAILURE(drawAdvertisement(server));
    EXPECT_EQ(widget<QLabel>("adText")->text(),
              QStringLiteral("<a href=\"http://ads.test/7\">Watch your clips anywhere with the "
                             "player</a>"));
    ASSERT_TRUE(testsupport::waitFor([this] { return view_->adSlide() > 0.0f; }, 10s))
        << "the strip did not start to slide in";
    // 1900 ms rather than 2000 leaves room for timer slack around the two-second pause.
    EXPECT_GE(clock.elapsed(), 1900); // the strip waits two seconds before it moves
    // The slide is a float that animates, so it is compared fuzzily at both ends.
    ASSERT_TRUE(testsupport::waitFor([this] { return qFuzzyCompare(view_->adSlide(), 1.0f); }, 10s))
        << "the strip stopped at " << view_->adSlide();
    EXPECT_EQ(strip()->geometry().bottom(), central()->height() - 2);
    QCoreApplication::processEvents();
    const QString path = screenshotPath(QStringLiteral("main-view-strip.png"));
    EXPECT_TRUE(view_->grab().save(path)) << path.toStdString();

    // The hide button closes the advertisement for this run and the strip slides out.
    QTest::mouseClick(widget<QAbstractButton>("adButton"), Qt::LeftButton);
    EXPECT_EQ(model_->adState(), MainViewModel::Closed);
    ASSERT_TRUE(testsupport::waitFor([this] { return qFuzzyIsNull(view_->adSlide()); }, 10s))
        << "the strip stopped at " << view_->adSlide();
    EXPECT_EQ(list()->height(), central()->height());
    // Asking again leaves the advertisement closed: closing lasts for the rest of the run.
    model_->updateAdvertize();
    EXPECT_EQ(model_->adState(), MainViewModel::Closed);
}

TEST_F(MainViewWindow, AdvertisementClickIsReportedWithItsId)
{
    testsupport::fake_http_server ads;
    testsupport::fake_http_server collector;
    // The collector answers the tracker's hit path with a small GIF, so each hit is recorded as a
    // request.
    collector.on("/__utm.gif", {testsupport::ok("GIF89a", "image/gif")});
    AnalyticsTracker::Options options;
    options.collectionHost = QStringLiteral("127.0.0.1");
    options.port = collector.port();
    options.openTimeoutMs = 2000;
    options.readTimeoutMs = 2000;
    // Points the tracker at the local collector with two-second timeouts; TearDown puts the
    // default options back.
    AnalyticsTracker::setOptionsForTesting(options);
    ASSERT_TRUE(AnalyticsTracker::init(QStringLiteral("UA-TEST-1"), QStringLiteral("example.test"),
                                       QStringLiteral("12345")));
    // Created before the window is shown, so any address opened from then on is caught instead of
    // launched.
    UrlCatcher catcher;
    showWindow();
    ASSERT_NO_FATAL_FAILURE(drawAdvertisement(ads));

    // A click on the advertisement's link in the strip's label.
    auto* text = widget<QLabel>("adText");
    // Six pixels in, at mid height, lands on the start of the link text.
    QTest::mouseClick(text, Qt::LeftButton, Qt::NoModifier, QPoint(6, text->height() / 2));
    ASSERT_TRUE(collector.wait_for_requests(1, 10s));
    // Waiting for idle as well ensures no second hit is still queued when the hits are counted.
    ASSERT_TRUE(AnalyticsTracker::waitForIdleForTesting(10000));
    const auto hits = collector.requests_for("/__utm.gif");
    ASSERT_EQ(hits.size(), 1u);
    // The event parameter carries the category, the action and the advertisement's id.
    EXPECT_NE(hits[0].query.find("utme=5(Advertisement*Click*ad-7)"), std::string::npos)
        << hits[0].query;
    // The click only reports; the strip's label opens nothing.
    EXPECT_TRUE(catcher.urls.isEmpty());
}

TEST_F(MainViewWindow, ClosingWithUnfinishedDownloadsAsksAndCancelKeepsTheWindow)
{
    showWindow();
    addRow(State::Download);
    QString asked;
    // The handler answers the next modal: it records the question and presses Cancel.
    answerModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        asked = box->text();
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("Cancel"))
                button->click();
    });
    // A cancelled close returns false, and nothing is saved, as the next expectations check.
    EXPECT_FALSE(view_->close());
    EXPECT_EQ(asked,
              QStringLiteral("Some downloads are not finished yet. Are you sure want to quit?"));
    EXPECT_TRUE(view_->isVisible());
    EXPECT_FALSE(QSettings().contains(QStringLiteral("geometry")));
    EXPECT_FALSE(QSettings().contains(QStringLiteral("state")));

    // The second close is answered with Quit, which lets the close go through and writes the
    // settings.
    answerModal([](QWidget* modal) {
        for (QAbstractButton* button : qobject_cast<QMessageBox*>(modal)->buttons())
            if (button->text() == QStringLiteral("Quit"))
                button->click();
    });
    // The resize comes before the close, so the saved geometry holds this size.
    view_->resize(610, 480);
    EXPECT_TRUE(view_->close());
    EXPECT_FALSE(view_->isVisible());
    const QByteArray geometry = QSettings().value(QStringLiteral("geometry")).toByteArray();
    EXPECT_FALSE(geometry.isEmpty());
    EXPECT_FALSE(QSettings().value(QStringLiteral("state")).toByteArray().isEmpty());

    // The next window comes back at that size.
    View::MainView next(factory_.get(), nullptr);
    EXPECT_EQ(next.size(), QSize(610, 480));
}

TEST_F(MainViewWindow, ClosingWithNothingRunningAsksNothing)
{
    showWindow();
    // A finished row counts as nothing running, so no modal handler is registered and the close
    // goes straight through.
    addRow(State::Done);
    EXPECT_TRUE(view_->close());
    EXPECT_TRUE(QSettings().contains(QStringLiteral("geometry")));
}

TEST_F(MainViewWindow, SecondStartRestoresAMinimisedWindowAndBringsItToTheFront)
{
    showWindow();
    view_->showMinimized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(view_->isMinimized());
    // Called by name through the meta-object, as a second start would reach the running window.
    QMetaObject::invokeMethod(view_.get(), "notifyUser");
    QCoreApplication::processEvents();
    EXPECT_FALSE(view_->isMinimized());
    EXPECT_TRUE(view_->isVisible());
    // Activation passes through the window system asynchronously, so it is polled for up to five
    // seconds.
    EXPECT_TRUE(testsupport::waitFor([this] { return view_->isActiveWindow(); }, 5s))
        << "the window did not come to the front";
}

} // namespace
