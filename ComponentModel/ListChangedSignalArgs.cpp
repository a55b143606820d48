/*
 * Builds the argument of a list-change signal, copying the action, both indexes and both item
 * lists.
 */
#include "ComponentModel/ListChangedSignalArgs.h"

namespace ComponentModel {

ListChangedSignalArgs::ListChangedSignalArgs(QObject* sender, int action, int newIndex,
                                             const SharedObjectList& newItems, int oldIndex,
                                             const SharedObjectList& oldItems)
    : SignalArgs(sender), action_(action), newIndex_(newIndex), oldIndex_(oldIndex),
      newItems_(newItems), oldItems_(oldItems)
{
    // Registered once, on the first construction, so the type can travel through queued
    // connections.
    static const int typeId =
        qRegisterMetaType<ListChangedSignalArgs>("ComponentModel::ListChangedSignalArgs");
    Q_UNUSED(typeId)
}

} // namespace ComponentModel
