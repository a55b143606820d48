// The main view model's advertisement strip, fed by the advertisement service from a fake feed on
// 127.0.0.1: the draw after a paste, its escaped text and link, the closed strip, and the
// message boxes whose text comes from outside.

#include "ComponentModel/MetaTypes.h"
#include "ComponentModel/NotifySelection.h"
#include "ComponentModel/PropertyChangedSignalArgs.h"
#include "Feedback/Advertisement.h"
#include "Mvvm/Dialog.h"
#include "Mvvm/Factory.h"
#include "ViewModel/DownloadEngine.h"
#include "ViewModel/DownloadItemViewModel.h"
#include "ViewModel/DownloadListViewModel.h"
#include "ViewModel/MainViewModel.h"

#include "support/OpenedUrls.h"
#include "support/fake_http_server.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using Feedback::Advertisement;
using ViewModel::DownloadEngine;
using ViewModel::DownloadItemViewModel;
using ViewModel::MainViewModel;
using namespace testsupport;
namespace dl = larkspire::downloader;

namespace {

// What a message box showed, and the answer it got from a timer.
struct BoxSeen
{
    // Set only when the timer found a message box, so a test can tell a box that was answered from
    // one that never opened.
    bool shown = false;
    QString text;
    // Starts as AutoText, so a test expecting PlainText fails when no box was seen.
    Qt::TextFormat format = Qt::AutoText;
};

// Answers the next message box with the button of that text (none: closes it).
class BoxAnswerer : public QObject
{
public:
    // The timer starts here, so the answerer must be built before the call that opens the modal
    // box; the box's own event loop then runs the 5 ms timer. When the answerer is destroyed, its
    // timer member goes with it, and a box opened later goes unanswered.
    BoxAnswerer(QString button, BoxSeen& seen) : button_(std::move(button)), seen_(seen)
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            // Polls until the active modal widget is a message box; anything else, or nothing,
            // just waits for the next tick.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Stopped before clicking, so each answerer handles only one box.
            timer_.stop();
            seen_.shown = true;
            seen_.text = box->text();
            seen_.format = box->textFormat();
            // Text and format are copied before the click, while the box still exists. The button
            // is matched on its exact text, for example "Cancel".
            const auto buttons = box->buttons();
            for (QAbstractButton* b : buttons) {
                if (b->text() == button_) {
                    b->click();
                    return;
                }
            }
            // No button matched, which includes an empty answer, so the box is closed with result
            // -1.
            box->done(-1);
        });
        timer_.start(5);
    }

private:
    QString button_;
    BoxSeen& seen_;
    QTimer timer_;
};

// A feed of one advertisement for any client (no region, locale or version list).
std::string feedOf(const std::string& id, const std::string& urlXml, const std::string& textXml)
{
    // The url and text pieces are placed into the XML as they are, so callers pass them already
    // escaped, such as "&amp;". The id goes inside a single-quoted attribute.
    return "<feed><group><target os='linux-64'><context><ad id='" + id + "' rate='1'><url>" +
           urlXml + "</url><text>" + textXml + "</text></ad></context></target></group></feed>";
}

class MainViewModelAd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ComponentModel::registerMetaTypes();
        // Clears the default settings store, so values written by an earlier test do not carry
        // over.
        QSettings().clear();
        DownloadEngine::setUsageReporter(
            [this](const QString& c, const QString& a, const QString& l) {
                // Each report is joined with '/', for example "Advertisement/Show/ad 7", so tests
                // can compare whole lists.
                usage << (c + QLatin1Char('/') + a + QLatin1Char('/') + l);
            });
        // Parses are never answered: the pasted rows stay in Parse.
        DownloadEngine::setParseFunction(
            [](const std::string&, dl::url_parser::ParseMode, dl::url_parser::parse_callback) {});
        factory = std::make_unique<Mvvm::Factory>();
        // The dialog is given the factory's pointer. It is declared after the factory, so it is
        // destroyed first.
        dialog = std::make_unique<Mvvm::Dialog>(factory.get());
    }

    void TearDown() override
    {
        // Drops the advertisement service, so the next test's create starts from nothing.
        Advertisement::destroy();
        DownloadEngine::setUsageReporter({});
        DownloadEngine::setParseFunction({});
    }

    // Serves the feed and waits until the service has it.
    void loadFeed(const std::string& feed)
    {
        // Each load gets its own path, "/ads1.xml", "/ads2.xml" and so on, so a loop serves a
        // distinct document on each call.
        const std::string path = "/ads" + std::to_string(++feeds) + ".xml";
        server.on(path, {ok(feed, "text/xml")});
        Advertisement::create("reelwrightbasic", "1.1.0.25",
                              QString::fromStdString(server.url(path)));
        // Waits up to 10 s until an empty-key lookup reports an advertisement. Without that, a
        // paste could be drawn before any advertisement is known.
        ASSERT_TRUE(
            QTest::qWaitFor([] { return Advertisement::instance()->find(QString()).found; }, 10000))
            << "the feed did not load";
    }

    // The clipboard is set before paste() so the model reads the new text. An empty answer closes
    // any box the paste opens, and with no box the answerer simply goes away.
    static void paste(MainViewModel& model, const QString& text, const QString& answer = {})
    {
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
        BoxSeen seen;
        BoxAnswerer answerer(answer, seen);
        model.paste();
    }

    fake_http_server server;
    int feeds = 0;
    testsupport::OpenedUrls urls; // no test starts a program
    QStringList usage;
    std::unique_ptr<Mvvm::Factory> factory;
    std::unique_ptr<Mvvm::Dialog> dialog;
};

TEST_F(MainViewModelAd, APasteDrawsTheAdvertisementAndEachFurtherPasteDrawsAgain)
{
    loadFeed(feedOf("ad 7", "http://ads.test/sale", "Big sale"));
    MainViewModel model(dialog.get());
    // Both spies exist before the first paste, so every signal it causes is counted.
    QSignalSpy states(&model, &MainViewModel::adStateChanged);
    QSignalSpy changes(&model, &ComponentModel::NotifyObject::propertyChanged);
    EXPECT_EQ(model.adState(), MainViewModel::Hidden);

    paste(model, "http://vimeo.com/1");
    EXPECT_EQ(model.adState(), MainViewModel::Visible);
    EXPECT_EQ(model.property("adState").value<MainViewModel::AdState>(), MainViewModel::Visible);
    EXPECT_EQ(model.adId(), "ad 7");
    EXPECT_EQ(model.property("adText").toString(), "<a href=\"http://ads.test/sale\">Big sale</a>");
    ASSERT_EQ(states.size(), 1);
    const auto stateArgs = states[0][0].value<ComponentModel::PropertyChangedSignalArgs>();
    EXPECT_EQ(stateArgs.propertyName(), "adState");
    EXPECT_EQ(stateArgs.value().value<MainViewModel::AdState>(), MainViewModel::Visible);
    QStringList changed;
    for (const auto& args : changes)
        changed << args[0].value<ComponentModel::PropertyChangedSignalArgs>().propertyName();
    // adText is announced exactly once through the generic propertyChanged signal.
    EXPECT_EQ(changed.count("adText"), 1);
    EXPECT_EQ(usage, QStringList{"Advertisement/Show/ad 7"});

    // Another draw while on show: another "Show", no change of state.
    paste(model, "http://vimeo.com/2");
    // The second paste reports "Show" again, while adState stays Visible and adStateChanged stays
    // at one.
    EXPECT_EQ(usage, (QStringList{"Advertisement/Show/ad 7", "Advertisement/Show/ad 7"}));
    EXPECT_EQ(states.size(), 1);
    EXPECT_EQ(model.downloadList()->count(), 2);
}

TEST_F(MainViewModelAd, FeedTextIsEscapedAndOnlyAWebAddressBecomesALink)
{
    struct Case
    {
        const char* urlXml; // as the feed carries it
        const char* textXml;
        QString adText;
    } cases[] = {
        {"http://ads.test/?a=1&amp;b=2", "&lt;b&gt;Buy&lt;/b&gt; &amp; save",
         "<a href=\"http://ads.test/?a=1&amp;b=2\">&lt;b&gt;Buy&lt;/b&gt; &amp; save</a>"},
        {"https://ads.test/p", "Sale", "<a href=\"https://ads.test/p\">Sale</a>"},
        {"HTTP://ADS.TEST/", "Sale", "<a href=\"HTTP://ADS.TEST/\">Sale</a>"},
        {"javascript:alert(1)", "Sale", "Sale"},
        {"file:///etc/passwd", "&lt;img src=\"/etc/x.png\"&gt;",
         "&lt;img src=&quot;/etc/x.png&quot;&gt;"},
        {"mailto:a@ads.test", "Sale", "Sale"},
        {"", "Sale", "Sale"},
        // Quotes and brackets cannot break out of the address: such an address is no link.
        {"http://ads.test/\"&gt;&lt;img src=x&gt;", "Sale", "Sale"},
    };
    // Each case builds a new model on a freshly served feed, so every case starts Hidden.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.urlXml);
        loadFeed(feedOf("ad", c.urlXml, c.textXml));
        MainViewModel model(dialog.get());
        paste(model, "http://vimeo.com/1");
        ASSERT_EQ(model.adState(), MainViewModel::Visible);
        EXPECT_EQ(model.adText(), c.adText);
    }
}

TEST_F(MainViewModelAd, AClosedStripStaysClosedForTheRun)
{
    loadFeed(feedOf("ad 1", "http://ads.test/", "Sale"));
    struct Case
    {
        bool drawnFirst;
    } cases[] = {{true}, {false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawnFirst);
        usage.clear();
        MainViewModel model(dialog.get());
        if (c.drawnFirst)
            paste(model, "http://vimeo.com/1");
        QSignalSpy states(&model, &MainViewModel::adStateChanged);
        // setProperty returning true shows adState can be written through the meta-object. The
        // setter call that follows repeats the same value, and the spy still counting one shows
        // that repeat is not signalled.
        EXPECT_TRUE(model.setProperty("adState", QVariant::fromValue(MainViewModel::Closed)));
        model.setAdState(MainViewModel::Closed);
        ASSERT_EQ(states.size(), 1);
        EXPECT_EQ(states[0][0]
                      .value<ComponentModel::PropertyChangedSignalArgs>()
                      .value()
                      .value<MainViewModel::AdState>(),
                  MainViewModel::Closed);
        // Snapshot of the text, used to show that later pastes leave it alone.
        const QString before = model.adText();

        paste(model, "http://vimeo.com/2");
        // An explicit update is refused too, not only the draw that comes with a paste.
        model.updateAdvertize();
        EXPECT_EQ(model.adState(), MainViewModel::Closed);
        EXPECT_EQ(states.size(), 1);
        EXPECT_EQ(model.adText(), before);
        // Only the case drawn before closing reports a "Show".
        EXPECT_EQ(usage.count("Advertisement/Show/ad 1"), c.drawnFirst ? 1 : 0);
    }
}

TEST_F(MainViewModelAd, NothingIsDrawnWithoutAFeedOrAfterAPasteThatAddsNoRow)
{
    {
        // No service at all, and a service whose feed has not arrived.
        MainViewModel model(dialog.get());
        // TearDown destroyed the previous service and this block has created none yet, so this
        // paste runs with no service at all.
        paste(model, "http://vimeo.com/1");
        // The gate holds the response, so create returns while the feed has not arrived.
        auto g = std::make_shared<gate>();
        server.on("/slow.xml",
                  {wait_for(g), ok(feedOf("ad", "http://ads.test/", "x"), "text/xml")});
        Advertisement::create("reelwrightbasic", "1.1.0.25",
                              QString::fromStdString(server.url("/slow.xml")));
        paste(model, "http://vimeo.com/2");
        EXPECT_EQ(model.adState(), MainViewModel::Hidden);
        EXPECT_TRUE(model.adId().isEmpty());
        // Releases the held response, so the server can finish it before the fixture is torn down.
        g->release();
    }
    loadFeed(feedOf("ad 2", "http://ads.test/", "Sale"));
    MainViewModel model(dialog.get());
    usage.clear();
    // Each of these pastes opens a box that is answered by its button text. The test then expects
    // no row, no draw and no opened URL.
    paste(model, "word", "Close");
    paste(model, "foo:bar", "Close");
    paste(model, "http://www.youtube.com/watch?v=a&list=PL1", "Cancel");
    EXPECT_EQ(model.downloadList()->count(), 0);
    EXPECT_EQ(model.adState(), MainViewModel::Hidden);
    EXPECT_FALSE(usage.contains("Advertisement/Show/ad 2"));
    EXPECT_TRUE(urls.urls.isEmpty());
}

TEST_F(MainViewModelAd, TheRemoveQuestionShowsAPageTitleAsPlainText)
{
    QTemporaryDir files;
    // A page title may carry markup; the saved file is named after it.
    const QString name = "<b>Bold</b><img src=x> &amp; more";
    // '/' becomes '_' so the title can be a file name, which is why the expected text contains
    // "<_b>".
    const QString path = files.filePath(QString(name).replace('/', '_') + ".mp4");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("video");
    }
    QDomDocument document;
    QDomElement element = document.createElement("Item");
    element.setAttribute("filename", path);
    element.setAttribute("url", "http://vimeo.com/1");
    element.setAttribute("duration", 1000);
    // The item is loaded from an XML element pointing at the file written above, not from a
    // download.
    QSharedPointer<DownloadItemViewModel> item(new DownloadItemViewModel(nullptr));
    ASSERT_TRUE(item->readXml(document, element));

    MainViewModel model(dialog.get());
    model.downloadList()->append(item.staticCast<QObject>());
    // Selects row 0 so removeItem acts on this item.
    model.selection()->setCurrentIndex(0);
    BoxSeen seen;
    {
        // The answerer is scoped so its timer is gone before the asserts run. "Cancel" leaves the
        // list at one row.
        BoxAnswerer answerer("Cancel", seen);
        model.removeItem();
    }
    ASSERT_TRUE(seen.shown);
    // Plain text format makes the markup in the title show as literal characters.
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.text, "Are you sure want to remove \"" + item->title() + "\"?");
    EXPECT_TRUE(seen.text.contains("<b>Bold<_b><img src=x> &amp; more")) << seen.text.toStdString();
    EXPECT_EQ(model.downloadList()->count(), 1);
}

} // namespace
