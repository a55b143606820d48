#pragma once

#include "ComponentModel/ListChangedSignalArgs.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>

namespace ComponentModel {

// An ordered list of shared Qt objects that announces every change with the exact items and
// positions involved. The list shares ownership of its items: an item lives on while a change
// argument that names it is kept by a receiver.
//
// Every changing operation first changes the list and then emits exactly one listChanged, so a
// receiver already sees the new contents. An index outside the operation's range is a caller
// error: it is reported as a warning and changes and emits nothing.
class NotifyList : public QObject
{
    Q_OBJECT

public:
    explicit NotifyList(QObject* parent = nullptr);
    ~NotifyList() override;

    int count() const { return items_.count(); }
    bool isEmpty() const { return items_.isEmpty(); }

    // A copy of the item's pointer; null for an index outside the list.
    QSharedPointer<QObject> at(int index) const;

    // The first index at or after from whose item is the same object; -1 when none.
    int indexOf(const QSharedPointer<QObject>& item, int from = 0) const;
    int indexOf(const QObject* object, int from = 0) const;

    // Inserted, at index in 0..count.
    void insert(int index, const QSharedPointer<QObject>& item);
    // Inserted, at count.
    void append(const QSharedPointer<QObject>& item);
    // Replaced, index in 0..count-1. The item is checked like an inserted one.
    void replace(int index, const QSharedPointer<QObject>& item);
    // Removed, index in 0..count-1.
    void removeAt(int index);
    // Moved: the item at from ends up at to; both in 0..count-1.
    void move(int from, int to);
    // Swapped: the items at i and j change places; both in 0..count-1.
    void swap(int i, int j);
    // Reset with all former items; nothing on an empty list.
    void clear();

    // Called before an item enters the list; a derived list refuses an item by throwing, which
    // leaves the list untouched and reaches the caller of insert, append or replace.
    virtual void checkItem(const QSharedPointer<QObject>& item);

signals:
    void listChanged(ComponentModel::ListChangedSignalArgs args);

private:
    void emitChange(int action, int newIndex, const SharedObjectList& newItems, int oldIndex,
                    const SharedObjectList& oldItems);

    SharedObjectList items_;
};

} // namespace ComponentModel
