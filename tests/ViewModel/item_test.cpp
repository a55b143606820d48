// The download item through its engine seam: states, progress, texts, actions, the way from a
// parse result to a download, output naming, and destruction.

#include "item_test_support.h"

#include "ViewModel/DownloadProgressEvent.h"
#include "ViewModel/DownloadStateEvent.h"
#include "ViewModel/InitializeResultEvent.h"
#include "support/OpenedUrls.h"
#include "support/test_names.hpp"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

namespace {

using namespace itemtest;
using ViewModel::DownloadItemViewModel;
using State = DownloadItemViewModel::State;

// Every opened address is kept without launching anything.
using UrlCatcher = testsupport::OpenedUrls;

// The names of the properties an item announced, in order.
QStringList announced(const QSignalSpy& spy)
{
    // Reads the property name from the first argument of each recorded propertyChanged emission,
    // in the order the spy recorded them, so a test can check both which properties were announced
    // and in what order.
    QStringList names;
    for (const auto& args : spy)
        names << args.at(0).value<ComponentModel::PropertyChangedSignalArgs>().propertyName();
    return names;
}

// Walks every recorded emission and overwrites the result on each match, so the most recent value
// announced for that name wins; if the name was never announced, the result stays an invalid
// QVariant.
QVariant lastValue(const QSignalSpy& spy, const QString& name)
{
    QVariant v;
    for (const auto& args : spy) {
        const auto a = args.at(0).value<ComponentModel::PropertyChangedSignalArgs>();
        if (a.propertyName() == name)
            v = a.value();
    }
    return v;
}

// Queues the event and then delivers only this receiver's pending events, so the item has handled
// the event before the next assertion runs; the event queue takes ownership of the event object.
void post(QObject* item, QEvent* e)
{
    QCoreApplication::postEvent(item, e);
    QCoreApplication::sendPostedEvents(item);
}

// Gives every test its own temporary folder and points the item's output-folder setting at it, so
// any file an item reserves lands there and is removed along with the folder.
class ItemTest : public ItemFixture
{
protected:
    void SetUp() override
    {
        ItemFixture::SetUp();
        // Every naming and file check depends on this folder, so the test stops here if the folder
        // could not be made.
        ASSERT_TRUE(folder.isValid());
        QSettings().setValue(QStringLiteral("Download/outputDirName"), folder.path());
    }
    void TearDown() override
    {
        // Clearing all settings stops values written by one test, such as the output folder or the
        // social keys, from leaking into the next test.
        QSettings().clear();
        ItemFixture::TearDown();
    }

    // A pasted item whose parse gives `entry`; the events are handled before it is returned.
    std::unique_ptr<DownloadItemViewModel> pasted(const media_download_list_ptr& entry)
    {
        // The parse answer must be set before construction, because the constructor starts the
        // parse right away.
        parseAnswer = makeResult({entry});
        auto item = std::make_unique<DownloadItemViewModel>(
            nullptr, QStringLiteral("http://x.test/v"), false);
        // Two separate deliveries are needed: the handler for the parse result posts the
        // initialize result, and that second event only exists after the first delivery.
        QCoreApplication::sendPostedEvents(item.get()); // the parse result
        QCoreApplication::sendPostedEvents(item.get()); // the initialize result it posted
        return item;
    }

    // Lists hidden files too, but not "." and "..", sorted by name, so a test can count exactly
    // how many files items reserved.
    QStringList folderEntries() const
    {
        return QDir(folder.path())
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir folder;
};

// Each raw download state code is sent to a freshly initialized item, and the table gives the item
// state each code must produce; codes outside the table, such as -1, fall to Error.
TEST_F(ItemTest, DownloadStatesMapToItemStates)
{
    const struct
    {
        int download;
        State item;
    } cases[] = {{0, State::Error}, {1, State::Error},    {2, State::Download},
                 {3, State::Error}, {4, State::Done},     {5, State::Download},
                 {6, State::Pause}, {7, State::Download}, {8, State::Error},
                 {9, State::Error}, {-1, State::Error}};
    // A fresh item per case makes every mapping start from Initialized, not from the state the
    // previous case left behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.download);
        auto item = pasted(makeEntry({{4}}));
        ASSERT_EQ(item->state(), State::Initialized);
        post(item.get(), new ViewModel::DownloadStateEvent(c.download));
        EXPECT_EQ(item->state(), c.item);
    }
}

// Setting Done announces state, title and remainingTime, because the title text and whether the
// remaining time is shown both depend on the state; setting the same state again emits nothing, so
// the count stays at 3.
TEST_F(ItemTest, SettingTheSameStateTwiceAnnouncesOnlyOnce)
{
    DownloadItemViewModel item(nullptr);
    QSignalSpy spy(&item, &DownloadItemViewModel::propertyChanged);
    item.setState(State::Done);
    EXPECT_EQ(announced(spy), (QStringList{"state", "title", "remainingTime"}));
    // The state is announced as its integer value, and the test expects Done to be 5.
    EXPECT_EQ(lastValue(spy, "state").toInt(), 5);
    item.setState(State::Done);
    EXPECT_EQ(spy.count(), 3);
}

// Progress is the received byte count as a whole percent of the stream's size, truncated, and
// capped at 100. For example, 999 of 1000 bytes is 99.9, which is shown as 99. A size of zero or
// below gives no percent, and progress stays at -1.
TEST_F(ItemTest, ProgressIsAWholePercentOfTheKnownSize)
{
    // 6 << 30 is 6442450944, so both the size and the byte counts need more than 32 bits.
    const std::int64_t big = std::int64_t(6) << 30; // 6 GiB
    const struct
    {
        std::int64_t size;
        quint64 bytes;
        int progress;
    } cases[] = {
        {0, 500, -1},    // no known size: no percentage
        {-1, 500, -1},   // unknown length
        {1000, 0, 0},    // the first count sets 0 from -1
        {1000, 999, 99}, // truncated
        {1000, 1000, 100},
        {big, quint64(big) / 2 + 1, 50}, // both above 2^32
        {big, quint64(big) * 3 / 4, 75},
        // More arrives than was announced: the row stays full, it never wraps.
        {1, 30000000, 100},
        {1000, 1001, 100},
        {1, ~quint64(0), 100},
        // Sizes whose hundredfold no longer fits 64 bits.
        {std::int64_t(1) << 62, quint64(1) << 61, 50},
        {INT64_MAX, quint64(INT64_MAX) - 1, 99},
        {INT64_MAX, quint64(INT64_MAX), 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // The third field of the stream is its size in bytes, and this size is what the percent is
        // computed against.
        auto item = pasted(makeEntry({{4, 3, c.size}}));
        QSignalSpy spy(item.get(), &DownloadItemViewModel::propertyChanged);
        post(item.get(), new ViewModel::DownloadProgressEvent(c.bytes));
        EXPECT_EQ(item->progress(), c.progress);
        // A progress announcement is expected only when a percent could be computed; for an
        // unknown size, progress stays at its starting value of -1 and nothing is announced.
        EXPECT_EQ(announced(spy).contains("progress"), c.progress != -1);
        // The same percent again announces nothing.
        spy.clear();
        post(item.get(), new ViewModel::DownloadProgressEvent(c.bytes));
        EXPECT_TRUE(spy.isEmpty());
    }
}

// While parsing, the title is a fixed text. If the item fails with no file, the title is the
// address. Once a file exists, the title is the file's name without its last suffix.
TEST_F(ItemTest, TitleFollowsStateAndFile)
{
    DownloadItemViewModel restored(nullptr);
    EXPECT_EQ(restored.title(), QString());

    // Parsing: the fixed text even though the address is known.
    answerParse = false;
    DownloadItemViewModel parsing(nullptr, QStringLiteral("http://x.test/v"), false);
    EXPECT_EQ(parsing.title(), QStringLiteral("Retrieving information..."));
    // Failed before any file: the address.
    parsing.setState(State::Error);
    EXPECT_EQ(parsing.title(), QStringLiteral("http://x.test/v"));

    // With a file: its name without the last suffix, also in Error.
    answerParse = true;
    // The file name gets the container's extension added, so the title "a.b" becomes the file
    // "a.b.mp4", and removing only the last suffix gives back "a.b".
    for (const auto& c : {std::make_pair(L"clip", "clip"), std::make_pair(L"a.b", "a.b")}) {
        auto item = pasted(makeEntry({{4, 2}}, c.first));
        EXPECT_EQ(item->title(), QString::fromLatin1(c.second));
        // Code 8 maps to Error in the state table, and the title still comes from the file.
        post(item.get(), new ViewModel::DownloadStateEvent(8));
        EXPECT_EQ(item->title(), QString::fromLatin1(c.second));
    }
}

// The remaining time is stored in every state, but its text is empty unless the item is in
// Download or Pause.
TEST_F(ItemTest, RemainingTimeShowsOnlyWhileDownloadingOrPaused)
{
    auto item = pasted(makeEntry({{4}}));
    // Set while the item is Initialized: the value is stored, but the shown text stays empty.
    item->setRemainingTime(90000);
    EXPECT_EQ(item->remainingTime(), QString()); // Initialized
    post(item.get(), new ViewModel::DownloadStateEvent(2));
    EXPECT_FALSE(item->remainingTime().isEmpty());
    post(item.get(), new ViewModel::DownloadStateEvent(6));
    EXPECT_FALSE(item->remainingTime().isEmpty());
    post(item.get(), new ViewModel::DownloadStateEvent(4));
    EXPECT_EQ(item->remainingTime(), QString());
    EXPECT_EQ(item->remainingMilliseconds(), 90000); // kept, just not shown
    // Announced as milliseconds, once per change.
    QSignalSpy spy(item.get(), &DownloadItemViewModel::propertyChanged);
    // Setting the value already held emits nothing; a new value is announced as raw milliseconds,
    // not as the formatted text.
    item->setRemainingTime(90000);
    EXPECT_TRUE(spy.isEmpty());
    item->setRemainingTime(1000);
    EXPECT_EQ(lastValue(spy, "remainingTime").toLongLong(), 1000);
}

// One action changes its text and what it does with the state: Pause while downloading, Resume
// while paused, Play when done, and hidden and disabled in Error or while merely Initialized.
TEST_F(ItemTest, BasicActionFollowsTheState)
{
    UrlCatcher catcher;
    auto item = pasted(makeEntry({{4}}));
    // The fixture records each download that gets created; one pasted item that reaches
    // Initialized creates exactly one download.
    ASSERT_EQ(downloads.size(), 1u);
    QAction* basic = item->basicAction();
    EXPECT_FALSE(basic->isVisible());
    item->doBasicAction(); // Initialized: nothing
    EXPECT_TRUE(downloads[0]->calls.isEmpty());

    post(item.get(), new ViewModel::DownloadStateEvent(2));
    EXPECT_TRUE(basic->isVisible() && basic->isEnabled());
    EXPECT_EQ(basic->text(), QStringLiteral("Pause"));
    // In Download the action asks the download to pause. The explicit resume is ignored because
    // the item is not paused, and the state does not change until the download reports a new
    // state.
    basic->trigger();
    item->resume(); // not paused: ignored
    EXPECT_EQ(downloads[0]->calls, QStringList{"pause"});
    EXPECT_EQ(item->state(), State::Download); // the state follows the download's report

    post(item.get(), new ViewModel::DownloadStateEvent(6));
    EXPECT_EQ(basic->text(), QStringLiteral("Resume"));
    basic->trigger();
    EXPECT_EQ(downloads[0]->calls, (QStringList{"pause", "resume"}));

    // In Done the action opens the finished file; the address passed on is built from the
    // canonical path, so it goes through the URL catcher and is not launched.
    post(item.get(), new ViewModel::DownloadStateEvent(4));
    EXPECT_EQ(basic->text(), QStringLiteral("Play"));
    EXPECT_TRUE(item->folderAction()->isEnabled());
    basic->trigger();
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0],
              QUrl::fromLocalFile(QFileInfo(item->filePath()).canonicalFilePath()));

    // In Error the action is hidden and disabled, and calling doBasicAction directly opens nothing
    // either.
    post(item.get(), new ViewModel::DownloadStateEvent(8));
    EXPECT_FALSE(basic->isVisible() || basic->isEnabled());
    item->doBasicAction();
    EXPECT_EQ(catcher.urls.size(), 1);
}

// A pasted item and a restored item start with the same action texts. The folder action stays
// disabled because neither has a finished file yet, while copying the address is available from
// the start.
TEST_F(ItemTest, ActionsAtStart)
{
    answerParse = false;
    DownloadItemViewModel fromPaste(nullptr, QStringLiteral("http://x.test/v"), false);
    DownloadItemViewModel restored(nullptr);
    for (DownloadItemViewModel* item : {&fromPaste, &restored}) {
        EXPECT_FALSE(item->folderAction()->isEnabled());
        EXPECT_EQ(item->folderAction()->text(), QStringLiteral("Show in folder"));
        EXPECT_EQ(item->folderAction()->toolTip(),
                  QStringLiteral("Open folder with downloaded file"));
        EXPECT_TRUE(item->urlAction()->isEnabled());
        EXPECT_EQ(item->facebookAction()->text(), QStringLiteral("Share on Facebook"));
        EXPECT_EQ(item->twitterAction()->toolTip(),
                  QStringLiteral("Share link to clip on twitter"));
    }
    EXPECT_EQ(fromPaste.urlAction()->toolTip(), QStringLiteral("Copy url address"));
    EXPECT_EQ(restored.urlAction()->toolTip(), QStringLiteral("Copty url address"));
}

// Equal cache keys mean the icons share one pixmap source, so each image is loaded once no matter
// how many rows exist; the two share icons must still differ from each other.
TEST_F(ItemTest, EveryRowSharesTheImagesOfItsShareActions)
{
    // A restored list has thousands of rows: each image is read once, not once per row.
    answerParse = false;
    DownloadItemViewModel fromPaste(nullptr, QStringLiteral("http://x.test/v"), false);
    DownloadItemViewModel restored(nullptr);
    DownloadItemViewModel another(nullptr);
    for (DownloadItemViewModel* item : {&restored, &another}) {
        EXPECT_EQ(item->facebookAction()->icon().cacheKey(),
                  fromPaste.facebookAction()->icon().cacheKey());
        EXPECT_EQ(item->twitterAction()->icon().cacheKey(),
                  fromPaste.twitterAction()->icon().cacheKey());
    }
    EXPECT_NE(fromPaste.facebookAction()->icon().cacheKey(),
              fromPaste.twitterAction()->icon().cacheKey());
}

// A row restored from XML holds no QAction children until one is asked for. Asking for any one
// action creates all five, and asking again returns the same object.
TEST_F(ItemTest, ARestoredRowMakesItsActionsOnlyWhenTheyAreAskedFor)
{
    const QString file = folder.filePath("clip.mp4");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QDomDocument doc;
    QDomElement element = doc.createElement("Item");
    element.setAttribute("filename", file);
    DownloadItemViewModel restored(nullptr);
    // The element carries only a file name; the file exists, so the row restores as finished,
    // which is why Play is shown and the folder action is enabled.
    ASSERT_TRUE(restored.readXml(doc, element));
    EXPECT_TRUE(restored.findChildren<QAction*>().isEmpty());

    QAction* folderAction = restored.folderAction();
    EXPECT_EQ(restored.findChildren<QAction*>().size(), 5);
    EXPECT_TRUE(folderAction->isEnabled());
    EXPECT_EQ(restored.basicAction()->text(), QStringLiteral("Play"));
    EXPECT_EQ(restored.urlAction()->toolTip(), QStringLiteral("Copty url address"));
    EXPECT_EQ(restored.folderAction(), folderAction);
}

// The actions of a row show the same whether they were asked for before its states changed or
// only afterwards.
struct ActionHistoryCase
{
    std::string name;
    std::vector<State> states;
};

// Runs each listed sequence of states on two rows: one whose actions were created before the
// states changed, and one whose actions are created only afterwards.
class ActionHistory : public ItemTest, public ::testing::WithParamInterface<ActionHistoryCase>
{
protected:
    // Gives one line per action, holding its text, tooltip, enabled flag and visibility, in a
    // fixed order, so two rows can be compared whole.
    static QStringList shown(DownloadItemViewModel& item)
    {
        QStringList result;
        for (QAction* action : {item.basicAction(), item.folderAction(), item.urlAction(),
                                item.facebookAction(), item.twitterAction()})
            result << QStringLiteral("%1|%2|%3|%4")
                          .arg(action->text(), action->toolTip())
                          .arg(action->isEnabled())
                          .arg(action->isVisible());
        return result;
    }
};

TEST_P(ActionHistory, ActionsAskedForLateShowWhatEarlyOnesShow)
{
    answerParse = false;
    DownloadItemViewModel early(nullptr, QStringLiteral("http://x.test/v"), false);
    DownloadItemViewModel late(nullptr, QStringLiteral("http://x.test/v"), false);
    // Calling shown here creates the early row's actions before any state changes, so those
    // actions must be updated as each state changes.
    const QStringList atStart = shown(early);
    for (State state : GetParam().states) {
        early.setState(state);
        late.setState(state);
    }
    // Joining the lines makes a failure print both complete descriptions side by side.
    EXPECT_EQ(shown(late).join('\n'), shown(early).join('\n'));
    // With no state changes, the late row must also match what the early row showed at the start.
    if (GetParam().states.empty()) {
        EXPECT_EQ(shown(late), atStart);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ItemTest, ActionHistory,
    ::testing::Values(ActionHistoryCase{"parsing", {}},
                      ActionHistoryCase{"downloading", {State::Initialized, State::Download}},
                      ActionHistoryCase{"paused", {State::Download, State::Pause}},
                      ActionHistoryCase{"done", {State::Download, State::Done}},
                      ActionHistoryCase{"failed while downloading",
                                        {State::Download, State::Error}},
                      ActionHistoryCase{"failed after done", {State::Done, State::Error}},
                      ActionHistoryCase{"resumed after done", {State::Done, State::Download}},
                      ActionHistoryCase{"back to none", {State::Pause, State::None}}),
    testsupport::by_name());

// The third constructor argument picks the parse mode: false parses a single clip and true parses
// a playlist. Because the parse is never answered, the item stays in Parse.
TEST_F(ItemTest, PastedAddressIsParsedAsClipOrPlaylist)
{
    answerParse = false;
    DownloadItemViewModel clip(nullptr, QStringLiteral("http://x.test/a"), false);
    DownloadItemViewModel list(nullptr, QStringLiteral("http://x.test/b&list=1"), true);
    EXPECT_EQ(parsedUrls, (std::vector<std::string>{"http://x.test/a", "http://x.test/b&list=1"}));
    EXPECT_EQ(parseModes, (std::vector<url_parser::ParseMode>{url_parser::parse_single,
                                                              url_parser::parse_playlist}));
    EXPECT_EQ(clip.state(), State::Parse);
}

// Each paste records exactly one usage entry whose label gives the outcome. A null or empty
// result, or any error code even when pages came back, fails without a parsed signal. One page is
// labelled Clip and more than one is labelled Playlist.
TEST_F(ItemTest, ParseResultsAreReportedAndFailuresEndInError)
{
    const auto one = [] { return makeEntry({{4}}); };
    const struct
    {
        const char* name;
        url_parser_result_ptr result;
        url_parser::ErrorCode code;
        const char* label;
        int parsedSize; // -1: no parsed signal
        State state;
    } cases[] = {
        {"null result", url_parser_result_ptr(), url_parser::error_empty, "Failed: parsing failed",
         -1, State::Error},
        {"empty result", makeResult({}), url_parser::error_none, "Failed: parsing failed", -1,
         State::Error},
        {"error with pages", makeResult({one(), one(), one()}), url_parser::error_exception,
         "Failed: parsing failed", -1, State::Error},
        {"one page", makeResult({one()}), url_parser::error_none, "Succeeded: Clip", 1,
         State::Initialized},
        {"five pages", makeResult({one(), one(), one(), one(), one()}), url_parser::error_none,
         "Succeeded: Playlist", 5, State::Initialized},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the single expected usage entry belongs to this paste alone.
        usage.clear();
        parseAnswer = c.result;
        parseCode = c.code;
        DownloadItemViewModel item(nullptr, QStringLiteral("http://x.test/v"), true);
        QSignalSpy parsed(&item, &DownloadItemViewModel::parsed);
        EXPECT_EQ(item.state(), State::Parse);
        // Delivers the parse result that the constructor's parse posted to the item.
        QCoreApplication::sendPostedEvents(&item);
        ASSERT_EQ(usage.size(), 1u);
        EXPECT_EQ(usage[0].category, QStringLiteral("Clipwright"));
        EXPECT_EQ(usage[0].action, QStringLiteral("Paste"));
        EXPECT_EQ(usage[0].label, QString::fromLatin1(c.label));
        if (c.parsedSize < 0) {
            EXPECT_EQ(parsed.count(), 0);
        } else {
            ASSERT_EQ(parsed.count(), 1);
            const auto r = parsed[0][0].value<url_parser_result_ptr>();
            ASSERT_TRUE(r);
            EXPECT_EQ(static_cast<int>(r->size()), c.parsedSize);
            // After parsed is emitted, the item stays in Parse until the initialize result for the
            // first page is posted and handled; the second delivery handles it.
            EXPECT_EQ(item.state(), State::Parse); // until the first page is resolved
            QCoreApplication::sendPostedEvents(&item);
        }
        EXPECT_EQ(item.state(), c.state);
    }
}

// An item built from a playlist entry skips address parsing and goes straight to initializing that
// entry. Its address comes from the entry, and the download starts only after the initialize
// result is handled.
TEST_F(ItemTest, PlaylistEntryIsResolvedThenDownloaded)
{
    media_download_list::initialize_callback pending;
    media_download_list_ptr asked;
    // Replaces the initialize step with one that stores the entry and its callback, so the test
    // decides when the answer comes and what it is.
    ViewModel::DownloadEngine::setInitializeFunction(
        [&](const media_download_list_ptr& e, media_download_list::initialize_callback cb) {
            asked = e;
            pending = cb;
        });
    auto entry = makeEntry({{5}}, L"entry", 1000, false, "http://www.youtube.com/watch?v=b2");
    DownloadItemViewModel item(nullptr, entry);
    EXPECT_EQ(item.url(), QStringLiteral("http://www.youtube.com/watch?v=b2"));
    EXPECT_EQ(item.state(), State::Parse);
    EXPECT_EQ(asked, entry);
    ASSERT_TRUE(pending);
    // Calling the callback does not change the item directly; its result is handled only when the
    // item's posted events are delivered.
    pending(media_download_list::initialized_ok);
    QCoreApplication::sendPostedEvents(&item);
    EXPECT_EQ(item.state(), State::Initialized);
    EXPECT_EQ(downloads.size(), 1u);

    // A result that fails, and one that arrives after the item left Parse, start nothing.
    DownloadItemViewModel failing(nullptr, makeEntry({{4}}, L"x", 0, false));
    pending(media_download_list::initialized_failed);
    QCoreApplication::sendPostedEvents(&failing);
    EXPECT_EQ(failing.state(), State::Error);
    pending(media_download_list::initialized_ok);
    QCoreApplication::sendPostedEvents(&failing);
    EXPECT_EQ(failing.state(), State::Error);
    EXPECT_EQ(downloads.size(), 1u);
}

// A repeated success result must neither create a second download nor destroy the first, and only
// one file stays reserved.
TEST_F(ItemTest, ASecondInitializeResultDoesNotReplaceTheDownload)
{
    auto item = pasted(makeEntry({{4}}));
    ASSERT_EQ(downloads.size(), 1u);
    post(item.get(), new ViewModel::InitializeResultEvent(media_download_list::initialized_ok));
    EXPECT_EQ(downloads.size(), 1u);
    EXPECT_FALSE(downloads[0]->destroyed);
    EXPECT_EQ(folderEntries().size(), 1);
}

// chooseFormat returns the index of the chosen stream, or -1 for an entry with no streams or a
// null entry. When codes are equal the later index wins: {4, 4} gives 1.
TEST_F(ItemTest, ChooseFormatTable)
{
    const struct
    {
        std::vector<int> codes;
        int chosen;
    } cases[] = {
        {{3, 4, 4, 6}, 2},
        {{6, 5, 4}, 2},
        {{7}, 0},
        {{4, 4}, 1},
        {{}, -1},
        // Nothing of at most 720 lines: the closest above, else one of unknown height.
        {{1, 2, 3}, 2},
        {{1, 2, 2}, 2},
        {{2, 1, 2}, 2},
        {{1, 1}, 1},
    };
    for (const auto& c : cases) {
        // Each stream here is built from its code alone.
        std::vector<Stream> streams;
        for (int code : c.codes)
            streams.push_back({code});
        EXPECT_EQ(DownloadItemViewModel::chooseFormat(makeEntry(streams)), c.chosen)
            << ::testing::PrintToString(c.codes);
    }
    EXPECT_EQ(DownloadItemViewModel::chooseFormat(media_download_list_ptr()), -1);
}

// With no streams, the item fails without reserving a file or creating a download. A lone stream
// of code 1 is still chosen, as the {1, 1} case of the format table also shows, so that item
// downloads from its address.
TEST_F(ItemTest, AnEntryWithoutStreamsEndsInErrorAndAnXnxxLikeStreamDownloads)
{
    auto none = pasted(makeEntry({}));
    EXPECT_EQ(none->state(), State::Error);
    EXPECT_TRUE(downloads.empty());
    EXPECT_TRUE(folderEntries().isEmpty());

    auto unknownHeight = pasted(makeEntry({{1, 2, 5000, "http://video.xnxx.test/a.flv"}}));
    EXPECT_EQ(unknownHeight->state(), State::Initialized);
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0]->url->url, "http://video.xnxx.test/a.flv");
}

// Container 3 gives .mp4, 4 gives .3gp and 5 gives .mkv; every other container code in the table
// falls back to .flv. The same extension ends the reserved file's name.
TEST_F(ItemTest, ExtensionFollowsTheContainer)
{
    const struct
    {
        int container;
        const char* extension;
    } cases[] = {{3, ".mp4"}, {4, ".3gp"}, {5, ".mkv"}, {2, ".flv"}, {1, ".flv"}, {9, ".flv"}};
    for (const auto& c : cases) {
        EXPECT_EQ(DownloadItemViewModel::extensionFor(c.container),
                  QString::fromLatin1(c.extension));
        // A different title for each case gives every item its own file name in the shared folder.
        auto item = pasted(makeEntry({{4, c.container}}, L"ext" + std::to_wstring(c.container)));
        EXPECT_TRUE(item->filePath().endsWith(QString::fromLatin1(c.extension))) << c.container;
    }
}

// Of the three streams, the one with code 4 is chosen. Its address, its size of 7000 bytes and its
// container 3 (.mp4) decide the download, the byte total and the file name built from the title.
TEST_F(ItemTest, DownloadStartsWithTheChosenStreamIntoTheReservedFile)
{
    auto entry = makeEntry(
        {{3, 3, 9000, "http://s/1080"}, {4, 3, 7000, "http://s/720"}, {6, 4, 3000, "http://s/360"}},
        L"My clip", 95000);
    auto item = pasted(entry);
    ASSERT_EQ(item->state(), State::Initialized);
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0]->url->url, "http://s/720");
    const QString expected = QDir(folder.path()).absoluteFilePath(QStringLiteral("My clip.mp4"));
    EXPECT_EQ(item->filePath(), expected);
    EXPECT_EQ(item->targetPath(), expected);
    EXPECT_EQ(QString::fromStdWString(downloads[0]->path), expected);
    // The file is created empty before any data arrives, which reserves its name.
    EXPECT_EQ(QFileInfo(expected).size(), 0); // reserved, empty
    EXPECT_EQ(item->sizeBytes(), 7000);
    EXPECT_EQ(item->durationMilliseconds(), 95000);
    EXPECT_EQ(item->title(), QStringLiteral("My clip"));
    // 95000 ms is 95 s, shown as hours, minutes and seconds: 0:01:35.
    EXPECT_EQ(item->duration(), QStringLiteral("0:01:35"));
}

TEST_F(ItemTest, NamingTable)
{
    // 300 characters of 3 UTF-8 bytes each make 900 bytes, well past the 255-byte limit checked
    // below, so the name must be shortened.
    const QString longTitle(300, QChar(0x4E2D)); // 300 CJK characters, 900 bytes of UTF-8
    const struct
    {
        const char* name;
        QString title;
        QStringList existing; // created with content before the download starts
        QString expected;     // the new file's name; empty: any safe name
    } cases[] = {
        {"free", "clip", {}, "clip.mp4"},
        {"taken", "clip", {"clip.mp4"}, "clip (2).mp4"},
        {"two taken", "clip", {"clip.mp4", "clip (2).mp4"}, "clip (3).mp4"},
        {"NUL, controls, non-characters",
         QStringLiteral("notes.txt") + QChar(0) + QChar(1) + QChar(0xFFFE) + QChar(0x7F),
         {"notes.txt"},
         ""},
        {"long", longTitle, {}, ""},
        {"empty", "", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate folder for each case keeps files from earlier cases from shifting the
        // numbers.
        QTemporaryDir dir;
        QSettings().setValue(QStringLiteral("Download/outputDirName"), dir.path());
        for (const QString& name : c.existing) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("keep me");
        }
        auto item = pasted(makeEntry({{4}}, c.title.toStdWString()));
        ASSERT_EQ(item->state(), State::Initialized);
        const QFileInfo file(item->filePath());
        EXPECT_EQ(file.absolutePath(), QDir(dir.path()).absolutePath());
        EXPECT_TRUE(file.exists());
        EXPECT_EQ(file.size(), 0);
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(file.fileName(), c.expected);
        }
        // Checked for every case: the name fits in 255 bytes of UTF-8, contains no byte below
        // 0x20, and does not start with a dot that would hide it.
        const QByteArray bytes = file.fileName().toUtf8();
        EXPECT_LE(bytes.size(), 255);
        for (char ch : bytes)
            EXPECT_GE(static_cast<unsigned char>(ch), 0x20);
        EXPECT_FALSE(file.fileName().startsWith(QLatin1Char('.')));
        // Files that already existed must keep their content; reserving a new name never opens an
        // existing file for writing.
        for (const QString& name : c.existing) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("keep me"));
        }
    }
}

TEST_F(ItemTest, SecondItemWithTheSameTitleGetsTheNextNumber)
{
    // clip.mp4 already exists, so the first item takes "clip (2).mp4". Its reserved file then
    // exists too, which pushes the second item to "(3)".
    QFile(QDir(folder.path()).filePath("clip.mp4")).open(QIODevice::WriteOnly);
    auto first = pasted(makeEntry({{4}}));
    auto second = pasted(makeEntry({{4}}));
    EXPECT_EQ(QFileInfo(first->filePath()).fileName(), QStringLiteral("clip (2).mp4"));
    EXPECT_EQ(QFileInfo(second->filePath()).fileName(), QStringLiteral("clip (3).mp4"));
}

TEST_F(ItemTest, AllNumbersTakenEndsInErrorWithoutTouchingAnyFile)
{
    const QDir dir(folder.path());
    {
        QFile f(dir.filePath("x.mp4"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("original");
    }
    // Together with x.mp4 this makes 9999 files. Since the count is unchanged afterwards, the
    // failing item created no file at all.
    for (int n = 2; n <= 9999; ++n) {
        QFile f(dir.filePath(QStringLiteral("x (%1).mp4").arg(n)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        if (n == 9999)
            f.write("last one");
    }
    auto item = pasted(makeEntry({{4}}, L"x"));
    EXPECT_EQ(item->state(), State::Error);
    EXPECT_TRUE(downloads.empty());
    // No file was reserved, so the title falls back to the address, as it does for any failure
    // before a file exists.
    EXPECT_EQ(item->title(), QStringLiteral("http://x.test/v"));
    QFile first(dir.filePath("x.mp4")), last(dir.filePath("x (9999).mp4"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly) && last.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("original"));
    EXPECT_EQ(last.readAll(), QByteArray("last one"));
    EXPECT_EQ(dir.entryList(QDir::Files).size(), 9999);
}

TEST_F(ItemTest, APlantedLinkIsNeverFollowed)
{
    QTemporaryDir elsewhere;
    const QString target = QDir(elsewhere.path()).filePath("precious");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    // A dangling-looking link under the name the item will want.
    QFile::remove(target);
    ASSERT_TRUE(QFile::link(target, QDir(folder.path()).filePath("clip.mp4")));
    auto item = pasted(makeEntry({{4}}));
    ASSERT_EQ(item->state(), State::Initialized);
    EXPECT_EQ(QFileInfo(item->filePath()).fileName(), QStringLiteral("clip (2).mp4"));
    EXPECT_FALSE(QFileInfo::exists(target)); // nothing created through the link
}

TEST_F(ItemTest, OutputFolderTable)
{
    const QString missing = QDir(folder.path()).filePath("new/Videos");
    const QString readOnly = QDir(folder.path()).filePath("ro");
    ASSERT_TRUE(QDir().mkpath(readOnly));
    // Write permission is removed from the folder, then a probe checks whether this process can
    // write there anyway; if it can, the expected result is success in that folder instead of
    // Error.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool canWriteAnyway = QFile(QDir(readOnly).filePath("probe")).open(QIODevice::WriteOnly);
    QFile::remove(QDir(readOnly).filePath("probe"));
    // With the setting absent or empty, the file goes to the platform's writable movies location.
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);

    const struct
    {
        const char* name;
        QVariant setting; // invalid: absent
        QString folder;   // where the file lands; empty: Error
    } cases[] = {
        {"missing folder is created", missing, missing},
        {"absent setting: movies folder", QVariant(), movies},
        {"empty setting counts as absent", QString(), movies},
        {"unwritable folder", readOnly, canWriteAnyway ? readOnly : QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so an Error case checks only the downloads this case created.
        downloads.clear();
        if (c.setting.isValid())
            QSettings().setValue(QStringLiteral("Download/outputDirName"), c.setting);
        else
            QSettings().remove(QStringLiteral("Download/outputDirName"));
        auto item = pasted(makeEntry({{4}}));
        if (c.folder.isEmpty()) {
            EXPECT_EQ(item->state(), State::Error);
            EXPECT_TRUE(downloads.empty());
        } else {
            EXPECT_EQ(item->state(), State::Initialized);
            EXPECT_EQ(QFileInfo(item->filePath()).absolutePath(), QDir(c.folder).absolutePath());
        }
    }
    // Write permission is restored so the temporary folder can delete its contents.
    QFile::setPermissions(readOnly,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The fixture's download creation is made to throw. The item ends in Error but keeps its reserved
// file and the title taken from it; destroying the item removes that file, since nothing ever
// wrote into it.
TEST_F(ItemTest, ADownloaderThatCannotBeCreatedEndsInErrorAndKeepsTheReservedFile)
{
    throwOnDownload = true;
    auto item = pasted(makeEntry({{4}}));
    EXPECT_EQ(item->state(), State::Error);
    const QString path = item->filePath();
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(item->title(), QStringLiteral("clip"));
    // Nothing ever wrote into it: the empty file goes with the row.
    item.reset();
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(ItemTest, PlayAndShowInFolderOnlyForAnExistingFinishedFile)
{
    UrlCatcher catcher;
    // The title contains '#' and '%' so the test can check that neither is read as part of an
    // address.
    auto item = pasted(makeEntry({{4}}, L"best #1 100%"));
    item->play();
    item->showInFolder();
    // revealed records every path handed to the reveal function; before Done neither call does
    // anything.
    EXPECT_TRUE(catcher.urls.isEmpty() && revealed.isEmpty()); // not Done yet

    post(item.get(), new ViewModel::DownloadStateEvent(4));
    const QString canonical = QFileInfo(item->filePath()).canonicalFilePath();
    item->play();
    item->folderAction()->trigger();
    ASSERT_EQ(catcher.urls.size(), 1);
    // "#" and "%" stay part of the file name.
    EXPECT_EQ(catcher.urls[0].toLocalFile(), canonical);
    EXPECT_TRUE(catcher.urls[0].fragment().isEmpty());
    EXPECT_EQ(revealed, QStringList{canonical});

    // Once the file is gone, neither play nor show-in-folder acts, even though the item is still
    // Done.
    QFile::remove(item->filePath());
    item->play();
    item->showInFolder();
    EXPECT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(revealed.size(), 1);
}

TEST_F(ItemTest, ShowInFolderWithoutAFileManagerOpensTheFolder)
{
    UrlCatcher catcher;
    // With no reveal function set, showInFolder opens the folder that contains the canonical file
    // path instead; events are processed before checking so that the open has happened.
    ViewModel::FileRevealer::setRevealFunction(nullptr);
    auto item = pasted(makeEntry({{4}}));
    post(item.get(), new ViewModel::DownloadStateEvent(4));
    item->showInFolder(); // the test runner has no session bus
    QCoreApplication::processEvents();
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0],
              QUrl::fromLocalFile(
                  QFileInfo(QFileInfo(item->filePath()).canonicalFilePath()).absolutePath()));
}

// Both share actions and copying work while the item is still in Parse. The second share runs
// after the referrer and via settings are written, so only its address carries those parameters.
TEST_F(ItemTest, ShareAndCopyWorkInEveryState)
{
    UrlCatcher catcher;
    answerParse = false;
    DownloadItemViewModel item(nullptr, QStringLiteral("http://x.test/v?a=1&b=2"), false);
    QSettings settings;
    // The social address contains a space; it must come back unchanged inside the Facebook text
    // once fully decoded.
    settings.setValue("socialUrl", "http://maker.test/get it");
    item.facebookAction()->trigger();
    item.twitterAction()->trigger(); // no referrer, no via
    settings.setValue("socialReferrer", "http://maker.test/");
    settings.setValue("socialVia", "maker");
    item.shareOnTwitter();
    ASSERT_EQ(catcher.urls.size(), 3);

    // Decoding the u value gives back the whole address, including its '?' and '&', which shows
    // the address was encoded as one value and not split into extra query items.
    const QUrlQuery fb(catcher.urls[0]);
    EXPECT_EQ(fb.queryItemValue("u", QUrl::FullyDecoded),
              QStringLiteral("http://x.test/v?a=1&b=2"));
    EXPECT_EQ(fb.queryItemValue("t", QUrl::FullyDecoded),
              QStringLiteral("I like this video! Download it with http://maker.test/get it"));
    const QUrlQuery tw(catcher.urls[1]);
    EXPECT_EQ(tw.queryItemValue("text", QUrl::FullyDecoded), QStringLiteral("I like this video!"));
    EXPECT_EQ(tw.queryItemValue("url", QUrl::FullyDecoded),
              QStringLiteral("http://x.test/v?a=1&b=2"));
    EXPECT_FALSE(tw.hasQueryItem("original_referer"));
    EXPECT_FALSE(tw.hasQueryItem("via"));
    const QUrlQuery tw2(catcher.urls[2]);
    EXPECT_EQ(tw2.queryItemValue("original_referer", QUrl::FullyDecoded),
              QStringLiteral("http://maker.test/"));
    EXPECT_EQ(tw2.queryItemValue("via"), QStringLiteral("maker"));

    // Copying the address puts it unchanged on the system clipboard.
    item.urlAction()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard),
              QStringLiteral("http://x.test/v?a=1&b=2"));
}

// A progress report is queued before the item is destroyed. The download must be destroyed on this
// thread, leftover events must be dropped harmlessly, and here the file stays on disk.
TEST_F(ItemTest, DestructionDropsLateReportsAndKeepsTheFile)
{
    auto item = pasted(makeEntry({{4}}));
    ASSERT_EQ(downloads.size(), 1u);
    auto record = downloads[0];
    const QString path = item->filePath();
    // A report queued before the removal, and one the deletion itself produces ("cancelled").
    record->progress(500);
    item.reset();
    EXPECT_TRUE(record->destroyed);
    EXPECT_EQ(record->destroyedOn, QThread::currentThread());
    // With no receiver given, every pending posted event is delivered, including the report queued
    // for the destroyed item.
    QCoreApplication::sendPostedEvents(); // nothing left to deliver, nothing crashes
    EXPECT_TRUE(QFileInfo::exists(path));
}

// Posted events other than the item's own report events must still reach the object: the queued
// call runs first, and the explicit delivery of DeferredDelete then deletes the item, which
// QPointer shows by becoming null.
TEST_F(ItemTest, OtherEventsStillReachTheObject)
{
    DownloadItemViewModel* item = new DownloadItemViewModel(nullptr);
    QPointer<DownloadItemViewModel> watch(item);
    bool called = false;
    QMetaObject::invokeMethod(
        item, [&] { called = true; }, Qt::QueuedConnection);
    item->deleteLater();
    // This delivers the queued call but not the deferred deletion; that is delivered by its own
    // call on the next line.
    QCoreApplication::sendPostedEvents(item);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(called);
    EXPECT_TRUE(watch.isNull());
}

// writeXml fills an Item element with the file name, the address and the duration in milliseconds.
// readXml rebuilds a Done row whose size is taken from the file on disk (5 bytes here). A duration
// that is not a number reads as 0, and a missing file makes readXml fail, leaving the row in None.
TEST_F(ItemTest, FinishedItemRoundTripsThroughXml)
{
    auto item = pasted(makeEntry({{4}}, L"clip", 61000));
    {
        // Writes five bytes so that the restored size can be checked against the file on disk.
        QFile f(item->filePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("12345");
    }
    QDomDocument doc;
    QDomElement element;
    ASSERT_TRUE(item->writeXml(doc, element));
    EXPECT_EQ(element.tagName(), QStringLiteral("Item"));
    EXPECT_EQ(element.attribute("filename"), item->filePath());
    EXPECT_EQ(element.attribute("url"), QStringLiteral("http://x.test/v"));
    EXPECT_EQ(element.attribute("duration"), QStringLiteral("61000"));

    DownloadItemViewModel restored(nullptr);
    ASSERT_TRUE(restored.readXml(doc, element));
    EXPECT_EQ(restored.state(), State::Done);
    EXPECT_EQ(restored.sizeBytes(), 5);
    EXPECT_EQ(restored.durationMilliseconds(), 61000);
    EXPECT_EQ(restored.title(), QStringLiteral("clip"));
    EXPECT_TRUE(restored.folderAction()->isEnabled());

    element.setAttribute("duration", "abc");
    DownloadItemViewModel lettered(nullptr);
    ASSERT_TRUE(lettered.readXml(doc, element));
    EXPECT_EQ(lettered.durationMilliseconds(), 0);

    QFile::remove(item->filePath());
    DownloadItemViewModel gone(nullptr);
    EXPECT_FALSE(gone.readXml(doc, element));
    EXPECT_EQ(gone.state(), State::None);
}

// What an entry of the finished-downloads file names, and what comes back from it.
struct RestoredCase
{
    std::string name;
    enum Target
    {
        File,
        Folder,
        Missing,
        LinkToFile,
        LinkToFolder,
        NoName
    } target;
    const char* duration; // null: no attribute
    // The result readXml is expected to return for this entry.
    bool kept;
    // The duration in milliseconds the restored row is expected to hold.
    qint64 milliseconds;
    QString written; // the duration written back
};

class RestoredEntry : public ItemTest, public ::testing::WithParamInterface<RestoredCase>
{
};

// A regular file of 5 bytes and a folder named "sub.mp4" are both created, so a matching suffix
// alone cannot let a folder pass as a finished download.
TEST_P(RestoredEntry, KeepsRegularFilesWithTheirWholeDuration)
{
    const RestoredCase& c = GetParam();
    const QString file = folder.filePath("clip.mp4");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("12345");
    }
    const QString sub = folder.filePath("sub.mp4");
    ASSERT_TRUE(QDir().mkdir(sub));
    QString path;
    switch (c.target) {
    case RestoredCase::File:
        path = file;
        break;
    case RestoredCase::Folder:
        path = sub;
        break;
    case RestoredCase::Missing:
        path = folder.filePath("gone.mp4");
        break;
    case RestoredCase::LinkToFile:
        path = folder.filePath("link.mp4");
        // POSIX symlink returns 0 on success; the link points at the regular file.
        ASSERT_EQ(::symlink(file.toUtf8().constData(), path.toUtf8().constData()), 0);
        break;
    case RestoredCase::LinkToFolder:
        path = folder.filePath("folder-link.mp4");
        ASSERT_EQ(::symlink(sub.toUtf8().constData(), path.toUtf8().constData()), 0);
        break;
    case RestoredCase::NoName:
        break;
    }

    QDomDocument doc;
    QDomElement element = doc.createElement("Item");
    // The NoName case leaves out the filename attribute entirely.
    if (c.target != RestoredCase::NoName)
        element.setAttribute("filename", path);
    element.setAttribute("url", "http://vimeo.com/7");
    if (c.duration)
        element.setAttribute("duration", QString::fromLatin1(c.duration));

    DownloadItemViewModel restored(nullptr);
    // When readXml returns false, the row must stay in None and nothing more is checked.
    ASSERT_EQ(restored.readXml(doc, element), c.kept);
    if (!c.kept) {
        EXPECT_EQ(restored.state(), State::None);
        return;
    }
    EXPECT_EQ(restored.state(), State::Done);
    EXPECT_EQ(restored.sizeBytes(), 5);
    EXPECT_EQ(restored.durationMilliseconds(), c.milliseconds);

    // Written back, the duration is the number read in, or 0 when it did not parse, and the file
    // name stays the link path as given, not the path it resolves to.
    QDomElement again;
    ASSERT_TRUE(restored.writeXml(doc, again));
    EXPECT_EQ(again.attribute("duration"), c.written);
    EXPECT_EQ(again.attribute("filename"), path);
}

// A duration of INT64_MAX is kept, while one more (9223372036854775808) does not fit and reads as
// 0. Links to regular files are kept like the files themselves; folders, links to folders, missing
// files and entries with no file name are refused.
INSTANTIATE_TEST_SUITE_P(
    ItemTest, RestoredEntry,
    ::testing::Values(
        RestoredCase{"a regular file", RestoredCase::File, "61000", true, 61000, "61000"},
        RestoredCase{"a duration past 32 bits", RestoredCase::File, "3000000000", true,
                     3000000000LL, "3000000000"},
        RestoredCase{"the longest duration", RestoredCase::File, "9223372036854775807", true,
                     INT64_MAX, "9223372036854775807"},
        RestoredCase{"a duration of letters", RestoredCase::File, "abc", true, 0, "0"},
        RestoredCase{"a duration past 64 bits", RestoredCase::File, "9223372036854775808", true, 0,
                     "0"},
        RestoredCase{"no duration", RestoredCase::File, nullptr, true, 0, "0"},
        RestoredCase{"a link to a regular file", RestoredCase::LinkToFile, "1000", true, 1000,
                     "1000"},
        RestoredCase{"a folder", RestoredCase::Folder, "1000", false, 0, ""},
        RestoredCase{"a link to a folder", RestoredCase::LinkToFolder, "1000", false, 0, ""},
        RestoredCase{"a missing file", RestoredCase::Missing, "1000", false, 0, ""},
        RestoredCase{"no file name", RestoredCase::NoName, "1000", false, 0, ""}),
    testsupport::by_name());

} // namespace
