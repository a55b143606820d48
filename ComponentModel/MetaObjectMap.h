#pragma once

#include <QMetaObject>
#include <QObject>

#include <map>
#include <utility>

namespace ComponentModel {

// A map from one class to another over Qt meta-objects, by exact class: an object of a class
// derived from a key class finds no entry. Instances of the mapped classes are made through
// their invokable constructors, so no compile-time knowledge of them is needed.
class MetaObjectMap : public QObject
{
    Q_OBJECT

public:
    explicit MetaObjectMap(QObject* parent = nullptr);

    // Throws std::invalid_argument ("Object already registered.") when key is present; the map
    // is then left as it was.
    void insert(const QMetaObject& key, const QMetaObject& value);
    void remove(const QMetaObject& key);
    void clear();
    bool contains(const QMetaObject& key) const;

    // A new instance of the class mapped to key, made with the first invokable constructor
    // whose parameter types match the arguments; null when key is absent or none matches.
    QObject* newInstance(
        const QMetaObject& key, QGenericArgument val0 = QGenericArgument(nullptr),
        QGenericArgument val1 = QGenericArgument(), QGenericArgument val2 = QGenericArgument(),
        QGenericArgument val3 = QGenericArgument(), QGenericArgument val4 = QGenericArgument(),
        QGenericArgument val5 = QGenericArgument(), QGenericArgument val6 = QGenericArgument(),
        QGenericArgument val7 = QGenericArgument(), QGenericArgument val8 = QGenericArgument(),
        QGenericArgument val9 = QGenericArgument()) const;
    // The same, keyed by the object's own (most derived) class.
    QObject* newInstance(
        const QObject* object, QGenericArgument val0 = QGenericArgument(nullptr),
        QGenericArgument val1 = QGenericArgument(), QGenericArgument val2 = QGenericArgument(),
        QGenericArgument val3 = QGenericArgument(), QGenericArgument val4 = QGenericArgument(),
        QGenericArgument val5 = QGenericArgument(), QGenericArgument val6 = QGenericArgument(),
        QGenericArgument val7 = QGenericArgument(), QGenericArgument val8 = QGenericArgument(),
        QGenericArgument val9 = QGenericArgument()) const;

private:
    // A class is known by its meta-object's string data, which every copy of the meta-object
    // shares.
    static const void* classKey(const QMetaObject& metaObject);

    std::map<const void*, std::pair<QMetaObject, QMetaObject>> entries_;
};

} // namespace ComponentModel
