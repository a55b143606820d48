// The main view model: pastes and their questions, playlist rows, removing, closing, the paste
// icon and the finished-downloads file, with the engine and the user played by the test.

#include "ComponentModel/MetaTypes.h"
#include "ComponentModel/NotifySelection.h"
#include "Mvvm/Dialog.h"
#include "Mvvm/Factory.h"
#include "ViewModel/DownloadEngine.h"
#include "ViewModel/DownloadItemViewModel.h"
#include "ViewModel/DownloadListViewModel.h"
#include "ViewModel/MainViewModel.h"
#include "support/OpenedUrls.h"
#include "support/WaitFor.h"
#include "support/test_names.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using ViewModel::DownloadEngine;
using ViewModel::DownloadItemViewModel;
using ViewModel::MainViewModel;
namespace dl = larkspire::downloader;

namespace {

// One report captured from the engine's usage reporter; equality compares all three fields, so
// whole QList<Usage> values can be checked with EXPECT_EQ.
struct Usage
{
    QString category, action, label;
    bool operator==(const Usage& o) const
    {
        return category == o.category && action == o.action && label == o.label;
    }
};

// Answers the next message box by the text of a button (an empty text closes the box without a
// button) and remembers what it said.
class BoxAnswerer : public QObject
{
public:
    // Answers no sooner than delayMs after construction.
    explicit BoxAnswerer(QString button, int delayMs = 0) : button_(std::move(button))
    {
        // Polling every 5 ms is needed because the model's calls block inside the box's own modal
        // event loop, so the answer can only come from a timer that keeps running in that nested
        // loop.
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, &BoxAnswerer::tryAnswer);
        // Polling starts only after delayMs, which lets other timers fire while a box stays open,
        // as in the test where rows arrive during a question.
        QTimer::singleShot(delayMs, this, [this] { timer_.start(); });
    }
    // The box text, its button labels and whether any box was found; answered stays false when no
    // modal message box appeared, which tests use to prove that nothing was asked.
    QString text;
    QStringList buttons;
    bool answered = false;

private:
    void tryAnswer()
    {
        // The active modal widget may be absent or some other kind of dialog; only a QMessageBox
        // is answered, otherwise the next tick looks again.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopping first means each answerer handles exactly one box.
        timer_.stop();
        answered = true;
        text = box->text();
        // Labels are recorded in the box's order before any click, so tests can check the offered
        // choices.
        for (QAbstractButton* b : box->buttons())
            buttons << b->text();
        // An empty button text ends the box with result -1, which matches none of its buttons,
        // standing in for Escape or closing the window.
        if (button_.isEmpty()) {
            box->done(-1);
            return;
        }
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == button_) {
                b->click();
                return;
            }
        }
        // A label that no button carries also ends the box without a button, so the box does not
        // stay open.
        box->done(-1);
    }
    QString button_;
    QTimer timer_;
};

// Builds a bare entry of a parse result with only its page url set, used for the videos of a
// parsed playlist.
dl::media_download_list_ptr entry(const std::string& page)
{
    auto body = boost::make_shared<dl::media_download_list::Impl>();
    body->page_url = page;
    return boost::make_shared<dl::media_download_list>(body, false);
}

class MainViewModelTest : public ::testing::Test
{
protected:
    // Settings are cleared so every test starts with no stored confirmation switch and no
    // finished-downloads path; the support mail value is what the unsupported-site test expects as
    // the mail's recipient.
    void SetUp() override
    {
        ComponentModel::registerMetaTypes();
        QSettings().clear();
        QSettings().setValue("mailSupport", "mailto:support@brindleclipper.example");
        QSettings().setValue("web", "http://www.brindleclipper.example/");
        QSettings().setValue("webHelp", "http://www.brindleclipper.example/help");
        QSettings().setValue("webFacebook", "http://www.facebook.com/brindle");
        // Reports are appended to usage_ so tests can compare the exact category, action and label
        // sent.
        DownloadEngine::setUsageReporter(
            [this](const QString& c, const QString& a, const QString& l) {
                usage_.append({c, a, l});
            });
        // Parses and resolutions are recorded and never answered unless a test does.
        DownloadEngine::setParseFunction([this](const std::string& url,
                                                dl::url_parser::ParseMode mode,
                                                dl::url_parser::parse_callback) {
            parses_.append(qMakePair(QString::fromStdString(url), int(mode)));
        });
        // Resolution is only recorded by page url and never called back, so a resolving row stays
        // in progress until a test changes its state.
        DownloadEngine::setInitializeFunction([this](const dl::media_download_list_ptr& e,
                                                     dl::media_download_list::initialize_callback) {
            resolves_.append(QString::fromStdString(e->page_url()));
        });
        // The factory is made first because the dialog keeps a pointer to it, and the model shows
        // its boxes through that dialog.
        factory_ = std::make_unique<Mvvm::Factory>();
        dialog_ = std::make_unique<Mvvm::Dialog>(factory_.get());
    }

    // The engine and clipboard hooks are static and their lambdas capture this fixture, so they
    // are reset before it is destroyed.
    void TearDown() override
    {
        DownloadEngine::setUsageReporter({});
        DownloadEngine::setParseFunction({});
        DownloadEngine::setInitializeFunction({});
        MainViewModel::setClipboardReader({});
    }

    static void setClipboard(const QString& text)
    {
        // Sets the system clipboard that the model watches on its timer and reads on paste.
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    }

    // Collects each row's url, not its title, in list order.
    QStringList titles(MainViewModel& model)
    {
        QStringList result;
        auto* list = model.downloadList();
        for (int i = 0; i < list->count(); ++i)
            result << qobject_cast<DownloadItemViewModel*>(list->at(i).data())->url();
        return result;
    }

    // Writes a real five-byte file into files_ and loads a fresh row from an Item element with
    // that filename, a url ending in the name and a duration of 1000, the way the
    // finished-downloads file is read.
    QSharedPointer<QObject> restored(const QString& name)
    {
        const QString path = files_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("video");
        file.close();
        QDomDocument document;
        QDomElement element = document.createElement("Item");
        element.setAttribute("filename", path);
        element.setAttribute("url", "http://vimeo.com/" + name);
        element.setAttribute("duration", 1000);
        QSharedPointer<DownloadItemViewModel> item(new DownloadItemViewModel(nullptr));
        EXPECT_TRUE(item->readXml(document, element));
        return item;
    }

    // Catches every URL the model would open; every test expects it to stay empty except the one
    // where the unsupported-site box is answered with Post.
    testsupport::OpenedUrls urls_; // no test starts a program
    QList<Usage> usage_;
    QList<QPair<QString, int>> parses_;
    QStringList resolves_;
    std::unique_ptr<Mvvm::Factory> factory_;
    std::unique_ptr<Mvvm::Dialog> dialog_;
    // Lives as long as the fixture, so the files behind restored rows exist for the whole test.
    QTemporaryDir files_;
};

} // namespace

TEST_F(MainViewModelTest, PasteTable)
{
    // A video address that also names a list, which makes paste ask whether to take the clip or
    // the playlist.
    const QString youtubeList = "http://www.youtube.com/watch?v=abc&list=PL123";
    // A supported site's address at and one past the longest text taken for an address.
    const QString longest =
        QString("http://vimeo.com/1?x=").leftJustified(MainViewModel::maxAddressLength, QChar('a'));
    // One character over maxAddressLength; the expected result is "No valid url found", not the
    // unsupported-site question.
    const QString tooLong = longest + "a";
    struct Case
    {
        QString clipboard;
        QString button;   // the answer; empty: no box expected
        QString boxStart; // the start of the box's text
        // Rows expected after the paste; parseMode is -1 wherever no row is made and is then never
        // checked.
        int rows;
        int parseMode; // of the one pasted row
        QList<Usage> usage;
    } cases[] = {
        {"foo:bar",
         "Close",
         "No valid url found",
         0,
         -1,
         {{"Tunewright", "Paste", "Failed: no valid url"}}},
        {"word",
         "Close",
         "Sorry this site is unsupported",
         0,
         -1,
         {{"Reelwright", "Paste", "Failed: unknown site"}}},
        {"",
         "Close",
         "Sorry this site is unsupported",
         0,
         -1,
         {{"Reelwright", "Paste", "Failed: unknown site"}}},
        {youtubeList, "Cancel", "This video is part of the playlist", 0, -1, {}},
        {youtubeList, "Download Clip", "This video is part of the playlist", 1, 0, {}},
        {youtubeList, "Download Playlist", "This video is part of the playlist", 1, 1, {}},
        {"http://vimeo.com/123", "", "", 1, 0, {}},
        {tooLong,
         "Close",
         "No valid url found",
         0,
         -1,
         {{"Tunewright", "Paste", "Failed: no valid url"}}},
        {longest, "", "", 1, 0, {}},
    };
    // Each case gets a fresh model and cleared records, so rows and reports from an earlier case
    // do not count.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clipboard.left(80).toStdString() + " / " + c.button.toStdString());
        usage_.clear();
        parses_.clear();
        MainViewModel model(dialog_.get());
        setClipboard(c.clipboard);
        // The answerer must exist before paste(), because paste() blocks until the box closes.
        BoxAnswerer answerer(c.button);
        model.paste();
        // A box is expected exactly when the case names a button; the empty-button cases expect
        // paste to go through without asking.
        EXPECT_EQ(answerer.answered, !c.button.isEmpty());
        if (c.boxStart.isEmpty()) {
            EXPECT_TRUE(answerer.text.isEmpty());
        } else {
            EXPECT_TRUE(answerer.text.startsWith(c.boxStart)) << answerer.text.toStdString();
        }
        EXPECT_EQ(model.downloadList()->count(), c.rows);
        EXPECT_EQ(usage_, c.usage);
        // The single parse receives the pasted text unchanged, with mode 0 for "Download Clip" or
        // a plain address and mode 1 for "Download Playlist".
        if (c.rows == 1) {
            ASSERT_EQ(parses_.size(), 1);
            EXPECT_EQ(parses_[0].first, c.clipboard);
            EXPECT_EQ(parses_[0].second, c.parseMode);
        }
        EXPECT_TRUE(urls_.urls.isEmpty());
    }
}

TEST_F(MainViewModelTest, PostingAnUnsupportedSiteOpensAMailWhoseBodyIsThePastedTextOnly)
{
    MainViewModel model(dialog_.get());
    // The pasted text carries its own query fields that look like mail fields.
    const QString pasted = "http://unknown.test/a?x=1&cc=evil@x.test&attach=/etc/passwd";
    setClipboard(pasted);
    BoxAnswerer answerer("Post");
    model.paste();
    ASSERT_EQ(urls_.urls.size(), 1);
    const QUrl mail = urls_.urls[0];
    EXPECT_EQ(mail.scheme(), "mailto");
    EXPECT_EQ(mail.path(), "support@brindleclipper.example");
    const QUrlQuery query(mail);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    // Exactly two query items, subject and body, are expected, so the pasted text's own separators
    // must stay inside the body.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].first, "subject");
    EXPECT_EQ(items[0].second, "Site unsupported");
    EXPECT_EQ(items[1].first, "body");
    // The body is percent-decoded once more before the comparison, and must then equal the pasted
    // text exactly.
    EXPECT_EQ(QUrl::fromPercentEncoding(items[1].second.toLatin1()), pasted);
    EXPECT_EQ(model.downloadList()->count(), 0);
}

TEST_F(MainViewModelTest, PlaylistVideosTakeTheirRowsAndResolveFourAtATime)
{
    MainViewModel model(dialog_.get());
    setClipboard("http://www.youtube.com/watch?v=a&list=PL1");
    {
        // The answerer is scoped so that it is gone before the second paste, which is expected to
        // ask nothing.
        BoxAnswerer answerer("Download Playlist");
        model.paste();
    }
    // Another paste before the playlist's parse ends.
    setClipboard("http://vimeo.com/9");
    model.paste();
    // Two rows: the pasted playlist row and the plain clip pasted after it.
    ASSERT_EQ(model.downloadList()->count(), 2);

    auto result =
        boost::make_shared<dl::url_parser_result>(std::vector<dl::media_download_list_ptr>{
            entry("http://www.youtube.com/watch?v=a"), entry("http://www.youtube.com/watch?v=b"),
            entry("http://www.youtube.com/watch?v=c")});
    // The expected order shows that the result's first entry takes no new row: only b and c are
    // added, placed just before the pasted playlist row, which keeps the pasted text as its url.
    model.itemParsed(result);
    EXPECT_EQ(titles(model), (QStringList{"http://vimeo.com/9", "http://www.youtube.com/watch?v=b",
                                          "http://www.youtube.com/watch?v=c",
                                          "http://www.youtube.com/watch?v=a&list=PL1"}));
    // A null result is expected to change nothing.
    model.itemParsed(dl::url_parser_result_ptr());
    EXPECT_EQ(model.downloadList()->count(), 4);
}

TEST_F(MainViewModelTest, ALongPlaylistResolvesFourVideosAtATime)
{
    MainViewModel model(dialog_.get());
    std::vector<dl::media_download_list_ptr> many{entry("first")};
    for (int i = 1; i <= 7; ++i)
        many.push_back(entry("v" + std::to_string(i)));
    // Eight entries: one "first" and then v1 to v7.
    model.itemParsed(boost::make_shared<dl::url_parser_result>(many));
    // Only four entries are handed to resolution at once, and only those have rows; v5 to v7 wait.
    EXPECT_EQ(resolves_, (QStringList{"v1", "v2", "v3", "v4"}));
    EXPECT_EQ(model.downloadList()->count(), 4);
    auto* second = qobject_cast<DownloadItemViewModel*>(model.downloadList()->at(1).data());
    ASSERT_EQ(second->url(), "v2");
    // A row that reaches Error frees a place, so v5 is resolved next.
    second->setState(DownloadItemViewModel::Error);
    EXPECT_EQ(resolves_, (QStringList{"v1", "v2", "v3", "v4", "v5"}));
    // Removed rows free their places too.
    model.downloadList()->removeAt(0);
    EXPECT_EQ(resolves_.size(), 6);
    // After the removal, index 1 is another resolving row; its Error frees the seventh place.
    qobject_cast<DownloadItemViewModel*>(model.downloadList()->at(1).data())
        ->setState(DownloadItemViewModel::Error);
    EXPECT_EQ(resolves_.size(), 7);
}

TEST_F(MainViewModelTest, ActionsFollowTheListAndTheSelection)
{
    MainViewModel model(dialog_.get());
    // With an empty list only paste is enabled.
    EXPECT_FALSE(model.removeAction()->isEnabled());
    EXPECT_FALSE(model.clearAction()->isEnabled());
    EXPECT_FALSE(model.pauseAllAction()->isEnabled());
    EXPECT_FALSE(model.resumeAllAction()->isEnabled());
    EXPECT_TRUE(model.pasteAction()->isEnabled());
    EXPECT_EQ(model.pasteAction()->text(), "Paste url");
    EXPECT_EQ(model.pasteAction()->shortcut(), QKeySequence(QKeySequence::Paste));
    EXPECT_EQ(model.removeAction()->shortcut(), QKeySequence(QKeySequence::Delete));
    EXPECT_EQ(model.clearAction()->toolTip(), "Remove all downloads form list");

    // A row enables remove and clear; remove also depends on there being a current row.
    model.downloadList()->append(restored("a.mp4"));
    EXPECT_TRUE(model.removeAction()->isEnabled());
    EXPECT_TRUE(model.clearAction()->isEnabled());
    // Index -1 means no current row: remove is disabled, while pause-all follows the list and
    // stays enabled.
    model.selection()->setCurrentIndex(-1);
    EXPECT_FALSE(model.removeAction()->isEnabled());
    EXPECT_TRUE(model.pauseAllAction()->isEnabled());
    // Nothing selected: nothing asked, nothing removed.
    BoxAnswerer answerer("Remove");
    // removeItem is called directly even though its action is disabled; the 20 ms wait gives the 5
    // ms poll time to find a box if one had been shown.
    model.removeItem();
    QTest::qWait(20);
    EXPECT_FALSE(answerer.answered);
    EXPECT_EQ(model.downloadList()->count(), 1);
}

TEST_F(MainViewModelTest, RemoveAnswersAndTheSwitchThatStopsAsking)
{
    MainViewModel model(dialog_.get());
    // Each insert goes to the front, so the order becomes a, b, c and index 1 is b.
    for (const char* name : {"c.mp4", "b.mp4", "a.mp4"})
        model.downloadList()->insert(0, restored(name));
    model.selection()->setCurrentIndex(1);
    {
        BoxAnswerer answerer("Cancel");
        model.removeItem();
        // The question names the row by its title, which is the file name without its extension.
        EXPECT_EQ(answerer.text, "Are you sure want to remove \"b\"?");
        EXPECT_EQ(answerer.buttons,
                  (QStringList{"Remove", "Remove and don't ask again", "Cancel"}));
    }
    EXPECT_EQ(model.downloadList()->count(), 3);
    {
        // The middle button removes b and also turns the confirmation switch off.
        BoxAnswerer answerer("Remove and don't ask again");
        model.removeItem();
    }
    EXPECT_EQ(titles(model), (QStringList{"http://vimeo.com/a.mp4", "http://vimeo.com/c.mp4"}));
    // A default of true is passed, so a missing key would fail this check rather than pass it.
    EXPECT_FALSE(QSettings().value("Download/deleteConfirmation", true).toBool());

    // With the switch off, neither remove nor clear asks, and together they empty the list.
    BoxAnswerer silent("Cancel");
    model.selection()->setCurrentIndex(0);
    model.removeItem();
    model.clearItems();
    QTest::qWait(20);
    EXPECT_FALSE(silent.answered);
    EXPECT_EQ(model.downloadList()->count(), 0);
}

TEST_F(MainViewModelTest, RemoveTakesTheConfirmedRowEvenWhenRowsArriveDuringTheQuestion)
{
    MainViewModel model(dialog_.get());
    model.downloadList()->insert(0, restored("keep.mp4"));
    model.downloadList()->insert(0, restored("gone.mp4"));
    model.selection()->setCurrentIndex(0);
    // While the question is open a playlist's parse ends and its rows come in (and become
    // the current row).
    QTimer::singleShot(20, &model, [&] {
        model.itemParsed(boost::make_shared<dl::url_parser_result>(
            std::vector<dl::media_download_list_ptr>{entry("p0"), entry("p1")}));
    });
    BoxAnswerer answerer("Remove", 100);
    model.removeItem();
    ASSERT_TRUE(answerer.answered);
    // The row removed must be the one that was current when the question opened, not whichever row
    // is current when Remove is clicked.
    EXPECT_EQ(titles(model).contains("http://vimeo.com/gone.mp4"), false);
    EXPECT_TRUE(titles(model).contains("http://vimeo.com/keep.mp4"));
    EXPECT_TRUE(titles(model).contains("p1"));
}

TEST_F(MainViewModelTest, CanCloseTable)
{
    // "-" means no box is expected; the answerer is still given Quit, so that a box shown against
    // expectations is answered, which the answered check then reports.
    struct Case
    {
        DownloadItemViewModel::State state;
        QString button; // "-" : no box expected
        bool closes;
    } cases[] = {
        {DownloadItemViewModel::Done, "-", true},
        {DownloadItemViewModel::Error, "-", true},
        {DownloadItemViewModel::Download, "Quit", true},
        {DownloadItemViewModel::Download, "Cancel", false},
        {DownloadItemViewModel::Pause, "Quit", true},
        {DownloadItemViewModel::Pause, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.state) << " " << c.button.toStdString());
        MainViewModel model(dialog_.get());
        QSharedPointer<QObject> item = restored("x.mp4");
        qobject_cast<DownloadItemViewModel*>(item.data())->setState(c.state);
        model.downloadList()->append(item);
        BoxAnswerer answerer(c.button == "-" ? "Quit" : c.button);
        EXPECT_EQ(model.canClose(), c.closes);
        // A pause of two poll periods, so answered false means there was no box to find.
        QTest::qWait(10);
        EXPECT_EQ(answerer.answered, c.button != "-");
        if (answerer.answered) {
            EXPECT_EQ(answerer.text,
                      "Some downloads are not finished yet. Are you sure want to quit?");
        }
    }
}

TEST_F(MainViewModelTest, PasteIconFollowsTheSite)
{
    // A site address padded to exactly maxAddressLength, which must still get its site's icon.
    const QString longest = QString("http://www.youtube.com/watch?v=a&x=")
                                .leftJustified(MainViewModel::maxAddressLength, QChar('a'));
    struct Case
    {
        QString text;
        const char* icon;
    } cases[] = {
        {"http://www.youtube.com/watch?v=a", ":/image/paste-youtube"},
        {"http://vimeo.com/1", ":/image/paste-vimeo"},
        {"http://www.dailymotion.com/video/x1", ":/image/paste-dailymotion"},
        {"http://www.facebook.com/video.php?v=1", ":/image/paste-facebook"},
        {"http://www.megavideo.com/?v=1", ":/image/paste-megavideo"},
        {"http://www.metacafe.com/watch/1/", ":/image/paste-metacafe"},
        {"http://www.xnxx.com/video1", ":/image/paste-url"},
        {"http://unknown.test/", ":/image/paste-url"},
        {"foo:bar", ":/image/paste-url"},
        {longest, ":/image/paste-youtube"},
        {longest + "a", ":/image/paste-url"},
    };
    // pasteIconFor maps known sites to their own icon resource, and unknown sites, text that is no
    // address and over-long text to the generic one.
    for (const Case& c : cases)
        EXPECT_EQ(MainViewModel::pasteIconFor(c.text), c.icon) << c.text.left(80).toStdString();

    MainViewModel model(dialog_.get());
    int changes = 0;
    QObject::connect(model.pasteAction(), &QAction::changed, [&] { ++changes; });
    setClipboard("http://vimeo.com/1");
    // The clipboard is watched on a timer, so the single change signal is waited for, for up to
    // five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 5000)) << "changes " << changes;
    // With the clipboard unchanged, further updates are expected to emit no further change signal.
    model.updatePasteAction();
    model.updatePasteAction();
    EXPECT_EQ(changes, 1);
}

TEST_F(MainViewModelTest, TheTimerReadsTheClipboardOnlyAfterItChanged)
{
    // The clipboard is filled before the model exists and before the counting reader is installed,
    // so that first value is not counted as a read.
    setClipboard("http://vimeo.com/1");
    MainViewModel model(dialog_.get());
    int reads = 0;
    MainViewModel::setClipboardReader([&] {
        ++reads;
        return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    });
    int changes = 0;
    QObject::connect(model.pasteAction(), &QAction::changed, [&] { ++changes; });

    // A large text is read again on every look: ticks over an unchanged clipboard look at
    // nothing.
    for (int i = 0; i < 3; ++i)
        model.updatePasteAction();
    EXPECT_EQ(reads, 0);

    setClipboard("http://www.youtube.com/watch?v=a");
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 5000)) << "changes " << changes;
    // One change leads to exactly one read.
    EXPECT_EQ(reads, 1);
    for (int i = 0; i < 3; ++i)
        model.updatePasteAction();
    EXPECT_EQ(reads, 1);

    // Paste always takes what the clipboard holds now.
    model.paste();
    // paste() reads again even though the clipboard has not changed since the last read.
    EXPECT_EQ(reads, 2);
    ASSERT_EQ(parses_.size(), 1);
    EXPECT_EQ(parses_[0].first, "http://www.youtube.com/watch?v=a");
}

TEST_F(MainViewModelTest, FinishedDownloadsSurviveTheViewModel)
{
    {
        MainViewModel model(dialog_.get());
        model.downloadList()->append(restored("one.mp4"));
        QSharedPointer<QObject> failed = restored("two.mp4");
        qobject_cast<DownloadItemViewModel*>(failed.data())->setState(DownloadItemViewModel::Error);
        model.downloadList()->append(failed);
        model.downloadList()->append(restored("three.flv"));
    }
    // The path was stored while the model lived or as it was destroyed; its file name is expected
    // to be a lowercase hex UUID followed by .xml.
    const QString path = QSettings().value("Download/downloadedItems").toString();
    EXPECT_TRUE(QFileInfo(path).fileName().contains(
        QRegularExpression("^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\.xml$")));
    // Deleting one row's file before the reload shows that entries with no file behind them are
    // left out; the Error row is also absent afterwards.
    QFile::remove(files_.filePath("three.flv"));

    MainViewModel again(dialog_.get());
    EXPECT_EQ(titles(again), (QStringList{"http://vimeo.com/one.mp4"}));
    auto* item = qobject_cast<DownloadItemViewModel*>(again.downloadList()->at(0).data());
    // The one row that remains comes back as Done, titled by its file name without its extension.
    EXPECT_EQ(item->state(), DownloadItemViewModel::Done);
    EXPECT_EQ(item->title(), "one");
}

TEST_F(MainViewModelTest, AnUnreadableFileIsKeptAsideAndNotOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.xml");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Truncated XML that cannot be parsed.
        file.write("<Items><Item filename=\"/x\"");
    }
    QSettings().setValue("Download/downloadedItems", path);
    {
        MainViewModel model(dialog_.get());
        EXPECT_EQ(model.downloadList()->count(), 0);
        model.downloadList()->append(restored("new.mp4"));
    }
    // Exactly one copy must be set aside under the original name with a .corrupt- suffix, and it
    // must hold the original bytes unchanged.
    const QStringList aside = QDir(dir.path()).entryList({"list.xml.corrupt-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("<Items><Item filename=\"/x\""));
    // The next model reads the newly written list, holding only the row added after the failed
    // load.
    MainViewModel again(dialog_.get());
    EXPECT_EQ(titles(again), (QStringList{"http://vimeo.com/new.mp4"}));
}

TEST_F(MainViewModelTest, AFinishedDownloadIsSavedSoonWithoutWaitingForExit)
{
    MainViewModel model(dialog_.get());
    // The row comes in as rows do, by a paste: the view model hears only the rows it made.
    setClipboard("http://vimeo.com/soon.mp4");
    // An empty button text makes any box count as answered, so the check that follows proves that
    // paste asked nothing.
    BoxAnswerer noQuestion("");
    model.paste();
    EXPECT_FALSE(noQuestion.answered) << noQuestion.text.toStdString();
    ASSERT_EQ(model.downloadList()->count(), 1);
    auto* download = qobject_cast<DownloadItemViewModel*>(model.downloadList()->at(0).data());
    download->setState(DownloadItemViewModel::Download);
    // Entering Download does not save; the path is still the one SetUp cleared.
    EXPECT_TRUE(QSettings().value("Download/downloadedItems").toString().isEmpty());
    download->setState(DownloadItemViewModel::Done);
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return !QSettings().value("Download/downloadedItems").toString().isEmpty(); }, 5000))
        << "no finished-downloads file";
    QFile file(QSettings().value("Download/downloadedItems").toString());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("soon.mp4"));
}

// Finishes that keep coming, each sooner after the last than the save's delay, do not put the
// save off: the file holds the first finish while the stream still goes on.
TEST_F(MainViewModelTest, FinishesThatKeepComingDoNotPutTheSaveOff)
{
    MainViewModel model(dialog_.get());
    // Twelve finishes 50 ms apart take about 600 ms, three times this delay.
    const int delayMs = 200;
    model.setSaveDelay(delayMs);
    const int finishes = 12;
    for (int i = 1; i <= finishes; ++i) {
        setClipboard(QStringLiteral("http://vimeo.com/steady%1.mp4").arg(i));
        model.paste();
    }
    ASSERT_EQ(model.downloadList()->count(), finishes);
    const auto saved = [] {
        QFile file(QSettings().value("Download/downloadedItems").toString());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    int savedAfter = 0; // how many finishes there were when the file first held the first one
    for (int i = 0; i < finishes; ++i) {
        // Index finishes-1-i picks steady(i+1), since each pasted row is placed before the earlier
        // ones, so the first finish is steady1.
        auto* row =
            qobject_cast<DownloadItemViewModel*>(model.downloadList()->at(finishes - 1 - i).data());
        row->setState(DownloadItemViewModel::Download);
        row->setState(DownloadItemViewModel::Done);
        // A quarter of the delay between finishes, so each finish comes before the delay has run
        // out.
        QTest::qWait(delayMs / 4);
        if (!savedAfter && saved().contains("steady1.mp4"))
            savedAfter = i + 1;
    }
    // The stream lasted three delays; the save came after about one.
    EXPECT_GT(savedAfter, 0) << "nothing saved while finishes kept coming";
    // A save made before the last finish shows that the delay is counted from the first pending
    // finish and is not restarted by each new one.
    EXPECT_LT(savedAfter, finishes);
}

// Removing a finished download is saved soon too: after a crash it does not come back.
TEST_F(MainViewModelTest, RemovingAFinishedDownloadIsSavedSoon)
{
    struct Case
    {
        const char* name;
        std::function<void(MainViewModel&)> remove;
        std::string left;
    } cases[] = {
        {"remove one",
         [](MainViewModel& model) {
             model.selection()->setCurrentIndex(0);
             model.removeItem();
         },
         "kept.mp4"},
        {"remove all", [](MainViewModel& model) { model.clearItems(); }, ""},
    };
    // The switch is off, so neither removal shows a box.
    QSettings().setValue("Download/deleteConfirmation", false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case removes the stored path, so saved() can only see a file written by this case's
        // model.
        QSettings().remove("Download/downloadedItems");
        MainViewModel model(dialog_.get());
        model.setSaveDelay(50);
        model.downloadList()->append(restored("gone.mp4"));
        model.downloadList()->append(restored("kept.mp4"));
        // Writes both rows at once, as the starting point for the check below.
        model.saveItems();
        // Returns the names found in the file, in fixed order and separated by spaces, or an empty
        // string when the file is missing or names neither.
        const auto saved = [] {
            QFile file(QSettings().value("Download/downloadedItems").toString());
            const QByteArray xml = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            std::string names;
            for (const char* name : {"gone.mp4", "kept.mp4"}) {
                if (xml.contains(name))
                    names += std::string(names.empty() ? "" : " ") + name;
            }
            return names;
        };
        ASSERT_EQ(saved(), "gone.mp4 kept.mp4");
        c.remove(model);
        // Polls saved() until it equals the expected names, for up to five seconds.
        EXPECT_TRUE(testsupport::waitForEq(saved, c.left, std::chrono::seconds(5)));
    }
}

TEST_F(MainViewModelTest, ARestartKeepsLongDurationsAndDropsEntriesThatAreNoFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.xml");
    const QString clip = files_.filePath("clip.mp4");
    const QString longer = files_.filePath("long.mp4");
    for (const QString& name : {clip, longer}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("video");
    }
    // A directory with a file-like name; its entry is expected to be dropped.
    const QString folder = files_.filePath("folder.mp4");
    ASSERT_TRUE(QDir().mkdir(folder));
    {
        // As an earlier version wrote it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<Items>\n"
                                  "    <Item filename=\"%1\" url=\"http://vimeo.com/1\" "
                                  "duration=\"61000\"/>\n"
                                  "    <Item filename=\"%2\" url=\"http://vimeo.com/2\" "
                                  "duration=\"1000\"/>\n"
                                  "    <Item filename=\"%3\" url=\"http://vimeo.com/3\" "
                                  "duration=\"3000000000\"/>\n"
                                  "</Items>\n")
                       .arg(clip, folder, longer)
                       .toUtf8());
    }
    QSettings().setValue("Download/downloadedItems", path);
    {
        MainViewModel model(dialog_.get());
        EXPECT_EQ(titles(model).join(' '), "http://vimeo.com/1 http://vimeo.com/3");
        auto* item = qobject_cast<DownloadItemViewModel*>(model.downloadList()->at(1).data());
        // 3000000000 is larger than 2147483647, the largest 32-bit int, so the value survives only
        // if durations are held in 64 bits.
        EXPECT_EQ(item->durationMilliseconds(), 3000000000LL);
    }
    // A second model reads the list as it stands after the first one ended, with both durations
    // unchanged.
    MainViewModel again(dialog_.get());
    EXPECT_EQ(titles(again).join(' '), "http://vimeo.com/1 http://vimeo.com/3");
    auto* first = qobject_cast<DownloadItemViewModel*>(again.downloadList()->at(0).data());
    auto* second = qobject_cast<DownloadItemViewModel*>(again.downloadList()->at(1).data());
    EXPECT_EQ(first->durationMilliseconds(), 61000);
    EXPECT_EQ(second->durationMilliseconds(), 3000000000LL);
}

namespace {

// A question that ends without one of its buttons (Escape on a box without a cancel button,
// closing the box, the event loop ending under it at SIGTERM) is no consent to anything.
struct UnansweredQuestion
{
    // The case's name and the start of the text its box must show.
    std::string name;
    QString boxStart;
    // Asks the question of a model that holds three finished rows, the middle one selected and
    // the first one paused.
    std::function<void(MainViewModel&)> ask;
};

class UnansweredQuestionTest : public MainViewModelTest,
                               public ::testing::WithParamInterface<UnansweredQuestion>
{
};

// Five questions, each reached from the same three-row state that ChangesNothing builds.
const UnansweredQuestion unansweredQuestions[] = {
    {"remove one row", "Are you sure want to remove \"b\"?",
     [](MainViewModel& model) { model.removeItem(); }},
    {"remove all rows", "Are you sure want to remove all downloads from list?",
     [](MainViewModel& model) { model.clearItems(); }},
    {"playlist or clip", "This video is part of the playlist",
     [](MainViewModel& model) {
         QGuiApplication::clipboard()->setText("http://www.youtube.com/watch?v=a&list=PL1");
         model.paste();
     }},
    {"unsupported site", "Sorry this site is unsupported",
     [](MainViewModel& model) {
         QGuiApplication::clipboard()->setText("http://unknown.test/video/1");
         model.paste();
     }},
    {"quit with unfinished downloads", "Some downloads are not finished yet",
     [](MainViewModel& model) { EXPECT_FALSE(model.canClose()); }},
};

INSTANTIATE_TEST_SUITE_P(EveryQuestion, UnansweredQuestionTest,
                         ::testing::ValuesIn(unansweredQuestions), testsupport::by_name());

} // namespace

TEST_P(UnansweredQuestionTest, ChangesNothing)
{
    MainViewModel model(dialog_.get());
    for (const char* name : {"c.mp4", "b.mp4", "a.mp4"})
        model.downloadList()->insert(0, restored(name));
    // The first row is paused so that the quit question is asked; b is the current row for the
    // removal question.
    qobject_cast<DownloadItemViewModel*>(model.downloadList()->at(0).data())
        ->setState(DownloadItemViewModel::Pause);
    model.selection()->setCurrentIndex(1);
    const std::string before = titles(model).join(' ').toStdString();
    parses_.clear();

    // Braces are needed because BoxAnswerer answerer(QString()) would declare a function; the
    // empty text ends the box with no button.
    BoxAnswerer answerer{QString()}; // ends the box with no button
    GetParam().ask(model);
    ASSERT_TRUE(answerer.answered) << "no question was asked";
    EXPECT_TRUE(answerer.text.startsWith(GetParam().boxStart)) << answerer.text.toStdString();
    // Nothing may change: the rows stay the same, no parse starts, the confirmation switch is not
    // written, and no mail is opened.
    EXPECT_EQ(titles(model).join(' ').toStdString(), before);
    EXPECT_TRUE(parses_.isEmpty());
    EXPECT_FALSE(QSettings().contains("Download/deleteConfirmation"));
    EXPECT_TRUE(urls_.urls.isEmpty());
}
