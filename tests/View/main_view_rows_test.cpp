// The main window's rows: the buttons that float over the row under the mouse, the context menu
// per row state, the double-click, and the greeting's paste link.

#include "main_view_test_support.h"

#include <QClipboard>
#include <QFileInfo>
#include <QFont>
#include <QProxyStyle>
#include <QPushButton>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace mainviewtest;

class MainViewRows : public MainViewFixture
{
};

TEST_F(MainViewRows, HoverShowsTheRowsButtonsAndLeavingHidesThem)
{
    showWindow();
    addRow(State::Done, L"finished");
    addRow(State::Download, L"running"); // the newest row is the top one
    ASSERT_EQ(list()->model()->rowCount(), 2);
    EXPECT_FALSE(actionButton()->isVisible());
    EXPECT_FALSE(removeButton()->isVisible());

    const struct
    {
        int row;
        const char* text;
    } cases[] = {{0, "Pause"}, {1, "Play"}, {0, "Pause"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        hover(c.row);
        EXPECT_EQ(view_->property("controlAreaIndex").toInt(), c.row);
        ASSERT_TRUE(actionButton()->isVisible());
        EXPECT_TRUE(removeButton()->isVisible());
        EXPECT_EQ(actionButton()->text(), QString::fromLatin1(c.text));
        EXPECT_TRUE(actionButton()->isEnabled());
        EXPECT_TRUE(actionButton()->font().bold());

        // Both float inside the hovered row, the remove button at its right edge and the action
        // button touching it on the left.
        const QRect row = rowRect(c.row);
        const QRect remove = removeButton()->geometry();
        const QRect action = actionButton()->geometry();
        EXPECT_EQ(remove.right(), row.right() - 3 - 1);
        EXPECT_EQ(action.right() + 1, remove.left());
        EXPECT_TRUE(row.contains(remove.center()));
        EXPECT_TRUE(row.contains(action.center()));
        EXPECT_GE(action.width(), actionButton()->fontMetrics().horizontalAdvance(c.text));
    }

    leaveList();
    EXPECT_FALSE(actionButton()->isVisible());
    EXPECT_FALSE(removeButton()->isVisible());
    EXPECT_EQ(view_->property("controlAreaIndex").toInt(), -1);
}

// How far a pasted row got: its parse, then the download's state reports in order.
struct RowRoad
{
    const char* name;
    enum Parse
    {
        Unanswered,
        Failed,
        Video
    } parse;
    std::vector<int> reports;
    State state;
    const char* action; // the action button's text; null: no action button
};

class MainViewRowRoads : public MainViewRows
{
protected:
    QSharedPointer<DownloadItemViewModel> rowAlong(const RowRoad& road)
    {
        answerParse = road.parse != RowRoad::Unanswered;
        parseAnswer = road.parse == RowRoad::Video
                          ? itemtest::makeResult({itemtest::makeEntry({{4}}, L"clip")})
                          : nullptr;
        parseCode = road.parse == RowRoad::Failed ? itemtest::url_parser::error_empty
                                                  : itemtest::url_parser::error_none;
        QSharedPointer<DownloadItemViewModel> item(
            new DownloadItemViewModel(dialog_.get(), QStringLiteral("http://x.test/v"), false));
        QCoreApplication::sendPostedEvents(item.data()); // the parse result
        QCoreApplication::sendPostedEvents(item.data()); // the initialize result
        for (const int report : road.reports) {
            QCoreApplication::postEvent(item.data(), new ViewModel::DownloadStateEvent(report));
            QCoreApplication::sendPostedEvents(item.data());
        }
        EXPECT_EQ(item->state(), road.state);
        model_->downloadList()->clear();
        model_->downloadList()->insert(0, item);
        QCoreApplication::processEvents();
        return item;
    }
};

// Every hovered row has its remove button; only an action the row offers has its button: no
// empty button over a row that waits, no disabled "Pause" over one that failed.
TEST_F(MainViewRowRoads, HoverShowsTheActionButtonOnlyForAnActionTheRowOffers)
{
    showWindow();
    const RowRoad roads[] = {
        {"parsing", RowRoad::Unanswered, {}, State::Parse, nullptr},
        {"parse failed", RowRoad::Failed, {}, State::Error, nullptr},
        {"waiting for a slot", RowRoad::Video, {}, State::Initialized, nullptr},
        {"downloading", RowRoad::Video, {2}, State::Download, "Pause"},
        {"paused", RowRoad::Video, {2, 6}, State::Pause, "Resume"},
        {"finished", RowRoad::Video, {2, 4}, State::Done, "Play"},
        {"failed while downloading", RowRoad::Video, {2, 8}, State::Error, nullptr},
        {"failed while paused", RowRoad::Video, {2, 6, 8}, State::Error, nullptr},
    };
    for (const RowRoad& road : roads) {
        SCOPED_TRACE(road.name);
        auto item = rowAlong(road);
        hover(0);
        ASSERT_EQ(view_->property("controlAreaIndex").toInt(), 0);
        EXPECT_TRUE(removeButton()->isVisible());
        EXPECT_EQ(actionButton()->isVisible(), road.action != nullptr);
        if (road.action) {
            EXPECT_EQ(actionButton()->text(), QString::fromLatin1(road.action));
        }
    }

    // A row that starts under a still mouse gets its button, and loses it when it fails.
    auto item = rowAlong(roads[2]);
    hover(0);
    ASSERT_FALSE(actionButton()->isVisible());
    const struct
    {
        int report;
        const char* action;
    } steps[] = {{2, "Pause"}, {8, nullptr}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.report);
        QCoreApplication::postEvent(item.data(), new ViewModel::DownloadStateEvent(step.report));
        QCoreApplication::processEvents();
        EXPECT_TRUE(removeButton()->isVisible());
        EXPECT_EQ(actionButton()->isVisible(), step.action != nullptr);
        if (step.action) {
            EXPECT_EQ(actionButton()->text(), QString::fromLatin1(step.action));
        }
    }
}

TEST_F(MainViewRows, TheButtonFollowsTheHoveredRowsStateChanges)
{
    showWindow();
    auto item = addRow(State::Download);
    hover(0);
    ASSERT_EQ(actionButton()->text(), QStringLiteral("Pause"));
    QCoreApplication::postEvent(item.data(), new ViewModel::DownloadStateEvent(6));
    QCoreApplication::processEvents();
    EXPECT_EQ(actionButton()->text(), QStringLiteral("Resume"));
    EXPECT_EQ(actionButton()->geometry().right() + 1, removeButton()->geometry().left());
}

TEST_F(MainViewRows, ARowArrivingUnderAStillMouseGetsTheButtons)
{
    showWindow();
    addRow(State::Done, L"finished");
    hover(0);
    ASSERT_EQ(actionButton()->text(), QStringLiteral("Play"));

    // A paste puts a new row at the top, under the mouse that has not moved; the list is reset.
    addRow(State::Download, L"pasted");
    QCoreApplication::processEvents();
    EXPECT_EQ(view_->property("controlAreaIndex").toInt(), 0);
    EXPECT_TRUE(actionButton()->isVisible());
    EXPECT_TRUE(removeButton()->isVisible());
    EXPECT_EQ(actionButton()->text(), QStringLiteral("Pause"));

    // And when that row goes again, the row now under the mouse has them.
    model_->downloadList()->removeAt(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(view_->property("controlAreaIndex").toInt(), 0);
    EXPECT_TRUE(actionButton()->isVisible());
    EXPECT_EQ(actionButton()->text(), QStringLiteral("Play"));
}

TEST_F(MainViewRows, ScreenshotOfADownloadingRowWithItsButtons)
{
    showWindow();
    addRow(State::Done, L"A finished video");
    addRow(State::Download, L"A video on its way");
    hover(0);
    ASSERT_TRUE(actionButton()->isVisible());
    QCoreApplication::processEvents();
    const QString path = screenshotPath(QStringLiteral("main-view-row-hovered.png"));
    ASSERT_TRUE(view_->grab().save(path)) << path.toStdString();
}

// Counts what the remove button asks of its style; the button is sized on every layout of the
// row buttons, so the count tells how often that layout ran.
class CountingStyle : public QProxyStyle
{
public:
    CountingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override
    {
        ++queries;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    mutable int queries = 0;
};

TEST_F(MainViewRows, AChangeOfTheHoveredActionIsHandledOnceHoweverOftenTheMouseCameBack)
{
    showWindow();
    auto item = addRow(State::Download);
    CountingStyle style;
    removeButton()->setStyle(&style);

    // The work one change of the action causes, after a single hover.
    hover(0);
    style.queries = 0;
    item->basicAction()->setToolTip(QStringLiteral("first change"));
    const int once = style.queries;
    ASSERT_GT(once, 0);

    for (int i = 0; i < 5; ++i) {
        leaveList();
        hover(0);
    }
    style.queries = 0;
    item->basicAction()->setToolTip(QStringLiteral("second change"));
    EXPECT_EQ(style.queries, once);
    removeButton()->setStyle(nullptr);
}

TEST_F(MainViewRows, RemovingTheHoveredRowsLeavesNoButtonsBehind)
{
    for (const int hovered : {1, 0}) {
        SCOPED_TRACE(hovered);
        SetUp();
        showWindow();
        addRow(State::Done, L"older");
        addRow(State::Download, L"newer");
        hover(hovered);
        ASSERT_TRUE(actionButton()->isVisible());

        // The last row goes under a still mouse: the list is reset and the hover is stale.
        model_->downloadList()->removeAt(1);
        EXPECT_EQ(view_->property("controlAreaIndex").toInt(), -1);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_LT(view_->property("controlAreaIndex").toInt(), 1);
        // Either the buttons float over the row now under the mouse, or both are gone.
        EXPECT_EQ(actionButton()->isVisible(), removeButton()->isVisible());
        view_->repaint();

        model_->downloadList()->clear();
        QCoreApplication::processEvents();
        EXPECT_FALSE(actionButton()->isVisible());
        EXPECT_FALSE(removeButton()->isVisible());
        EXPECT_EQ(view_->property("controlAreaIndex").toInt(), -1);
        TearDown();
    }
}

// The actions of the context menu as it shows, a separator as null.
QList<QAction*> shownMenu(QListView* list, const QPoint& pos)
{
    QList<QAction*> actions;
    bool shown = false;
    auto* timer = new QTimer;
    int tries = 0;
    QObject::connect(timer, &QTimer::timeout, timer, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu && ++tries < 300)
            return;
        timer->stop();
        if (menu) {
            shown = true;
            for (QAction* action : menu->actions())
                actions << (action->isSeparator() ? nullptr : action);
            menu->close();
        }
    });
    timer->start(10);
    emit list->customContextMenuRequested(pos);
    delete timer;
    EXPECT_TRUE(shown);
    return actions;
}

TEST_F(MainViewRows, ContextMenuPerRowState)
{
    showWindow();
    auto done = addRow(State::Done, L"finished");
    auto running = addRow(State::Download, L"running");
    MainViewModel& m = *model_;
    const QList<QAction*> common = {m.pauseAllAction(), m.resumeAllAction(), nullptr,
                                    m.pasteAction(),    m.removeAction(),    m.clearAction()};
    const auto rowPart = [](DownloadItemViewModel& item, bool withFolder) {
        QList<QAction*> part{item.basicAction()};
        if (withFolder)
            part << item.folderAction();
        part << item.urlAction() << nullptr << item.facebookAction() << item.twitterAction()
             << nullptr;
        return part;
    };

    const struct
    {
        const char* name;
        int current;
        QList<QAction*> expected;
    } cases[] = {
        {"no current row", -1, common},
        {"finished row", 1, rowPart(*done, true) + common},
        {"downloading row", 0, rowPart(*running, false) + common},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model_->selection()->setCurrentIndex(c.current);
        // The list makes its first row current when it gets the focus; here no row is.
        if (c.current < 0)
            list()->selectionModel()->clearCurrentIndex();
        QCoreApplication::processEvents();
        const QPoint pos =
            c.current < 0 ? QPoint(5, list()->viewport()->height() - 5) : inRow(c.current);
        EXPECT_EQ(shownMenu(list(), pos), c.expected);
    }

    // A row whose basic action is disabled (a failed download) leaves it out.
    model_->selection()->setCurrentIndex(0);
    QCoreApplication::postEvent(running.data(), new ViewModel::DownloadStateEvent(8));
    QCoreApplication::processEvents();
    QList<QAction*> failed{running->urlAction(), nullptr, running->facebookAction(),
                           running->twitterAction(), nullptr};
    EXPECT_EQ(shownMenu(list(), inRow(0)), failed + common);
}

TEST_F(MainViewRows, DoubleClickPlaysOnlyAFinishedRow)
{
    UrlCatcher catcher;
    showWindow();
    auto done = addRow(State::Done, L"finished");
    addRow(State::Download, L"running");
    addRow(State::Pause, L"paused");

    const struct
    {
        int row;
        int opened;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, inRow(c.row));
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, inRow(c.row));
        QCoreApplication::processEvents();
        EXPECT_EQ(catcher.urls.size(), c.opened);
    }
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].toLocalFile(), QFileInfo(done->filePath()).canonicalFilePath());

    // Below the rows there is nothing to play.
    const QPoint below(5, list()->viewport()->height() - 5);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, below);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, below);
    EXPECT_EQ(catcher.urls.size(), 1);
}

TEST_F(MainViewRows, GreetingLinkPastesOnlyWhileThePasteActionIsEnabled)
{
    showWindow();
    QGuiApplication::clipboard()->setText(QStringLiteral("http://vimeo.com/1234567"));
    parseAnswer = itemtest::makeResult({itemtest::makeEntry({{4}}, L"pasted")});
    auto* greeting = widget<QLabel>("greetingsLabel");
    ASSERT_TRUE(widget("greetingsWidget")->isVisible());

    model_->pasteAction()->setEnabled(false);
    emit greeting->linkActivated(QStringLiteral("paste"));
    QCoreApplication::processEvents();
    EXPECT_EQ(model_->downloadList()->count(), 0);
    EXPECT_TRUE(widget("greetingsWidget")->isVisible());

    model_->pasteAction()->setEnabled(true);
    emit greeting->linkActivated(QStringLiteral("paste"));
    QCoreApplication::processEvents();
    ASSERT_EQ(model_->downloadList()->count(), 1);
    EXPECT_EQ(parsedUrls, std::vector<std::string>{"http://vimeo.com/1234567"});
    // The first row hides the greeting and shows at the top.
    EXPECT_FALSE(widget("greetingsWidget")->isVisible());
    EXPECT_EQ(list()->indexAt(QPoint(5, 1)).row(), 0);
}

} // namespace
