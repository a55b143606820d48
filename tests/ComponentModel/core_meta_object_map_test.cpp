/*
 * Tests MetaObjectMap, which pairs a key class's meta-object with a target class's meta-object.
 * newInstance builds the target through whichever invokable constructor matches the given Q_ARG
 * values. Lookups use the exact class, taken either from a meta-object or from an object's own
 * class. Inserting the same key twice throws std::invalid_argument and keeps the first pairing,
 * while remove and clear drop entries.
 */
#include "ComponentModel/MetaObjectMap.h"

#include <QObject>

#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

using ComponentModel::MetaObjectMap;

namespace {

class Key : public QObject
{
    Q_OBJECT
};

class DerivedKey : public Key
{
    Q_OBJECT
};

class Target : public QObject
{
    Q_OBJECT

public:
    // Q_INVOKABLE exposes this constructor to the meta-object system, which is how newInstance can
    // find it by argument types; OtherTarget offers only a constructor without arguments.
    Q_INVOKABLE explicit Target(int number, QObject* parent = nullptr)
        : QObject(parent), number(number)
    {
    }
    int number;
};

class OtherTarget : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE OtherTarget() = default;
};

} // namespace

TEST(ComponentModelMetaObjectMap, MakesTheMappedClassWithMatchingArguments)
{
    MetaObjectMap map;
    map.insert(Key::staticMetaObject, Target::staticMetaObject);
    int number = 7;
    // newInstance hands back an owning raw pointer, so the result is wrapped; the single int
    // argument matches Target's constructor and sets number to 7.
    std::unique_ptr<QObject> made(map.newInstance(Key::staticMetaObject, Q_ARG(int, number)));
    auto* target = qobject_cast<Target*>(made.get());
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->number, 7);

    // Keyed by an object: its own class.
    Key key;
    std::unique_ptr<QObject> again(map.newInstance(&key, Q_ARG(int, number)));
    EXPECT_NE(qobject_cast<Target*>(again.get()), nullptr);

    // No constructor takes these arguments.
    QString text;
    EXPECT_EQ(map.newInstance(Key::staticMetaObject, Q_ARG(QString, text)), nullptr);
    // Target has no constructor without arguments either, so this call also yields null.
    EXPECT_EQ(map.newInstance(Key::staticMetaObject), nullptr);
}

TEST(ComponentModelMetaObjectMap, LooksUpTheExactClassOnly)
{
    MetaObjectMap map;
    map.insert(Key::staticMetaObject, OtherTarget::staticMetaObject);
    DerivedKey derived;
    // DerivedKey inherits Key but is not registered itself, and base classes are not searched, so
    // no instance is made; a null object also gives null.
    EXPECT_EQ(map.newInstance(&derived), nullptr);
    EXPECT_EQ(map.newInstance(static_cast<const QObject*>(nullptr)), nullptr);
    // A copy of a meta-object still names its class.
    const QMetaObject copy = Key::staticMetaObject;
    EXPECT_TRUE(map.contains(copy));
    EXPECT_FALSE(map.contains(DerivedKey::staticMetaObject));
}

TEST(ComponentModelMetaObjectMap, SecondRegistrationThrowsAndKeepsTheFirst)
{
    MetaObjectMap map;
    map.insert(Key::staticMetaObject, OtherTarget::staticMetaObject);
    try {
        map.insert(Key::staticMetaObject, Target::staticMetaObject);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Object already registered.");
    }
    std::unique_ptr<QObject> made(map.newInstance(Key::staticMetaObject));
    EXPECT_NE(qobject_cast<OtherTarget*>(made.get()), nullptr);
}

TEST(ComponentModelMetaObjectMap, RemoveAndClear)
{
    MetaObjectMap map;
    map.remove(Key::staticMetaObject); // absent: nothing
    map.insert(Key::staticMetaObject, OtherTarget::staticMetaObject);
    map.insert(DerivedKey::staticMetaObject, OtherTarget::staticMetaObject);
    // Removing one key leaves the other registration in place.
    map.remove(Key::staticMetaObject);
    EXPECT_FALSE(map.contains(Key::staticMetaObject));
    EXPECT_TRUE(map.contains(DerivedKey::staticMetaObject));
    map.insert(Key::staticMetaObject, OtherTarget::staticMetaObject);
    map.clear();
    EXPECT_FALSE(map.contains(Key::staticMetaObject));
    EXPECT_FALSE(map.contains(DerivedKey::staticMetaObject));
    EXPECT_EQ(map.newInstance(Key::staticMetaObject), nullptr);
}

#include "core_meta_object_map_test.moc"
