#pragma once

#include "ComponentModel/SignalArgs.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSharedPointer>

namespace ComponentModel {

// What a list change did. 0 (a default value) and any code above Reset mean no change; the
// action is carried as a plain int so that such codes reach receivers unchanged.
enum ListChangedAction : int
{
    Inserted = 1,
    Replaced = 2,
    Removed = 3,
    Moved = 4,
    Swapped = 5,
    Reset = 6
};

using SharedObjectList = QList<QSharedPointer<QObject>>;

// A list changed: the items now standing at newIndex and those that stood at oldIndex (-1 when
// the change has no such position). The item lists share the items with the list, so a receiver
// that keeps the argument keeps removed items alive.
class ListChangedSignalArgs : public SignalArgs
{
public:
    explicit ListChangedSignalArgs(QObject* sender = nullptr, int action = 0, int newIndex = -1,
                                   const SharedObjectList& newItems = SharedObjectList(),
                                   int oldIndex = -1,
                                   const SharedObjectList& oldItems = SharedObjectList());

    int action() const { return action_; }
    int newIndex() const { return newIndex_; }
    int oldIndex() const { return oldIndex_; }
    SharedObjectList newItems() const { return newItems_; }
    SharedObjectList oldItems() const { return oldItems_; }

private:
    int action_;
    int newIndex_;
    int oldIndex_;
    SharedObjectList newItems_;
    SharedObjectList oldItems_;
};

} // namespace ComponentModel

Q_DECLARE_METATYPE(ComponentModel::ListChangedSignalArgs)
