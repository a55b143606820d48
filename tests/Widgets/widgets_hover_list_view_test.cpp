#include "Widgets/HoverListView.h"

#include "widgets_test_style.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class HoverListViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"first", "second", "third"})
            model_.appendRow(new QStandardItem(QString::fromLatin1(name)));
        view_.setStyle(&style_);
        view_.setFont(fixedTestFont());
        view_.setMouseTracking(true);
        view_.setModel(&model_);
        view_.resize(200, 300);
        view_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
    }

    // A mouse move as the window system delivers it: local and global positions agree.
    void moveTo(const QPoint& pos)
    {
        QMouseEvent event(QEvent::MouseMove, pos, view_.viewport()->mapToGlobal(pos), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view_.viewport(), &event);
    }

    QPoint inRow(int row, int dx = 0) const
    {
        return view_.visualRect(model_.index(row, 0)).center() + QPoint(dx, 0);
    }

    void leave()
    {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(&view_, &event);
    }

    RecordingStyle style_;
    QStandardItemModel model_;
    HoverListView view_;
};

TEST_F(HoverListViewTest, StartsWithNoHoveredItem)
{
    HoverListView fresh;
    EXPECT_FALSE(fresh.hoveredIndex().isValid());
    EXPECT_EQ(fresh.hoveredIndex().row(), -1);
    EXPECT_EQ(fresh.hoveredIndex().column(), -1);
    EXPECT_EQ(fresh.hoveredIndex().model(), nullptr);
}

TEST_F(HoverListViewTest, SetHoveredIndexAnnouncesOnlyChanges)
{
    QSignalSpy spy(&view_, &HoverListView::hovered);
    const QModelIndex second = model_.index(1, 0);
    view_.setHoveredIndex(second);
    view_.setHoveredIndex(second);
    view_.setHoveredIndex(QModelIndex());
    view_.setHoveredIndex(QModelIndex());
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).value<QModelIndex>(), second);
    EXPECT_FALSE(spy.at(1).at(0).value<QModelIndex>().isValid());
}

// An index of the same row and column in another model is another item.
TEST_F(HoverListViewTest, SameRowOfAnotherModelIsAnotherItem)
{
    QStandardItemModel other;
    other.appendRow(new QStandardItem(QStringLiteral("elsewhere")));
    QSignalSpy spy(&view_, &HoverListView::hovered);
    view_.setHoveredIndex(model_.index(0, 0));
    view_.setHoveredIndex(other.index(0, 0));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(view_.hoveredIndex().model(), &other);
}

TEST_F(HoverListViewTest, MouseMovesAnnounceTheItemUnderTheMouse)
{
    QSignalSpy spy(&view_, &HoverListView::hovered);
    moveTo(inRow(0));
    moveTo(inRow(0, 10)); // still the same item
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<QModelIndex>(), model_.index(0, 0));

    moveTo(inRow(2));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).value<QModelIndex>(), model_.index(2, 0));

    // Below the last row there is no item.
    const QRect last = view_.visualRect(model_.index(2, 0));
    moveTo(QPoint(last.center().x(), last.bottom() + 40));
    ASSERT_EQ(spy.count(), 3);
    EXPECT_FALSE(spy.at(2).at(0).value<QModelIndex>().isValid());
    EXPECT_FALSE(view_.hoveredIndex().isValid());
}

TEST_F(HoverListViewTest, LeavingTheViewClearsTheHoveredItemOnce)
{
    QSignalSpy spy(&view_, &HoverListView::hovered);
    moveTo(inRow(1));
    leave();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_FALSE(spy.at(1).at(0).value<QModelIndex>().isValid());

    leave(); // already nothing hovered: nothing to announce
    EXPECT_EQ(spy.count(), 2);
}

// The item is found from the event's global position, so a synthetic move made from the cursor's
// position (the row buttons' re-hover) lands on the row under the cursor.
TEST_F(HoverListViewTest, ItemIsFoundFromTheGlobalPosition)
{
    QSignalSpy spy(&view_, &HoverListView::hovered);
    const QPoint local = inRow(0);
    QMouseEvent event(QEvent::MouseMove, local, view_.viewport()->mapToGlobal(inRow(1)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view_.viewport(), &event);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(view_.hoveredIndex(), model_.index(1, 0));
}

// The hovered item is a plain index that follows the mouse: a model change under a still mouse
// announces nothing.
TEST_F(HoverListViewTest, ModelChangesUnderAStillMouseAnnounceNothing)
{
    moveTo(inRow(1));
    QSignalSpy spy(&view_, &HoverListView::hovered);
    model_.removeRow(0);
    model_.appendRow(new QStandardItem(QStringLiteral("fourth")));
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 0);
}

} // namespace
