// The row painter, checked by regions of a painted image under a pinned style and font.

#include "View/DownloadItemDelegate.h"
#include "View/DownloadListModel.h"
#include "ViewModel/DownloadItemViewModel.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

using View::DownloadItemDelegate;
using View::DownloadListModel;
using State = ViewModel::DownloadItemViewModel::State;

namespace {

constexpr int rowWidth = 600;

class ItemDelegate : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QFont font("DejaVu Sans");
        font.setPixelSize(11);
        QApplication::setFont(font);
    }

    void addRow(const QString& title, State state, int progress = 50,
                const QString& duration = "0:01:01", const QString& remaining = "5 min remain")
    {
        auto* item = new QStandardItem;
        item->setData(title, DownloadListModel::TitleRole);
        item->setData(duration, DownloadListModel::DurationRole);
        item->setData("1.5 MB", DownloadListModel::SizeRole);
        item->setData(progress, DownloadListModel::ProgressRole);
        item->setData(remaining, DownloadListModel::RemainingTimeRole);
        item->setData(QVariant::fromValue(state), DownloadListModel::StateRole);
        model_.appendRow(item);
    }

    QStyleOptionViewItem option() const
    {
        QStyleOptionViewItem opt;
        opt.font = QApplication::font();
        opt.fontMetrics = QFontMetrics(opt.font);
        opt.palette = QApplication::palette();
        opt.state = QStyle::State_Enabled;
        return opt;
    }

    int rowHeight() const { return QFontMetrics(QApplication::font()).height() + 12; }

    // Paints row `row` into a white image one row high.
    QImage paint(const DownloadItemDelegate& delegate, int row) const
    {
        QImage image(rowWidth, rowHeight(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem opt = option();
        opt.rect = QRect(0, 0, rowWidth, rowHeight());
        delegate.paint(&painter, opt, model_.index(row, 0));
        painter.end();
        return image;
    }

    // Whether anything but white lies in columns [from, to] of the image.
    static bool inked(const QImage& image, int from, int to)
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = qMax(from, 0); x <= qMin(to, image.width() - 1); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    return true;
        return false;
    }

    QStandardItemModel model_;
};

// The owner of the delegate in the window: it tells which row has the row buttons over it.
class Owner : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int controlAreaIndex MEMBER hovered)

public:
    int hovered = -1;
};

const QString longTitle = QString(200, QLatin1Char('W'));
constexpr int R = rowWidth - 1;

} // namespace

TEST_F(ItemDelegate, RowHeightIsTheFontsLineHeightPlusTwelve)
{
    DownloadItemDelegate delegate;
    QStyleOptionViewItem opt = option();
    QFont font("DejaVu Sans");
    for (int pixels : {9, 10, 11, 14, 20}) {
        font.setPixelSize(pixels);
        opt.font = font;
        EXPECT_EQ(delegate.sizeHint(opt, QModelIndex()).height(), QFontMetrics(font).height() + 12);
        if (QFontMetrics(font).height() == 13) {
            EXPECT_EQ(delegate.sizeHint(opt, QModelIndex()).height(), 25);
        }
    }
}

TEST_F(ItemDelegate, AreasByStateAndHover)
{
    addRow(longTitle, ViewModel::DownloadItemViewModel::Parse);
    addRow(longTitle, ViewModel::DownloadItemViewModel::Done);
    addRow(longTitle, ViewModel::DownloadItemViewModel::Download);
    addRow("short", ViewModel::DownloadItemViewModel::Pause, -1);
    addRow("short", ViewModel::DownloadItemViewModel::Error);
    addRow(longTitle, ViewModel::DownloadItemViewModel::Initialized);

    struct Case
    {
        int row;
        bool hovered;
        bool titleToTheEnd; // ink in the last 90 columns from the title itself
        bool stateArea;     // ink in R-210 .. R-91
        bool rightArea;     // ink in R-90 .. R
    } cases[] = {
        {0, false, true, true, true},   // parse: the title runs to the right edge
        {0, true, false, true, false},  // parse, hovered: the buttons' place stays free
        {1, false, false, true, true},  // done: duration on the right, title up to R-90
        {1, true, false, true, false},  // done, hovered: duration hidden
        {2, false, false, true, true},  // download: bar and remaining time
        {2, true, false, true, false},  // download, hovered: remaining time hidden
        {3, false, false, true, true},  // paused with no byte count yet: still a bar
        {4, false, false, true, false}, // error: mark and text in the state area
        {4, true, false, true, false},  // error, hovered: the same
        {5, false, true, true, true},   // initialized: like parse
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << c.row << (c.hovered ? " hovered" : ""));
        Owner owner;
        owner.hovered = c.hovered ? c.row : 7;
        DownloadItemDelegate delegate(&owner);
        const QImage image = paint(delegate, c.row);
        EXPECT_TRUE(inked(image, 0, 30)) << "video mark";
        EXPECT_EQ(inked(image, R - 210, R - 91), c.stateArea);
        EXPECT_EQ(inked(image, R - 90, R), c.rightArea);
        if (!c.titleToTheEnd && !c.rightArea) {
            EXPECT_FALSE(inked(image, R - 89, R));
        }
    }
}

TEST_F(ItemDelegate, TitleStopsBeforeTheStateAreaWhileDownloading)
{
    addRow(longTitle, ViewModel::DownloadItemViewModel::Download);
    addRow(longTitle, ViewModel::DownloadItemViewModel::Done, 50, "");
    Owner owner;
    DownloadItemDelegate delegate(&owner);

    // Download: the state area starts with the download mark; just left of it the title is cut.
    const QImage downloading = paint(delegate, 0);
    EXPECT_FALSE(inked(downloading, R - 214, R - 211));
    // Done with an empty duration: nothing right of R-90.
    const QImage done = paint(delegate, 1);
    EXPECT_TRUE(inked(done, R - 120, R - 91));
    EXPECT_FALSE(inked(done, R - 89, R));
}

TEST_F(ItemDelegate, WithoutTheOwnersPropertyNoRowIsHovered)
{
    addRow("clip", ViewModel::DownloadItemViewModel::Done);
    QObject plainOwner;
    DownloadItemDelegate owned(&plainOwner);
    DownloadItemDelegate orphan;
    EXPECT_TRUE(inked(paint(owned, 0), R - 90, R));
    EXPECT_TRUE(inked(paint(orphan, 0), R - 90, R));
}

TEST_F(ItemDelegate, ARowWithoutAStateShowsTheMarkAndTitleOnly)
{
    auto* item = new QStandardItem;
    item->setData(longTitle, DownloadListModel::TitleRole);
    item->setData(3, DownloadListModel::StateRole); // a plain number is no state
    model_.appendRow(item);
    DownloadItemDelegate delegate;
    const QImage image = paint(delegate, 0);
    EXPECT_TRUE(inked(image, 0, 30));
    EXPECT_TRUE(inked(image, R - 90, R)); // the title runs to the end
}

TEST_F(ItemDelegate, ProgressFillsTheBar)
{
    addRow("a", ViewModel::DownloadItemViewModel::Download, 0, "", "");
    addRow("b", ViewModel::DownloadItemViewModel::Download, 100, "", "");
    DownloadItemDelegate delegate;
    const QImage empty = paint(delegate, 0);
    const QImage full = paint(delegate, 1);
    // Somewhere in the bar's middle the full bar differs from the empty one.
    bool differs = false;
    for (int x = R - 150; x < R - 100 && !differs; ++x)
        for (int y = 0; y < empty.height() && !differs; ++y)
            differs = empty.pixel(x, y) != full.pixel(x, y);
    EXPECT_TRUE(differs);
}

#include "delegate_test.moc"
