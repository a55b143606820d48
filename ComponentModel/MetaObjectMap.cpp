/*
 * Maps one QObject class to another and makes instances of the mapped class on request. Entries
 * sit in a std::map keyed by the address of the key class's meta-object string data. A QMetaObject
 * passed by value and an object's metaObject() therefore reach the same entry. newInstance finds
 * the entry and hands its arguments on to the mapped class's QMetaObject::newInstance.
 */
#include "ComponentModel/MetaObjectMap.h"

#include <stdexcept>

namespace ComponentModel {

MetaObjectMap::MetaObjectMap(QObject* parent) : QObject(parent) {}

const void* MetaObjectMap::classKey(const QMetaObject& metaObject)
{
    return metaObject.d.stringdata;
}

void MetaObjectMap::insert(const QMetaObject& key, const QMetaObject& value)
{
    // emplace leaves an existing entry untouched and reports false, which becomes the exception.
    const bool inserted = entries_.emplace(classKey(key), std::make_pair(key, value)).second;
    if (!inserted)
        throw std::invalid_argument("Object already registered.");
}

void MetaObjectMap::remove(const QMetaObject& key)
{
    // Removing an absent key does nothing.
    entries_.erase(classKey(key));
}

void MetaObjectMap::clear()
{
    entries_.clear();
}

bool MetaObjectMap::contains(const QMetaObject& key) const
{
    return entries_.count(classKey(key)) != 0;
}

QObject* MetaObjectMap::newInstance(const QMetaObject& key, QGenericArgument val0,
                                    QGenericArgument val1, QGenericArgument val2,
                                    QGenericArgument val3, QGenericArgument val4,
                                    QGenericArgument val5, QGenericArgument val6,
                                    QGenericArgument val7, QGenericArgument val8,
                                    QGenericArgument val9) const
{
    // An object of a derived class misses here, since its string data differs from its base's.
    const auto entry = entries_.find(classKey(key));
    if (entry == entries_.end())
        return nullptr;
    return entry->second.second.newInstance(val0, val1, val2, val3, val4, val5, val6, val7, val8,
                                            val9);
}

QObject* MetaObjectMap::newInstance(const QObject* object, QGenericArgument val0,
                                    QGenericArgument val1, QGenericArgument val2,
                                    QGenericArgument val3, QGenericArgument val4,
                                    QGenericArgument val5, QGenericArgument val6,
                                    QGenericArgument val7, QGenericArgument val8,
                                    QGenericArgument val9) const
{
    // A null object yields null without a lookup.
    if (!object)
        return nullptr;
    return newInstance(*object->metaObject(), val0, val1, val2, val3, val4, val5, val6, val7, val8,
                       val9);
}

} // namespace ComponentModel
