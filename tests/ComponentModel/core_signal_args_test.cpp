/*
 * Checks the argument objects that ComponentModel signals carry: what their defaults mean, the
 * order a list change takes its parts in, that copies share the listed items, and that the types
 * become known to the meta-type system by their full names. The last test sends a real change from
 * a NotifyList across a queued string-based connection, which depends on that registration.
 */
#include "ComponentModel/ListChangedSignalArgs.h"
#include "ComponentModel/MetaTypes.h"
#include "ComponentModel/NotifyList.h"
#include "ComponentModel/PropertyChangedSignalArgs.h"
#include "ComponentModel/SelectionChangedSignalArgs.h"
#include "ComponentModel/SignalArgs.h"
#include "core_test_support.h"

#include <QMetaType>
#include <QSignalSpy>
#include <QWeakPointer>

#include <gtest/gtest.h>

using namespace ComponentModel;

namespace {

// Takes list changes by string signature, as the list adapters do.
class ListChangeReceiver : public QObject
{
    Q_OBJECT

public:
    // Each delivered argument, in order of arrival.
    QList<ListChangedSignalArgs> received;

public slots:
    // The parameter is spelled with its namespace so this slot's signature matches the SIGNAL
    // string the test connects from.
    void onListChanged(ComponentModel::ListChangedSignalArgs args) { received << args; }
};

} // namespace

TEST(ComponentModelSignalArgs, DefaultValuesMeanNoChange)
{
    // Defaults: no sender, an empty name and invalid value, indices of -1, an action of 0 and no
    // items.
    const SignalArgs base;
    EXPECT_EQ(base.sender(), nullptr);

    const PropertyChangedSignalArgs property;
    EXPECT_EQ(property.sender(), nullptr);
    EXPECT_TRUE(property.propertyName().isEmpty());
    EXPECT_FALSE(property.value().isValid());

    const SelectionChangedSignalArgs selection;
    EXPECT_EQ(selection.currentIndex(), -1);
    EXPECT_EQ(selection.previousIndex(), -1);

    const ListChangedSignalArgs list;
    EXPECT_EQ(list.sender(), nullptr);
    EXPECT_EQ(list.action(), 0);
    EXPECT_EQ(list.newIndex(), -1);
    EXPECT_EQ(list.oldIndex(), -1);
    EXPECT_TRUE(list.newItems().isEmpty());
    EXPECT_TRUE(list.oldItems().isEmpty());
}

TEST(ComponentModelSignalArgs, ListArgumentTakesEachIndexBeforeItsItems)
{
    QObject sender;
    const auto a = namedItem("A");
    const auto b = namedItem("B");
    // Arguments go sender, action, then the new index with its items, then the old index with its
    // items.
    const ListChangedSignalArgs args(&sender, Swapped, 2, {a}, 0, {b});
    EXPECT_EQ(args.sender(), &sender);
    EXPECT_EQ(args.action(), Swapped);
    EXPECT_EQ(args.newIndex(), 2);
    EXPECT_EQ(itemNames(args.newItems()), QStringList{"A"});
    EXPECT_EQ(args.oldIndex(), 0);
    EXPECT_EQ(itemNames(args.oldItems()), QStringList{"B"});
}

TEST(ComponentModelSignalArgs, UnknownActionCodesSurvive)
{
    // The action is kept as a plain number, so codes outside the named actions, negative ones
    // included, come back unchanged.
    EXPECT_EQ(ListChangedSignalArgs(nullptr, 7).action(), 7);
    EXPECT_EQ(ListChangedSignalArgs(nullptr, -3).action(), -3);
}

TEST(ComponentModelSignalArgs, PropertyArgumentCarriesNameAndValue)
{
    QObject sender;
    const PropertyChangedSignalArgs args(&sender, "adState", QVariant::fromValue<qint64>(2));
    EXPECT_EQ(args.sender(), &sender);
    EXPECT_EQ(args.propertyName(), QString("adState"));
    EXPECT_EQ(args.value().userType(), QMetaType::LongLong);
    EXPECT_EQ(args.value().toLongLong(), 2);
}

TEST(ComponentModelSignalArgs, CopiesShareTheItemsAndKeepThemAlive)
{
    QWeakPointer<QObject> weak;
    QObject* raw = nullptr;
    ListChangedSignalArgs copy;
    {
        auto item = namedItem("A");
        weak = item;
        raw = item.data();
        const ListChangedSignalArgs original(nullptr, Removed, -1, {}, 0, {item});
        copy = original;
    }
    // The last strong holder is the copied argument.
    ASSERT_FALSE(weak.isNull());
    ASSERT_EQ(copy.oldItems().size(), 1);
    EXPECT_EQ(copy.oldItems().first().data(), raw);
    // Replacing copy drops the last strong reference, so the item is deleted and the weak pointer
    // turns null; copy was sharing the item, not holding its own.
    copy = ListChangedSignalArgs();
    EXPECT_TRUE(weak.isNull());
}

TEST(ComponentModelSignalArgs, ConstructionMakesTheFullNamesKnown)
{
    // Only an argument object is made here; this test calls no registration function.
    const SelectionChangedSignalArgs selection;
    EXPECT_NE(QMetaType::type("ComponentModel::SelectionChangedSignalArgs"),
              int(QMetaType::UnknownType));
    // The base constructor runs too.
    EXPECT_NE(QMetaType::type("ComponentModel::SignalArgs"), int(QMetaType::UnknownType));
}

TEST(ComponentModelSignalArgs, RegistrationEnablesQueuedStringConnections)
{
    // Registers all four argument types by their full names before the loop checks each one.
    registerMetaTypes();
    for (const char* name :
         {"ComponentModel::SignalArgs", "ComponentModel::PropertyChangedSignalArgs",
          "ComponentModel::SelectionChangedSignalArgs", "ComponentModel::ListChangedSignalArgs"})
        EXPECT_NE(QMetaType::type(name), int(QMetaType::UnknownType)) << name;

    NotifyList list;
    ListChangeReceiver receiver;
    // A queued string-based connection copies the argument into a posted event, which needs the
    // type known by this name.
    ASSERT_TRUE(QObject::connect(
        &list, SIGNAL(listChanged(ComponentModel::ListChangedSignalArgs)), &receiver,
        SLOT(onListChanged(ComponentModel::ListChangedSignalArgs)), Qt::QueuedConnection));
    list.append(namedItem("A"));
    // Delivery waits for the event loop, which waitUntil spins.
    EXPECT_TRUE(receiver.received.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !receiver.received.isEmpty(); }));
    EXPECT_EQ(receiver.received.size(), 1);
    // append reports Inserted, with the list as sender and the new item in newItems.
    EXPECT_EQ(receiver.received.first().action(), Inserted);
    EXPECT_EQ(receiver.received.first().sender(), &list);
    EXPECT_EQ(itemNames(receiver.received.first().newItems()), QStringList{"A"});
}

#include "core_signal_args_test.moc"
