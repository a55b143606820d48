/*
 * Tests NotifyList, a list of shared QObject items that reports each change through listChanged
 * with a ListChangedSignalArgs. It also tests NotifyObject's propertyChanged. A table runs every
 * mutating operation on a fresh list of items named A, B, C and so on. For each, it checks the
 * final order, that exactly one signal arrives after the list has already changed, and the action,
 * indexes and item names the signal carries. Further tests cover lookups, refusal through the
 * checkItem hook, how shared ownership decides when removed items die, and destruction without a
 * signal.
 */
#include "ComponentModel/MetaTypes.h"
#include "ComponentModel/NotifyList.h"
#include "ComponentModel/NotifyObject.h"
#include "core_test_support.h"

#include <QPointer>
#include <QSignalSpy>

#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

using namespace ComponentModel;

namespace {

class NotifyListTest : public ::testing::Test
{
protected:
    // Runs before every test so that the argument types read back through QSignalSpy and
    // QVariant::value are registered.
    void SetUp() override { registerMetaTypes(); }

    // A list holding items named A, B, C, ... in order.
    static void fill(NotifyList& list, int count)
    {
        // 'A' + i names the items in order, so fill(list, 3) yields A, B, C.
        for (int i = 0; i < count; ++i)
            list.append(namedItem(QString(QChar('A' + i))));
    }

    // Collects object names in index order, so a whole order can be compared in one expectation.
    static QStringList names(const NotifyList& list)
    {
        QStringList result;
        for (int i = 0; i < list.count(); ++i)
            result << list.at(i)->objectName();
        return result;
    }
};

// Refuses items whose name starts with "x", as a typed list would refuse the wrong class.
class CheckedList : public NotifyList
{
public:
    // Throwing from this hook must leave the list unchanged and silent, which the refusal test
    // checks for append, insert and replace; a null item is refused as well.
    void checkItem(const QSharedPointer<QObject>& item) override
    {
        if (!item || item->objectName().startsWith('x'))
            throw std::invalid_argument("Object must be of the list's kind.");
    }
};

// setTitle filters repeats as an ordinary setter would, while announce calls notifyPropertyChanged
// directly, so the test can show the base emits on every call.
class Recorder : public NotifyObject
{
public:
    void setTitle(const QString& title)
    {
        if (title == title_)
            return;
        title_ = title;
        notifyPropertyChanged("title", title);
    }
    void announce(const QString& name, const QVariant& value)
    {
        notifyPropertyChanged(name, value);
    }

private:
    QString title_;
};

// One row of the operation table. An index of -1 or an empty name list marks an unused side:
// Inserted rows have no old side, Removed rows no new side, and Reset carries only the former
// items as old.
struct ListCase
{
    const char* name;
    int initialCount;
    std::function<void(NotifyList&)> operation;
    QStringList expectedOrder;
    bool emits;
    int action;
    int newIndex;
    QStringList newItems;
    int oldIndex;
    QStringList oldItems;
};

} // namespace

TEST_F(NotifyListTest, EachOperationChangesFirstThenEmitsOnce)
{
    // Rows worth noting: replacing an item with itself still emits Replaced. Move reports the
    // moved item at both indexes. Swap reports the item now at newIndex as new and the item now at
    // oldIndex as old. Insert accepts index count, but move refuses count as a target. Clearing an
    // empty list emits nothing.
    const QList<ListCase> cases = {
        {"append to empty",
         0,
         [](NotifyList& l) { l.append(namedItem("N")); },
         {"N"},
         true,
         Inserted,
         0,
         {"N"},
         -1,
         {}},
        {"append to three",
         3,
         [](NotifyList& l) { l.append(namedItem("N")); },
         {"A", "B", "C", "N"},
         true,
         Inserted,
         3,
         {"N"},
         -1,
         {}},
        {"insert at 0 of two",
         2,
         [](NotifyList& l) { l.insert(0, namedItem("N")); },
         {"N", "A", "B"},
         true,
         Inserted,
         0,
         {"N"},
         -1,
         {}},
        {"insert at count",
         2,
         [](NotifyList& l) { l.insert(2, namedItem("N")); },
         {"A", "B", "N"},
         true,
         Inserted,
         2,
         {"N"},
         -1,
         {}},
        {"replace",
         3,
         [](NotifyList& l) { l.replace(1, namedItem("N")); },
         {"A", "N", "C"},
         true,
         Replaced,
         1,
         {"N"},
         1,
         {"B"}},
        {"replace with itself",
         3,
         [](NotifyList& l) { l.replace(1, l.at(1)); },
         {"A", "B", "C"},
         true,
         Replaced,
         1,
         {"B"},
         1,
         {"B"}},
        {"removeAt middle",
         3,
         [](NotifyList& l) { l.removeAt(1); },
         {"A", "C"},
         true,
         Removed,
         -1,
         {},
         1,
         {"B"}},
        {"removeAt -1",
         3,
         [](NotifyList& l) { l.removeAt(-1); },
         {"A", "B", "C"},
         false,
         0,
         -1,
         {},
         -1,
         {}},
        {"removeAt count",
         3,
         [](NotifyList& l) { l.removeAt(3); },
         {"A", "B", "C"},
         false,
         0,
         -1,
         {},
         -1,
         {}},
        {"move 0 to 2",
         3,
         [](NotifyList& l) { l.move(0, 2); },
         {"B", "C", "A"},
         true,
         Moved,
         2,
         {"A"},
         0,
         {"A"}},
        {"move 2 to 0",
         3,
         [](NotifyList& l) { l.move(2, 0); },
         {"C", "A", "B"},
         true,
         Moved,
         0,
         {"C"},
         2,
         {"C"}},
        {"move 1 to 1",
         3,
         [](NotifyList& l) { l.move(1, 1); },
         {"A", "B", "C"},
         true,
         Moved,
         1,
         {"B"},
         1,
         {"B"}},
        {"swap 0 and 2",
         3,
         [](NotifyList& l) { l.swap(0, 2); },
         {"C", "B", "A"},
         true,
         Swapped,
         2,
         {"A"},
         0,
         {"C"}},
        {"swap 1 and 1",
         3,
         [](NotifyList& l) { l.swap(1, 1); },
         {"A", "B", "C"},
         true,
         Swapped,
         1,
         {"B"},
         1,
         {"B"}},
        {"clear three",
         3,
         [](NotifyList& l) { l.clear(); },
         {},
         true,
         Reset,
         -1,
         {},
         -1,
         {"A", "B", "C"}},
        {"clear empty", 0, [](NotifyList& l) { l.clear(); }, {}, false, 0, -1, {}, -1, {}},
        // Indexes outside the ranges are refused without a change.
        {"insert beyond count",
         2,
         [](NotifyList& l) { l.insert(3, namedItem("N")); },
         {"A", "B"},
         false,
         0,
         -1,
         {},
         -1,
         {}},
        {"insert at -1",
         2,
         [](NotifyList& l) { l.insert(-1, namedItem("N")); },
         {"A", "B"},
         false,
         0,
         -1,
         {},
         -1,
         {}},
        {"replace at count",
         2,
         [](NotifyList& l) { l.replace(2, namedItem("N")); },
         {"A", "B"},
         false,
         0,
         -1,
         {},
         -1,
         {}},
        {"move to count",
         2,
         [](NotifyList& l) { l.move(0, 2); },
         {"A", "B"},
         false,
         0,
         -1,
         {},
         -1,
         {}},
        {"swap with -1",
         2,
         [](NotifyList& l) { l.swap(-1, 0); },
         {"A", "B"},
         false,
         0,
         -1,
         {},
         -1,
         {}},
    };

    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        NotifyList list;
        fill(list, c.initialCount);

        // What the receiver sees when the signal arrives.
        QStringList orderAtSignal;
        // The handler runs at emission time because sender and context object share this thread,
        // so orderAtSignal shows whether the list had already changed when it signalled.
        int emitted = 0;
        ListChangedSignalArgs last;
        QObject::connect(&list, &NotifyList::listChanged, &list,
                         [&](const ListChangedSignalArgs& args) {
                             ++emitted;
                             last = args;
                             orderAtSignal = names(list);
                         });
        c.operation(list);

        EXPECT_EQ(names(list), c.expectedOrder);
        // Refused operations only need the unchanged order and no signal.
        if (!c.emits) {
            EXPECT_EQ(emitted, 0);
            continue;
        }
        ASSERT_EQ(emitted, 1);
        EXPECT_EQ(orderAtSignal, c.expectedOrder);
        EXPECT_EQ(last.sender(), &list);
        EXPECT_EQ(last.action(), c.action);
        EXPECT_EQ(last.newIndex(), c.newIndex);
        EXPECT_EQ(itemNames(last.newItems()), c.newItems);
        EXPECT_EQ(last.oldIndex(), c.oldIndex);
        EXPECT_EQ(itemNames(last.oldItems()), c.oldItems);
    }
}

TEST_F(NotifyListTest, SwapAndMoveArgumentsHoldTheVeryObjects)
{
    NotifyList list;
    fill(list, 3);
    // Raw pointers are taken before the swap so the signal's items can be compared by identity
    // rather than by name.
    QObject* a = list.at(0).data();
    QObject* c = list.at(2).data();
    QSignalSpy spy(&list, &NotifyList::listChanged);
    list.swap(0, 2);
    ASSERT_EQ(spy.count(), 1);
    const auto args = spy.takeFirst().at(0).value<ListChangedSignalArgs>();
    // A, now at index 2, is the new item and C, now at 0, the old one; these are the very objects
    // in the list.
    EXPECT_EQ(args.newItems().first().data(), a);
    EXPECT_EQ(args.oldItems().first().data(), c);
    EXPECT_EQ(list.at(0).data(), c);
    EXPECT_EQ(list.at(2).data(), a);
}

TEST_F(NotifyListTest, ReadAccessors)
{
    NotifyList list;
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.count(), 0);
    fill(list, 3);
    EXPECT_FALSE(list.isEmpty());
    EXPECT_EQ(list.count(), 3);
    // An out-of-range index yields a null shared pointer instead of failing.
    EXPECT_TRUE(list.at(3).isNull());
    EXPECT_TRUE(list.at(-1).isNull());

    const auto b = list.at(1);
    EXPECT_EQ(list.indexOf(b), 1);
    // A raw pointer finds the item that wraps it.
    EXPECT_EQ(list.indexOf(static_cast<const QObject*>(b.data())), 1);
    // The second argument is where the search starts: from 1 still finds B at 1, from 2 it does
    // not.
    EXPECT_EQ(list.indexOf(b, 1), 1);
    EXPECT_EQ(list.indexOf(b, 2), -1);
    // A different object with the same name is not found, because lookup compares identity.
    EXPECT_EQ(list.indexOf(namedItem("B")), -1);
    EXPECT_EQ(list.indexOf(static_cast<const QObject*>(nullptr)), -1);

    // The same object twice: from skips the first.
    list.append(b);
    EXPECT_EQ(list.indexOf(b, 2), 3);
}

TEST_F(NotifyListTest, RefusedItemLeavesTheListUntouched)
{
    CheckedList list;
    list.append(namedItem("A"));
    QSignalSpy spy(&list, &NotifyList::listChanged);

    EXPECT_THROW(list.append(namedItem("x1")), std::invalid_argument);
    EXPECT_THROW(list.insert(0, namedItem("x2")), std::invalid_argument);
    // No other door lets a refused item in.
    EXPECT_THROW(list.replace(0, namedItem("x3")), std::invalid_argument);

    // The three refusals leave no signal and only the original item; the append after them still
    // emits, so a refusal does not stop the list from working.
    EXPECT_EQ(spy.count(), 0);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.at(0)->objectName(), QString("A"));

    list.append(namedItem("B"));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(NotifyListTest, RemovedItemDiesUnlessAReceiverKeepsTheArgument)
{
    NotifyList list;
    fill(list, 2);
    // QPointer turns null once its object is deleted, which makes the item's lifetime observable.
    QPointer<QObject> a = list.at(0).data();
    list.removeAt(0);
    // With no other shared reference held, removal deletes the item at once.
    EXPECT_TRUE(a.isNull());

    QPointer<QObject> b = list.at(0).data();
    // A copy of the arguments kept outside the signal holds a shared reference to the removed item
    // through its old items.
    ListChangedSignalArgs kept;
    QObject::connect(&list, &NotifyList::listChanged, &list,
                     [&](const ListChangedSignalArgs& args) { kept = args; });
    list.removeAt(0);
    EXPECT_TRUE(list.isEmpty());
    ASSERT_FALSE(b.isNull());
    // Overwriting the kept arguments drops the last reference, and only then is B deleted.
    kept = ListChangedSignalArgs();
    EXPECT_TRUE(b.isNull());
}

TEST_F(NotifyListTest, DestructionReleasesItemsLastToFirstWithoutSignal)
{
    QStringList destroyed;
    bool signalled = false;
    {
        NotifyList list;
        fill(list, 3);
        for (int i = 0; i < list.count(); ++i) {
            QObject* item = list.at(i).data();
            const QString name = item->objectName();
            // The name is captured by value so the record does not have to read the dying object.
            QObject::connect(item, &QObject::destroyed, [&destroyed, name] { destroyed << name; });
        }
        // Destroying the list must release its items without emitting listChanged, so this handler
        // must never run.
        QObject::connect(&list, &NotifyList::listChanged, [&] { signalled = true; });
    }
    // Items are released from last to first: C, then B, then A.
    EXPECT_EQ(destroyed, (QStringList{"C", "B", "A"}));
    EXPECT_FALSE(signalled);
}

TEST_F(NotifyListTest, NotifyObjectAnnouncesEveryCallBySenderNameAndValue)
{
    Recorder recorder;
    QSignalSpy spy(&recorder, &NotifyObject::propertyChanged);
    recorder.setTitle("Clip");
    recorder.setTitle("Clip"); // unchanged: the setter filters
    recorder.announce("state", 3);
    recorder.announce("state", 3); // the base always emits
    // Three signals: the repeated title is filtered by setTitle, while both announce calls emit
    // because notifyPropertyChanged does not compare values.
    ASSERT_EQ(spy.count(), 3);
    // Each signal carries one PropertyChangedSignalArgs holding the sender, the property name and
    // the new value as a QVariant.
    const auto first = spy.at(0).at(0).value<PropertyChangedSignalArgs>();
    EXPECT_EQ(first.sender(), &recorder);
    EXPECT_EQ(first.propertyName(), QString("title"));
    EXPECT_EQ(first.value().toString(), QString("Clip"));
    const auto last = spy.at(2).at(0).value<PropertyChangedSignalArgs>();
    EXPECT_EQ(last.propertyName(), QString("state"));
    EXPECT_EQ(last.value().toInt(), 3);
}
