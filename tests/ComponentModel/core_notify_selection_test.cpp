/*
 * Tests NotifySelection, which keeps a current index into a NotifyList, follows the list's
 * listChanged signals and emits selectionChanged with the current and previous index. A table
 * drives setCurrentIndex and list operations on a fresh selection. It checks the final index,
 * hasSelection and every emitted (current, previous) pair. Other tests cover a new selection's
 * empty state, exchanging lists through setList and its connect and disconnect hooks, and a
 * selection with no list or with a destroyed one.
 */
#include "ComponentModel/MetaTypes.h"
#include "ComponentModel/NotifyList.h"
#include "ComponentModel/NotifySelection.h"
#include "core_test_support.h"

#include <QPair>
#include <QSignalSpy>

#include <functional>

#include <gtest/gtest.h>

using namespace ComponentModel;

namespace {

using Emitted = QList<QPair<int, int>>; // (current, previous) per selectionChanged

class NotifySelectionTest : public ::testing::Test
{
protected:
    void SetUp() override { registerMetaTypes(); }

    static void fill(NotifyList& list, int count)
    {
        for (int i = 0; i < count; ++i)
            list.append(namedItem(QString(QChar('A' + i))));
    }

    // Turns each recorded selectionChanged into a (current, previous) pair, in emission order.
    static Emitted emitted(const QSignalSpy& spy)
    {
        Emitted result;
        for (const auto& call : spy) {
            const auto args = call.at(0).value<SelectionChangedSignalArgs>();
            result << qMakePair(args.currentIndex(), args.previousIndex());
        }
        return result;
    }
};

// Counts the list hooks, as a selection that observes more of its list would use them.
class HookedSelection : public NotifySelection
{
public:
    using NotifySelection::NotifySelection;
    QList<NotifyList*> connected;
    QList<NotifyList*> disconnected;

protected:
    // Records each list before delegating, so the test can check that setList connects the new
    // list and disconnects the former one exactly once.
    void connectList(const QPointer<NotifyList>& list) override
    {
        connected << list.data();
        NotifySelection::connectList(list);
    }
    void disconnectList(const QPointer<NotifyList>& list) override
    {
        disconnected << list.data();
        NotifySelection::disconnectList(list);
    }
};

struct SelectionCase
{
    const char* name;
    int initialCount;
    std::function<void(NotifyList&, NotifySelection&)> steps;
    int expectedIndex;
    Emitted expectedSignals;
};

} // namespace

TEST_F(NotifySelectionTest, FollowsTheListAndAnnouncesEveryAcceptedChange)
{
    // In the rows without steps on a selection, insert, append, replace, swap and move all select
    // the new index the list reports, even when nothing was selected before.
    const QList<SelectionCase> cases = {
        {"set beyond count",
         3,
         [](NotifyList&, NotifySelection& s) {
             s.setCurrentIndex(1);
             // 3 equals the count, so the call is refused and adds no signal.
             s.setCurrentIndex(3);
         },
         1,
         {{1, -1}}},
        {"negative folds to -1",
         3,
         [](NotifyList&, NotifySelection& s) {
             s.setCurrentIndex(1);
             // A negative index is not refused; it becomes -1.
             s.setCurrentIndex(-5);
         },
         -1,
         {{1, -1}, {-1, 1}}},
        {"same index twice",
         3,
         [](NotifyList&, NotifySelection& s) {
             s.setCurrentIndex(1);
             // Setting the same index still emits, with current and previous equal.
             s.setCurrentIndex(1);
         },
         1,
         {{1, -1}, {1, 1}}},
        {"removing the current last item, then the first, then the rest",
         3,
         [](NotifyList& l, NotifySelection& s) {
             s.setCurrentIndex(2);
             // Removing current C from A, B, C selects the removed place capped at the new last
             // index, 1; removing A then selects 0, and removing the final item gives -1.
             l.removeAt(2);
             l.removeAt(0);
             l.removeAt(0);
         },
         -1,
         {{2, -1}, {1, 2}, {0, 1}, {-1, 0}}},
        {"removal selects the removed item's place",
         3,
         [](NotifyList& l, NotifySelection& s) {
             s.setCurrentIndex(2);
             // The selection goes to the removed item's index, 0, not to index 1 where C now
             // stands.
             l.removeAt(0);
         },
         0,
         {{2, -1}, {0, 2}}},
        {"removal of the last item selects the new last",
         3,
         [](NotifyList& l, NotifySelection& s) {
             s.setCurrentIndex(0);
             l.removeAt(2);
         },
         1,
         {{0, -1}, {1, 0}}},
        {"removal outside the list",
         3,
         [](NotifyList& l, NotifySelection& s) {
             s.setCurrentIndex(1);
             // An out-of-range removal emits no listChanged, so the selection stays at 1.
             l.removeAt(3);
         },
         1,
         {{1, -1}}},
        {"insert at 0",
         3,
         [](NotifyList& l, NotifySelection& s) {
             s.setCurrentIndex(2);
             // The inserted item at 0 becomes current, although the former current item now sits
             // at 3.
             l.insert(0, namedItem("N"));
         },
         0,
         {{2, -1}, {0, 2}}},
        {"append",
         2,
         [](NotifyList& l, NotifySelection&) { l.append(namedItem("N")); },
         2,
         {{2, -1}}},
        {"replace",
         3,
         [](NotifyList& l, NotifySelection&) { l.replace(1, namedItem("N")); },
         1,
         {{1, -1}}},
        {"swap", 3, [](NotifyList& l, NotifySelection&) { l.swap(0, 2); }, 2, {{2, -1}}},
        {"move", 3, [](NotifyList& l, NotifySelection&) { l.move(2, 0); }, 0, {{0, -1}}},
        {"clear",
         3,
         [](NotifyList& l, NotifySelection& s) {
             s.setCurrentIndex(1);
             // Reset drops the selection to -1; clearing an already empty list emits nothing, so
             // the selection emits nothing either.
             l.clear();
         },
         -1,
         {{1, -1}, {-1, 1}}},
        {"clear of an empty list", 0, [](NotifyList& l, NotifySelection&) { l.clear(); }, -1, {}},
        {"unknown action codes",
         3,
         [](NotifyList& l, NotifySelection& s) {
             s.setCurrentIndex(1);
             // Codes 0 and 7 are not handled, so the index stays at 1 and no signal is added.
             s.listChanged(ListChangedSignalArgs(&l, 0, 2));
             s.listChanged(ListChangedSignalArgs(&l, 7, 2));
         },
         1,
         {{1, -1}}},
    };

    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        NotifyList list;
        fill(list, c.initialCount);
        NotifySelection selection(&list);
        // A new selection starts with no current index, whatever its list holds.
        ASSERT_EQ(selection.currentIndex(), -1);
        QSignalSpy spy(&selection, &NotifySelection::selectionChanged);
        c.steps(list, selection);
        EXPECT_EQ(selection.currentIndex(), c.expectedIndex);
        EXPECT_EQ(selection.hasSelection(), c.expectedIndex >= 0);
        EXPECT_EQ(emitted(spy), c.expectedSignals);
        for (const auto& call : spy)
            EXPECT_EQ(call.at(0).value<SelectionChangedSignalArgs>().sender(), &selection);
    }
}

TEST_F(NotifySelectionTest, NewSelectionHasNone)
{
    NotifyList list;
    fill(list, 3);
    NotifySelection selection(&list);
    EXPECT_EQ(selection.list(), &list);
    EXPECT_EQ(selection.currentIndex(), -1);
    EXPECT_FALSE(selection.hasSelection());
}

TEST_F(NotifySelectionTest, ExchangingTheListClearsTheSelectionAndLeavesTheFormerList)
{
    NotifyList first;
    NotifyList second;
    fill(first, 3);
    fill(second, 2);
    // Hooks of a derived class run once it is constructed, so it sets its list afterwards.
    HookedSelection selection(nullptr);
    selection.setList(&first);
    selection.setCurrentIndex(2);

    QSignalSpy spy(&selection, &NotifySelection::selectionChanged);
    // Exchanging lists emits a single change to -1 with 2 as the previous index, disconnects the
    // first list and connects the second.
    selection.setList(&second);
    EXPECT_EQ(selection.list(), &second);
    EXPECT_EQ(emitted(spy), (Emitted{{-1, 2}}));
    EXPECT_EQ(selection.connected, (QList<NotifyList*>{&first, &second}));
    EXPECT_EQ(selection.disconnected, (QList<NotifyList*>{&first}));

    // The former list no longer moves the index; the new one does.
    first.insert(0, namedItem("N"));
    // An insert into the former list adds no signal, which shows it was disconnected.
    EXPECT_EQ(spy.count(), 1);
    // Appending to the new list selects the appended index, 2.
    second.append(namedItem("N"));
    EXPECT_EQ(selection.currentIndex(), 2);
    EXPECT_EQ(spy.count(), 2);

    // The same list again changes nothing.
    selection.setList(&second);
    EXPECT_EQ(selection.currentIndex(), 2);
    EXPECT_EQ(spy.count(), 2);
    // Setting the same list again does not call connectList a second time.
    EXPECT_EQ(selection.connected.size(), 2);
}

TEST_F(NotifySelectionTest, WithoutAListEverythingIsIgnored)
{
    NotifySelection selection(nullptr);
    QSignalSpy spy(&selection, &NotifySelection::selectionChanged);
    selection.setCurrentIndex(0);
    NotifyList list;
    fill(list, 2);
    // A change delivered by hand to a selection without a list is ignored, just as setCurrentIndex
    // was.
    selection.listChanged(ListChangedSignalArgs(&list, Inserted, 1, {list.at(1)}));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(selection.currentIndex(), -1);
    EXPECT_EQ(selection.list(), nullptr);
}

TEST_F(NotifySelectionTest, AGoneListReadsAsNone)
{
    NotifySelection selection(nullptr);
    {
        NotifyList list;
        fill(list, 3);
        selection.setList(&list);
        selection.setCurrentIndex(1);
        EXPECT_EQ(selection.currentIndex(), 1);
    }
    // After the list is destroyed, list() reads null and the index -1, and a later setCurrentIndex
    // is ignored without a signal.
    EXPECT_EQ(selection.list(), nullptr);
    EXPECT_EQ(selection.currentIndex(), -1);
    QSignalSpy spy(&selection, &NotifySelection::selectionChanged);
    selection.setCurrentIndex(0);
    EXPECT_EQ(spy.count(), 0);
}
