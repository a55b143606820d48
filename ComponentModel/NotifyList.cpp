/*
 * Keeps an ordered list of shared QObject pointers and reports each change through one listChanged
 * signal, which emitChange sends after the list is already updated. Every mutator checks its
 * indexes first, and on a bad one it warns and returns. insert and replace pass the item to the
 * virtual checkItem before touching the list, so a derived class that refuses an item leaves the
 * list unchanged. Items are found by object identity, not by value.
 */
#include "ComponentModel/NotifyList.h"

#include <QtGlobal>

namespace ComponentModel {

namespace {

// True only for 0..size-1, so an empty list (size 0) accepts no index.
bool inRange(int index, int size)
{
    return index >= 0 && index < size;
}

} // namespace

NotifyList::NotifyList(QObject* parent) : QObject(parent) {}

NotifyList::~NotifyList()
{
    // Items may depend on each other's order of going; release them last to first, silently.
    while (!items_.isEmpty())
        items_.removeLast();
}

QSharedPointer<QObject> NotifyList::at(int index) const
{
    if (!inRange(index, items_.count())) {
        qWarning("ComponentModel::NotifyList::at: index %d outside 0..%d", index,
                 items_.count() - 1);
        return QSharedPointer<QObject>();
    }
    return items_.at(index);
}

int NotifyList::indexOf(const QSharedPointer<QObject>& item, int from) const
{
    return indexOf(item.data(), from);
}

// Compares raw addresses, so a null object matches the first null entry. A negative from counts as
// 0, and a from past the end gives -1.
int NotifyList::indexOf(const QObject* object, int from) const
{
    for (int i = qMax(from, 0); i < items_.count(); ++i) {
        if (items_.at(i).data() == object)
            return i;
    }
    return -1;
}

void NotifyList::insert(int index, const QSharedPointer<QObject>& item)
{
    // The upper bound is count, not count-1: index == count adds at the end, which is how append
    // reaches this.
    if (index < 0 || index > items_.count()) {
        qWarning("ComponentModel::NotifyList::insert: index %d outside 0..%d", index,
                 items_.count());
        return;
    }
    checkItem(item);
    items_.insert(index, item);
    // Inserted carries the new position and item, with -1 and an empty list on the old side.
    emitChange(Inserted, index, SharedObjectList{item}, -1, SharedObjectList());
}

void NotifyList::append(const QSharedPointer<QObject>& item)
{
    insert(items_.count(), item);
}

void NotifyList::replace(int index, const QSharedPointer<QObject>& item)
{
    if (!inRange(index, items_.count())) {
        qWarning("ComponentModel::NotifyList::replace: index %d outside 0..%d", index,
                 items_.count() - 1);
        return;
    }
    // A derived list promises that no item of the wrong kind ever enters it, by any door.
    checkItem(item);
    // Kept so the signal can hand the replaced item to receivers after the list has dropped it.
    const QSharedPointer<QObject> old = items_.at(index);
    items_[index] = item;
    emitChange(Replaced, index, SharedObjectList{item}, index, SharedObjectList{old});
}

void NotifyList::removeAt(int index)
{
    if (!inRange(index, items_.count())) {
        qWarning("ComponentModel::NotifyList::removeAt: index %d outside 0..%d", index,
                 items_.count() - 1);
        return;
    }
    // Removed uses -1 on the new side. oldIndex is where the item was, which now holds its
    // successor, if there is one.
    const QSharedPointer<QObject> old = items_.takeAt(index);
    emitChange(Removed, -1, SharedObjectList(), index, SharedObjectList{old});
}

void NotifyList::move(int from, int to)
{
    if (!inRange(from, items_.count()) || !inRange(to, items_.count())) {
        qWarning("ComponentModel::NotifyList::move: indexes %d, %d outside 0..%d", from, to,
                 items_.count() - 1);
        return;
    }
    const QSharedPointer<QObject> item = items_.at(from);
    // Example: [A,B,C] with move(0,2) gives [B,C,A] and announces new index 2 and old index 0,
    // both with A.
    items_.move(from, to);
    emitChange(Moved, to, SharedObjectList{item}, from, SharedObjectList{item});
}

void NotifyList::swap(int i, int j)
{
    if (!inRange(i, items_.count()) || !inRange(j, items_.count())) {
        qWarning("ComponentModel::NotifyList::swap: indexes %d, %d outside 0..%d", i, j,
                 items_.count() - 1);
        return;
    }
    const QSharedPointer<QObject> formerlyAtI = items_.at(i);
    const QSharedPointer<QObject> formerlyAtJ = items_.at(j);
    items_.swapItemsAt(i, j);
    // New side: j with the item now sitting there (formerly at i). Old side: i with the item now
    // sitting there (formerly at j).
    emitChange(Swapped, j, SharedObjectList{formerlyAtI}, i, SharedObjectList{formerlyAtJ});
}

void NotifyList::clear()
{
    if (items_.isEmpty())
        return;
    SharedObjectList former;
    // Swapping empties items_ before the signal, so receivers see an empty list while the Reset
    // arguments still hold every former item.
    former.swap(items_);
    emitChange(Reset, -1, SharedObjectList(), -1, former);
}

// The base accepts every item, null included.
void NotifyList::checkItem(const QSharedPointer<QObject>& item)
{
    Q_UNUSED(item)
}

void NotifyList::emitChange(int action, int newIndex, const SharedObjectList& newItems,
                            int oldIndex, const SharedObjectList& oldItems)
{
    emit listChanged(ListChangedSignalArgs(this, action, newIndex, newItems, oldIndex, oldItems));
}

} // namespace ComponentModel
