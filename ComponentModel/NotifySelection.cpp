/*
 * Tracks one current index into a NotifyList, held through a QPointer so that a deleted list reads
 * as none. setList moves the connection through the virtual connect and disconnect hooks and then
 * clears the selection. listChanged then moves the index to follow each change the list reports.
 */
#include "ComponentModel/NotifySelection.h"

#include "ComponentModel/NotifyList.h"

namespace ComponentModel {

NotifySelection::NotifySelection(NotifyList* list, QObject* parent) : QObject(parent)
{
    setList(list);
}

NotifyList* NotifySelection::list() const
{
    return list_.data();
}

void NotifySelection::setList(NotifyList* list)
{
    if (list == list_.data())
        return;
    if (list_)
        disconnectList(list_);
    list_ = list;
    if (list_)
        connectList(list_);
    setCurrentIndex(-1);
}

int NotifySelection::currentIndex() const
{
    return list_ ? index_ : -1;
}

bool NotifySelection::hasSelection() const
{
    return index_ >= 0;
}

void NotifySelection::setCurrentIndex(int index)
{
    if (!list_)
        return;
    // The count is read at call time, so an index at or past it is dropped without a signal.
    if (index >= list_->count())
        return;
    if (index < 0)
        index = -1;
    const int previous = index_;
    index_ = index;
    // Emitted even when index equals previous.
    emit selectionChanged(SelectionChangedSignalArgs(this, index, previous));
}

void NotifySelection::listChanged(ComponentModel::ListChangedSignalArgs args)
{
    if (!list_)
        return;
    int candidate = -1;
    switch (args.action()) {
    case Removed: {
        // The list emits after removing, so count is already the reduced size. Example: with five
        // items and index 4 removed, count is 4 and oldIndex 4 is not below it, so 3 becomes
        // current. Removing index 1 keeps 1, which is now the next item. Removing the only item
        // gives -1.
        const int count = list_->count();
        if (count == 0)
            candidate = -1;
        else
            candidate = args.oldIndex() < count ? args.oldIndex() : count - 1;
        break;
    }
    case Reset:
        candidate = -1;
        break;
    case Inserted:
    case Replaced:
    case Moved:
    case Swapped:
        // The changed item becomes current whatever was selected before: the target of a move,
        // position j of swap(i, j).
        candidate = args.newIndex();
        break;
    default:
        // 0 and unknown codes carry no change.
        return;
    }
    setCurrentIndex(candidate);
}

void NotifySelection::connectList(const QPointer<NotifyList>& list)
{
    if (list)
        connect(list.data(), &NotifyList::listChanged, this, &NotifySelection::listChanged);
}

void NotifySelection::disconnectList(const QPointer<NotifyList>& list)
{
    if (list)
        disconnect(list.data(), &NotifyList::listChanged, this, &NotifySelection::listChanged);
}

} // namespace ComponentModel
